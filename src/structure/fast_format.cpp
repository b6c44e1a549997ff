// Field writers for fixed-column records: integer digit conversion that matches snprintf byte for byte.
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

// Leading zeros are blanked in one 64-bit word whose first byte is its low byte.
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
// Both tests are written so that no width, INT_MIN included, can overflow.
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

// Fills word[0..8) with v < 10^7 right-aligned: blanks, then '-' if negative, then its digits.
// All seven digit places are written unconditionally and the leading zeros then blanked with
// a mask, so the common field costs no loop and no branch on the number's size.
inline void put_signed_word(char* word, uint32_t v, bool negative, int digits) {
  uint32_t high = v / 10000;
  uint32_t low = v % 10000;
  char bytes[8];
  bytes[0] = '0';
  bytes[1] = char('0' + high / 100);
  std::memcpy(bytes + 2, digit_pairs + 2 * (high % 100), 2);
  std::memcpy(bytes + 4, digit_pairs + 2 * (low / 100), 2);
  std::memcpy(bytes + 6, digit_pairs + 2 * (low % 100), 2);
  uint64_t w;
  std::memcpy(&w, bytes, 8);
  int blank_bits = (8 - digits) * 8;  // digits <= 7, so at least the first byte is blank
  uint64_t blank_mask = (uint64_t(1) << blank_bits) - 1;
  w = (w & ~blank_mask) | (0x2020202020202020u & blank_mask);
  w ^= (uint64_t(' ' ^ '-') << (blank_bits - 8)) & (0 - uint64_t(negative));
  std::memcpy(word, &w, 8);
}

template <int precision>
inline void put_fraction(char* out, uint32_t fraction) {
  if constexpr (precision == 3) {
    *out++ = char('0' + fraction / 100);
    fraction %= 100;
  }
  std::memcpy(out, digit_pairs + 2 * fraction, 2);
}

inline bool width_fits(int width) {
  return width >= -fast_format_max_field && width <= fast_format_max_field;
}

char* put_fixed_slow(char* out, float value, int width, int precision) {
  char buffer[fast_format_max_field + 1];
  int n = std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, double(value));
  assert(n >= 0 && n <= fast_format_max_field);
  // Only a caller breaking the room contract gets here with more; reading past buffer is worse.
  if (n > fast_format_max_field) n = fast_format_max_field;
  if (n < 0) n = 0;
  std::memcpy(out, buffer, size_t(n));
  return out + n;
}

// value = mantissa * 2^exponent exactly; this prints it with `precision` decimals (2 or 3).
// mantissa * 10^precision fits in 34 bits, so the scaled value is an exact integer times a
// power of two, and rounding it to an integer with ties to even reproduces printf's digits.
template <uint32_t scale, int precision>
char* put_scaled(char* out, uint64_t mantissa, int exponent, bool negative, int width) {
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
  uint32_t whole = uint32_t(n / scale);
  uint32_t fraction = uint32_t(n % scale);
  int whole_digits = count_digits(whole);
  int len = int(negative) + whole_digits + 1 + precision;

  constexpr int body_len = 8 + 1 + precision;
  if (word_layout && whole < 10000000 && width >= 0 && width <= body_len) {
    // The field is the tail of a blank-led body wide enough for any width up to body_len.
    char body[16];
    put_signed_word(body, whole, negative, whole_digits);
    body[8] = '.';
    put_fraction<precision>(body + 9, fraction);
    int field = width > len ? width : len;
    copy_short(out, body + body_len - field, field);
    return out + field;
  }

  char* p = pad_before(out, width, len);
  *p = '-';
  p += negative;
  put_digits_before(p + whole_digits, whole);
  p += whole_digits;
  *p++ = '.';
  put_fraction<precision>(p, fraction);
  return pad_after(p + precision, width, len);
}

// Texts are a few bytes long, so a bounded scan beats a call to strlen.
inline int text_length(const char* text) {
  int n = 0;
  while (n < 16 && text[n] != '\0') ++n;
  return n < 16 ? n : 16 + int(std::strlen(text + 16));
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
    if (precision == 3) return put_scaled<1000, 3>(out, mantissa, exponent, negative, width);
    if (precision == 2) return put_scaled<100, 2>(out, mantissa, exponent, negative, width);
  }
  return put_fixed_slow(out, value, width, precision);
}

char* put_int(char* out, int value, int width) {
  assert(width_fits(width));
  bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
  int digits = count_digits(magnitude);
  int len = int(negative) + digits;
  if (word_layout && magnitude < 10000000 && width >= 0 && width <= 8) {
    char word[8];
    put_signed_word(word, magnitude, negative, digits);
    int field = width > len ? width : len;
    copy_short(out, word + 8 - field, field);
    return out + field;
  }
  char* p = pad_before(out, width, len);
  *p = '-';
  p += negative;
  put_digits_before(p + digits, magnitude);
  return pad_after(p + digits, width, len);
}

char* put_left(char* out, const char* text, int width) {
  assert(width_fits(width));
  int len = text_length(text);
  assert(len <= fast_format_max_field);
  copy_bytes(out, text, len);
  // "%-*s" left-justifies whatever the sign of the width.
  return pad_after(out + len, width > 0 ? -width : width, len);
}

char* put_right(char* out, const char* text, int width) {
  assert(width_fits(width));
  int len = text_length(text);
  assert(len <= fast_format_max_field);
  char* p = pad_before(out, width, len);
  copy_bytes(p, text, len);
  return pad_after(p + len, width, len);
}

char* put_char(char* out, char c) {
  *out = c;
  return out + 1;
}

}  // namespace ruvo
