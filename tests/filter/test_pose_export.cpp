// The export's coordinate lines against snprintf of their format: the table path and the fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "filter/pose_export.hpp"

namespace ruvo {

namespace {

std::string line_of(float x, float y, float z) {
  char out[coordinate_line_room];
  return std::string(out, put_coordinate_line(out, x, y, z));
}

// The returned length is what the format needs, not what was stored, so the buffer has to outsize
// the longest line; 512 leaves room for values near 1e38, which print 39 digits before the point.
std::string printf_line(float x, float y, float z) {
  char out[512];
  int n = std::snprintf(out, sizeof out, export_coordinate_line, double(x), double(y), double(z));
  return std::string(out, n);
}

// Copying the bytes reaches every float, NaN payloads and denormals included, without breaking the
// aliasing rules.
float from_bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

TEST(CoordinateLine, NamedValuesAndTheirNeighbours) {
  const float named[] = {0.0f, -0.0f, 0.0005f, -0.0005f, 0.0004f, -0.0004f, 0.0625f, -0.0625f, 2.5f,
                         999.9995f, -999.9995f, 9999.9995f, 9999.999f, -999.999f, 10000.0f, -1000.0f, 1e30f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                         -std::numeric_limits<float>::max()};
  for (float v : named) {
    // The float INFINITY keeps nextafter in float, so each step is one float; in double it would
    // round back to v.
    for (float w : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)}) {
      SCOPED_TRACE(w);
      ASSERT_EQ(line_of(w, 1.0f, -w), printf_line(w, 1.0f, -w));
      ASSERT_EQ(line_of(-w, w, w), printf_line(-w, w, w));
    }
  }
}

TEST(CoordinateLine, RandomValuesFittingAndWidening) {
  std::mt19937_64 random(2027);
  for (int k = 0; k < 300000; ++k) {
    const float a = from_bits(static_cast<uint32_t>(random()));
    // Multiples of 0.0005 from -10000 to 10000: odd numerators aim halfway between thousandths, as
    // 125 gives 0.0625. The signed cast comes before the subtraction, which would otherwise wrap.
    const float b = static_cast<float>(static_cast<int64_t>(random() % 40000001) - 20000000) / 2000.0f;
    // Spans -2500 to 10000, so values below -1000 outgrow eight columns at three decimals.
    const float c = static_cast<float>((double(random() % 100000000) / 1e8 - 0.2) * 12500.0);
    ASSERT_EQ(line_of(a, b, c), printf_line(a, b, c)) << a << " " << b << " " << c;
    ASSERT_EQ(line_of(c, b, b), printf_line(c, b, b)) << a << " " << b << " " << c;
  }
}

}  // namespace ruvo
