// The tables behind the fixed-width number columns, computed at compile time.
#include "text/fixed_columns.hpp"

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
