// Fixed-width number columns from tables: the bytes of "%8.3f", "%6.2f" and small "%4d" fields
// for the values that fit their columns, without printf.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ruvo {

// Right-aligned 4-character texts of 0..9999 and of -0..-999, and zero-padded 3-digit numbers,
// each as snprintf would write it ("%4d", and "%03d" for the thousandths).
struct FixedColumnTables {
  char positive[10000][4];
  char negative[1000][4];
  char thousandths[1000][4];
};
// Built by the compiler: a process that writes nothing pays nothing for them.
extern const FixedColumnTables fixed_column_tables;

// The value scaled by 10^decimals, rounded to an integer with ties to even: a float times
// 1000 or 100 is exact in double, and adding and removing 1.5 * 2^52 rounds it in the
// default rounding mode, as printf does.
inline double scaled_round(float value, double scale) {
  constexpr double magic = 6755399441055744.0;
  const double scaled = double(value) * scale;
  return (scaled + magic) - magic;
}

// "%8.3f" into exactly 8 columns; false, with nothing promised about out, when the value
// needs more (or is not finite).
inline bool put_coordinate_columns(char* out, float value) {
  const FixedColumnTables& t = fixed_column_tables;
  const double n = scaled_round(value, 1000.0);
  // printf writes the sign of the value, so -0.0004 is "-0.000".
  if (std::signbit(value)) {
    if (!(n > -1000000.0)) return false;
    const int m = -static_cast<int>(n);
    std::memcpy(out, t.negative[m / 1000], 4);
    out[4] = '.';
    std::memcpy(out + 5, t.thousandths[m % 1000], 3);
  } else {
    if (!(n < 10000000.0)) return false;
    const int m = static_cast<int>(n);
    std::memcpy(out, t.positive[m / 1000], 4);
    out[4] = '.';
    std::memcpy(out + 5, t.thousandths[m % 1000], 3);
  }
  return true;
}

// "%6.2f" into exactly 6 columns, or false.
inline bool put_hundredths_columns(char* out, float value) {
  const FixedColumnTables& t = fixed_column_tables;
  const double n = scaled_round(value, 100.0);
  if (std::signbit(value)) {
    if (!(n > -10000.0)) return false;
    const int m = -static_cast<int>(n);
    std::memcpy(out, t.negative[m / 100] + 1, 3);
    out[3] = '.';
    std::memcpy(out + 4, t.thousandths[m % 100] + 1, 2);
  } else {
    if (!(n < 100000.0)) return false;
    const int m = static_cast<int>(n);
    std::memcpy(out, t.positive[m / 100] + 1, 3);
    out[3] = '.';
    std::memcpy(out + 4, t.thousandths[m % 100] + 1, 2);
  }
  return true;
}

// "%8.3f" of any double, at out (room for fixed_text_room bytes), returning the end; byte for
// byte what snprintf writes. The value is rounded to thousandths on its exact binary value, ties
// to even, in integers: a finite value below 10^15 is m * 2^e with m below 2^53, so m * 1000
// fits 64 bits and the shift by e rounds it exactly. Larger values, infinities and NaN go to
// snprintf. (What that saves a whole run is stated where the logs use it, filter/log_line.hpp.)
constexpr int fixed_text_room = 330;  // "%8.3f" of -1.8e308 is 313 characters
char* put_fixed_8_3(char* out, double value);

// "%5d".
char* put_int_5(char* out, int value);

// The five hybrid-36 characters of a serial above 99,999: the base-36 digits (0-9, A-Z) of
// value - 100,000 + 10·36^4, then (from 43,770,016) the same with 0-9, a-z; the terminated text
// goes to out. False for values that need no such form (below 100,000) or have none.
bool put_hybrid36(char out[6], int value);

}  // namespace ruvo
