// Field writers for fixed-column records: snprintf's exact bytes from integer arithmetic on words.
#include "structure/fast_format.hpp"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ruvo {

namespace {

constexpr char digit_pairs[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

constexpr uint32_t powers_of_ten[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits in v: the bit length gives it to within one, a table lookup settles which.
// v | 1 has as many digits as v (every all-nines number is odd) and keeps 0 at one digit.
inline int count_digits(uint32_t v) {
  v |= 1;
  int bits = 32 - std::countl_zero(v);
  int t = (bits * 1233) >> 12;  // 1233 / 4096 ~ log10(2)
  return t + (v >= powers_of_ten[t]);
}

// The word-at-a-time paths need the first byte in memory to be a word's low byte; on other
// machines everything takes the general paths, which produce the same bytes.
constexpr bool word_layout = std::endian::native == std::endian::little;

constexpr char blanks[17] = "                ";

// Copies n <= 16 bytes as at most two fixed-size moves, which compile to plain stores instead
// of a library call; the moves overlap rather than touch anything past out + n.
inline void copy_short(char* out, const char* src, int n) {
  if (n >= 8) {
    std::memcpy(out, src, 8);
    std::memcpy(out + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, src, 4);
    std::memcpy(out + n - 4, src + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(out, src, 2);
    std::memcpy(out + n - 2, src + n - 2, 2);
  } else if (n == 1) {
    *out = *src;
  }
}

inline void copy_bytes(char* out, const char* src, int n) {
  if (n <= 16) {
    copy_short(out, src, n);
  } else {
    std::memcpy(out, src, size_t(n));
  }
}

inline char* put_blanks(char* out, int count) {
  if (count <= 16) {
    copy_short(out, blanks, count);
  } else {
    std::memset(out, ' ', size_t(count));
  }
  return out + count;
}

// printf reads a negative width as '-' flag plus |width|, so padding goes either before or after.
// Both comparisons are written so that no width, INT_MIN included, can overflow.
inline char* pad_before(char* out, int width, int len) {
  return width > len ? put_blanks(out, width - len) : out;
}

inline char* pad_after(char* out, int width, int len) {
  return width < -len ? put_blanks(out, -(width + len)) : out;
}

// Writes the digits of v so that the last one lands just before end.
inline void put_digits_before(char* end, uint32_t v) {
  while (v >= 100) {
    uint32_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * pair, 2);
  }
  if (v >= 10) {
    std::memcpy(end - 2, digit_pairs + 2 * v, 2);
  } else {
    end[-1] = char('0' + v);
  }
}

// Decimal digits of two numbers below 10^4, one per 32-bit lane, as byte values 0..9 with the
// most significant digit first in memory. Lane-wise division by multiplication replaces the
// usual divide-and-look-up loop: 10486 / 2^20 and 103 / 2^10 divide by 100 and 10 exactly in
// these ranges, and no product spills into the next lane.
inline uint64_t decimal_bytes(uint64_t lanes) {
  uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007f0000007fu;
  uint64_t pairs = hundreds | ((lanes - hundreds * 100) << 16);
  uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
  return tens | ((pairs - tens * 10) << 8);
}

constexpr uint64_t ascii_zeros = 0x3030303030303030u;

// Replaces the first blank_bytes (1..7) bytes of word with blanks, the last of them with '-'
// when negative, so the number's leading zeros vanish without a loop or a branch on its size.
inline uint64_t blank_leading(uint64_t word, int blank_bytes, bool negative) {
  int blank_bits = 8 * blank_bytes;
  uint64_t mask = (uint64_t(1) << blank_bits) - 1;
  word = (word & ~mask) | (0x2020202020202020u & mask);
  return word ^ ((uint64_t(' ' ^ '-') << (blank_bits - 8)) & (0 - uint64_t(negative)));
}

// Stores the low n bytes of v, 1 <= n <= 8, as two overlapping stores of one size.
inline void store_low_bytes(char* out, uint64_t v, int n) {
  if (n >= 4) {
    uint32_t first = uint32_t(v);
    uint32_t last = uint32_t(v >> (8 * (n - 4)));
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
  } else if (n >= 2) {
    uint16_t first = uint16_t(v);
    uint16_t last = uint16_t(v >> (8 * (n - 2)));
    std::memcpy(out, &first, 2);
    std::memcpy(out + n - 2, &last, 2);
  } else {
    *out = char(v);
  }
}

template <int precision>
inline void put_fraction(char* out, uint32_t fraction) {
  if constexpr (precision == 3) {
    *out++ = char('0' + fraction / 100);
    fraction %= 100;
  }
  std::memcpy(out, digit_pairs + 2 * fraction, 2);
}

// Only the debug-build asserts call it.
[[maybe_unused]] inline bool width_fits(int width) {
  return width >= -fast_format_max_field && width <= fast_format_max_field;
}

[[gnu::noinline]] char* put_fixed_slow(char* out, float value, int width, int precision) {
  char buffer[fast_format_max_field + 1];
  int n = std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, double(value));
  assert(n >= 0 && n <= fast_format_max_field);
  // Only a caller breaking the room contract gets here with more; reading past buffer is worse.
  if (n > fast_format_max_field) n = fast_format_max_field;
  if (n < 0) n = 0;
  std::memcpy(out, buffer, size_t(n));
  return out + n;
}

// Kept out of line, like the other rare paths, so the common path needs no saved registers.
template <int precision>
[[gnu::noinline]] char* put_decimal_general(char* out, uint64_t n, bool negative, int width) {
  constexpr uint32_t scale = precision == 3 ? 1000 : 100;
  uint32_t whole = uint32_t(n / scale);
  uint32_t fraction = uint32_t(n % scale);
  int whole_digits = count_digits(whole);
  int len = int(negative) + whole_digits + 1 + precision;
  char* p = pad_before(out, width, len);
  *p = '-';
  p += negative;
  put_digits_before(p + whole_digits, whole);
  p += whole_digits;
  *p++ = '.';
  put_fraction<precision>(p, fraction);
  return pad_after(p + precision, width, len);
}

// value = mantissa * 2^exponent exactly; this prints it with `precision` decimals (2 or 3).
// mantissa * 10^precision fits in 34 bits, so the scaled value is an exact integer times a
// power of two, and rounding it to an integer with ties to even reproduces printf's digits.
template <int precision>
char* put_decimal(char* out, uint64_t mantissa, int exponent, bool negative, int width) {
  constexpr uint32_t scale = precision == 3 ? 1000 : 100;
  uint64_t scaled = mantissa * scale;
  uint64_t n;
  if (exponent >= 0) {
    n = scaled << exponent;
  } else if (exponent > -40) {
    int shift = -exponent;
    uint64_t half_minus_one = (uint64_t(1) << (shift - 1)) - 1;
    // Adding the kept low bit turns "round half up" into "round half to even".
    n = (scaled + half_minus_one + ((scaled >> shift) & 1)) >> shift;
  } else {
    n = 0;  // scaled < 2^34 is less than half of 2^40, so it rounds to zero
  }

  // Below 10^4 the whole part and the decimals share one conversion, and the field is the
  // last bytes of a body: a head word (blanks, sign, four whole places) followed by a tail
  // (point and decimals). The body is wide enough for any width up to body_len.
  constexpr int tail_len = 1 + precision;
  constexpr int body_len = 8 + tail_len;
  if (!word_layout || n >= 10000 * scale || width < 0 || width > body_len) {
    return put_decimal_general<precision>(out, n, negative, width);
  }
  uint32_t whole = uint32_t(n) / scale;
  uint32_t fraction = uint32_t(n) % scale;
  uint64_t digits = decimal_bytes(whole | uint64_t(fraction * (10000 / scale)) << 32);
  // The marker bit on the fourth byte keeps the units digit even for a whole part of 0.
  int leading_zeros = std::countr_zero(uint32_t(digits) | 0x01000000u) >> 3;
  uint64_t ascii = digits + ascii_zeros;
  uint64_t head = blank_leading((ascii << 32) | 0x20202020u, 4 + leading_zeros, negative);
  uint64_t tail = uint64_t('.') | (ascii >> 32) << 8;
  int len = int(negative) + (4 - leading_zeros) + tail_len;
  int field = width > len ? width : len;  // > tail_len, as there is at least one digit
  if (field >= 8) {
    int skip_bits = 8 * (body_len - field);  // 0 .. 8 * tail_len
    uint64_t first = (head >> skip_bits) | ((tail << 1) << (63 - skip_bits));
    uint64_t last = (head >> (8 * tail_len)) | (tail << (64 - 8 * tail_len));
    std::memcpy(out, &first, 8);
    std::memcpy(out + field - 8, &last, 8);
  } else {
    int head_bytes = field - tail_len;  // 1 .. 7 - tail_len
    store_low_bytes(out, (head >> (64 - 8 * head_bytes)) | (tail << (8 * head_bytes)), field);
  }
  return out + field;
}

[[gnu::noinline]] char* put_int_general(char* out, uint32_t magnitude, bool negative, int width) {
  int digits = count_digits(magnitude);
  int len = int(negative) + digits;
  char* p = pad_before(out, width, len);
  *p = '-';
  p += negative;
  put_digits_before(p + digits, magnitude);
  return pad_after(p + digits, width, len);
}

[[gnu::noinline]] char* put_text_general(char* out, const char* text, int width, bool left) {
  int len = int(std::strlen(text));
  assert(len <= fast_format_max_field);
  // "%-*s" left-justifies whatever the sign of the width; "%*s" does so for a negative one.
  char* p = left ? out : pad_before(out, width, len);
  copy_bytes(p, text, len);
  return pad_after(p + len, left && width > 0 ? -width : width, len);
}

// Texts in records are a few bytes and fields at most 8 wide. Such a text is gathered into a
// word of blanks byte by byte, never reading past its NUL, and the field is stored from it.
// Returns false, having written nothing, for anything longer or wider.
inline bool gather_short_text(const char* text, int width, uint64_t& word, int& len) {
  if (width < 0 || width > 8) return false;
  word = 0;
  for (len = 0; len < 8; ++len) {
    uint64_t c = static_cast<unsigned char>(text[len]);
    if (c == 0) {
      word |= 0x2020202020202020u << (8 * len);
      return true;
    }
    word |= c << (8 * len);
  }
  return text[8] == '\0';
}

}  // namespace

char* put_fixed(char* out, float value, int width, int precision) {
  assert(width_fits(width));
  assert(precision <= 20);
  uint32_t bits = std::bit_cast<uint32_t>(value);
  bool negative = (bits >> 31) != 0;
  int biased = int((bits >> 23) & 0xff);
  uint64_t mantissa = bits & 0x7fffff;
  int exponent;
  if (biased == 0) {
    exponent = -149;  // subnormal: no implicit bit
  } else {
    mantissa |= uint64_t(1) << 23;
    exponent = biased - 150;
  }
  // exponent <= 5 keeps |value| below 2^29 so the whole part fits in 32 bits; this also sends
  // NaN and infinities (biased 255) to snprintf.
  if (exponent <= 5) {
    if (precision == 3) return put_decimal<3>(out, mantissa, exponent, negative, width);
    if (precision == 2) return put_decimal<2>(out, mantissa, exponent, negative, width);
  }
  return put_fixed_slow(out, value, width, precision);
}

char* put_int(char* out, int value, int width) {
  assert(width_fits(width));
  bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
  if (!word_layout || magnitude >= 10000000 || width < 0 || width > 8) {
    return put_int_general(out, magnitude, negative, width);
  }
  uint64_t digits = decimal_bytes(magnitude / 10000 | uint64_t(magnitude % 10000) << 32);
  // Below 10^7 the first byte is a leading zero, which leaves room for the sign; the marker
  // bit on the last byte keeps the units digit for 0.
  int leading_zeros = std::countr_zero(digits | uint64_t(1) << 56) >> 3;
  uint64_t word = blank_leading(digits + ascii_zeros, leading_zeros, negative);
  int len = int(negative) + 8 - leading_zeros;
  int field = width > len ? width : len;
  store_low_bytes(out, word >> (64 - 8 * field), field);
  return out + field;
}

char* put_left(char* out, const char* text, int width) {
  assert(width_fits(width));
  uint64_t word;
  int len;
  if (!word_layout || !gather_short_text(text, width, word, len)) {
    return put_text_general(out, text, width, true);
  }
  int field = width > len ? width : len;
  if (field > 0) store_low_bytes(out, word, field);
  return out + field;
}

char* put_right(char* out, const char* text, int width) {
  assert(width_fits(width));
  uint64_t word;
  int len;
  if (!word_layout || !gather_short_text(text, width, word, len)) {
    return put_text_general(out, text, width, false);
  }
  int field = width > len ? width : len;
  int pad_bits = 8 * (field - len);  // 64 only for an empty text, whose word is all blanks
  uint64_t pad_mask = pad_bits < 64 ? (uint64_t(1) << pad_bits) - 1 : ~uint64_t(0);
  uint64_t shifted = pad_bits < 64 ? word << pad_bits : 0;
  if (field > 0) store_low_bytes(out, shifted | (0x2020202020202020u & pad_mask), field);
  return out + field;
}

char* put_char(char* out, char c) {
  *out = c;
  return out + 1;
}

}  // namespace ruvo
