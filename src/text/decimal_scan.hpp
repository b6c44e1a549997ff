// What the hand scans of numbers share: the C library's decimal point, and plain decimals read
// exactly as strtof reads them.
#pragma once

#include <bit>
#include <clocale>
#include <cstdint>

namespace ruvo {

// The hand scans read a point as the decimal point, as the scanf family does only where the
// locale's numbers use one; the program never changes the C locale, but a caller might.
inline bool numbers_use_a_point() {
  const char* point = std::localeconv()->decimal_point;
  return point[0] == '.' && point[1] == '\0';
}

// The sign put on by its bit, not by a branch that numbers of random sign would mislead: -0.000
// is -0 as strtof reads it.
inline float with_sign(float magnitude, bool negative) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) | (static_cast<uint32_t>(negative) << 31));
}

// Exact powers of ten as floats: 5^10 is below 2^24.
constexpr float exact_powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The float strtof reads from a plain decimal: `digits` with `decimals` (0-10) of them after the
// point. Where digits is below 2^24 (or decimals is 0 and digits below 10^9), one float division
// of two exact values rounds the decimal as strtof does; the caller keeps to those bounds.
inline float plain_decimal(uint32_t digits, int decimals, bool negative) {
  return with_sign(static_cast<float>(digits) / exact_powers_of_ten[decimals], negative);
}

}  // namespace ruvo
