// The tables behind the fixed-width number columns, computed at compile time.
#include "text/fixed_columns.hpp"

#include <bit>
#include <cstdio>

namespace ruvo {

namespace {

// "%4d" of -999..9999 (with "%4d" of -0 written "  -0": the minus goes right before the
// first digit), and "%03d" of 0..999.
constexpr void right_aligned(char out[4], int magnitude, bool negative, char fill) {
  for (int k = 3; k >= 0; --k) {
    if (magnitude > 0 || k == 3) {
      out[k] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } else if (negative) {
      out[k] = '-';
      negative = false;
    } else {
      out[k] = fill;
    }
  }
}

constexpr FixedColumnTables build_tables() {
  FixedColumnTables t{};
  for (int v = 0; v < 10000; ++v) right_aligned(t.positive[v], v, false, ' ');
  for (int v = 0; v < 1000; ++v) {
    right_aligned(t.negative[v], v, true, ' ');
    t.thousandths[v][0] = static_cast<char>('0' + v / 100);
    t.thousandths[v][1] = static_cast<char>('0' + v / 10 % 10);
    t.thousandths[v][2] = static_cast<char>('0' + v % 10);
    t.thousandths[v][3] = '\0';
  }
  return t;
}

}  // namespace

constinit const FixedColumnTables fixed_column_tables = build_tables();

namespace {

// The decimal digits of value, right to left, ending at end; returns where they start.
char* digits_before(char* end, uint64_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// text of length n right-aligned in width columns at out.
char* put_right_aligned(char* out, const char* text, int n, int width) {
  for (int k = n; k < width; ++k) *out++ = ' ';
  std::memcpy(out, text, static_cast<size_t>(n));
  return out + n;
}

}  // namespace

char* put_fixed_8_3(char* out, double value) {
  if (!(std::fabs(value) < 1e15)) return out + std::snprintf(out, fixed_text_room, "%8.3f", value);
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int biased_exponent = static_cast<int>(bits >> 52 & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased_exponent == 0 ? fraction : fraction | uint64_t{1} << 52;
  const int e = biased_exponent == 0 ? -1074 : biased_exponent - 1075;
  uint64_t thousandths;
  if (e >= 0) {
    thousandths = (m << e) * 1000;  // below 10^18: the value is below 10^15
  } else {
    const uint64_t n = m * 1000;
    const int shift = -e;
    if (shift >= 64) {
      thousandths = 0;  // n is below 2^63, under half of 2^shift
    } else {
      thousandths = n >> shift;
      const uint64_t rest = n & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (thousandths & 1) != 0)) ++thousandths;
    }
  }
  // printf writes the sign of the value, so -0.0004 and -0.0 are "-0.000".
  char text[24];
  char* const end = text + sizeof text;
  end[-4] = '.';
  const uint64_t fraction_digits = thousandths % 1000;
  end[-3] = static_cast<char>('0' + fraction_digits / 100);
  end[-2] = static_cast<char>('0' + fraction_digits / 10 % 10);
  end[-1] = static_cast<char>('0' + fraction_digits % 10);
  char* start = digits_before(end - 4, thousandths / 1000);
  if (bits >> 63 != 0) *--start = '-';
  return put_right_aligned(out, start, static_cast<int>(end - start), 8);
}

char* put_int_5(char* out, int value) {
  char text[16];
  char* const end = text + sizeof text;
  const uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -static_cast<int64_t>(value) : value);
  char* start = digits_before(end, magnitude);
  if (value < 0) *--start = '-';
  return put_right_aligned(out, start, static_cast<int>(end - start), 5);
}

bool put_hybrid36(char out[6], int value) {
  constexpr long first = 100000, range = 26L * 36 * 36 * 36 * 36, offset = 10L * 36 * 36 * 36 * 36;
  if (value < first || value >= first + 2 * range) return false;
  const bool upper = value < first + range;
  long digits = value - (upper ? first : first + range) + offset;
  const char* alphabet = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int k = 4; k >= 0; --k, digits /= 36) out[k] = alphabet[digits % 36];
  out[5] = '\0';
  return true;
}

}  // namespace ruvo
