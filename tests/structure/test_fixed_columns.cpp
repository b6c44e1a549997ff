// The table-driven number columns against snprintf: every value that fits, and the fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "structure/fixed_columns.hpp"

namespace ruvo {

namespace {

std::string line_of(float x, float y, float z) {
  char out[4 * fast_format_max_field];
  return std::string(out, put_coordinate_line(out, x, y, z));
}

std::string printf_line(float x, float y, float z) {
  char out[512];
  int n = std::snprintf(out, sizeof out, "%8.3f%8.3f%8.3f\n", double(x), double(y), double(z));
  return std::string(out, n);
}

float from_bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

TEST(CoordinateLine, NamedValuesAndTheirNeighbours) {
  const float named[] = {0.0f, -0.0f, 0.0005f, -0.0005f, 0.0004f, -0.0004f, 0.0625f, -0.0625f, 0.1875f, 2.5f,
                         999.9995f, -999.9995f, 9999.9995f, 9999.999f, -999.999f, 10000.0f, -1000.0f, 1e30f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
  for (float v : named) {
    for (float w : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)}) {
      SCOPED_TRACE(w);
      ASSERT_EQ(line_of(w, 1.0f, -w), printf_line(w, 1.0f, -w));
    }
  }
}

TEST(CoordinateLine, MillionsOfValues) {
  std::mt19937_64 random(2026);
  for (int k = 0; k < 1000000; ++k) {
    // Random bit patterns (NaNs, infinities, huge and tiny values), thousandths with their
    // exact halves, and plain coordinates.
    const float a = from_bits(static_cast<uint32_t>(random()));
    const float b = static_cast<float>(static_cast<int64_t>(random() % 40000001) - 20000000) / 2000.0f;
    const float c = static_cast<float>((double(random() % 100000000) / 1e8 - 0.2) * 12500.0);
    ASSERT_EQ(line_of(a, b, c), printf_line(a, b, c)) << a << " " << b << " " << c;
    ASSERT_EQ(line_of(c, a, b), printf_line(c, a, b)) << a << " " << b << " " << c;
  }
  // Every float in the last thousandths before the column limits and around zero.
  for (float start : {9999.99f, -999.99f, -0.01f}) {
    float v = start;
    for (int k = 0; k < 300000; ++k, v = std::nextafter(v, INFINITY)) ASSERT_EQ(line_of(v, v, v), printf_line(v, v, v)) << v;
  }
}

TEST(HundredthsColumns, AgreeWithPrintfWhereTheyFit) {
  std::mt19937_64 random(5);
  char fast[16], slow[64];
  for (int k = 0; k < 2000000; ++k) {
    const float v = k % 2 ? from_bits(static_cast<uint32_t>(random()))
                          : static_cast<float>(static_cast<int64_t>(random() % 240001) - 20000) / 200.0f;
    const int n = std::snprintf(slow, sizeof slow, "%6.2f", double(v));
    if (put_hundredths_columns(fast, v)) {
      ASSERT_EQ(std::string(fast, 6), std::string(slow, n)) << v;
    } else {
      ASSERT_TRUE(n > 6 || !std::isfinite(v)) << v;
    }
  }
}

}  // namespace ruvo
