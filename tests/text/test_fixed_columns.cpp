// The table-driven number columns against snprintf: every value that fits, and the fallback.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/fixed_columns.hpp"

namespace ruvo {

namespace {

// "%8.3f" from the tables where the value fits its 8 columns; where it does not, the caller
// must be told so.
void expect_coordinate_columns(float v) {
  char fast[8], slow[64];
  const int n = std::snprintf(slow, sizeof slow, "%8.3f", double(v));
  if (put_coordinate_columns(fast, v)) {
    ASSERT_EQ(std::string(fast, 8), std::string(slow, n)) << v;
  } else {
    ASSERT_TRUE(n > 8 || !std::isfinite(v)) << v;
  }
}

void expect_fixed_text(double v) {
  char fast[fixed_text_room + 8], slow[fixed_text_room + 8];
  const int n = std::snprintf(slow, sizeof slow, "%8.3f", v);
  const char* end = put_fixed_8_3(fast, v);
  ASSERT_EQ(std::string(fast, static_cast<size_t>(end - fast)), std::string(slow, static_cast<size_t>(n)))
      << std::hexfloat << v;
}

}  // namespace

TEST(FixedColumnTables, EveryEntryIsWhatSnprintfWrites) {
  char text[16];
  for (int v = 0; v < 10000; ++v) {
    std::snprintf(text, sizeof text, "%4d", v);
    ASSERT_EQ(std::string(fixed_column_tables.positive[v], 4), text) << v;
  }
  for (int v = 1; v < 1000; ++v) {
    std::snprintf(text, sizeof text, "%4d", -v);
    ASSERT_EQ(std::string(fixed_column_tables.negative[v], 4), text) << v;
  }
  // "%8.3f" of -0.0004 is "  -0.000": the minus sits right before the zero.
  EXPECT_EQ(std::string(fixed_column_tables.negative[0], 4), "  -0");
  for (int v = 0; v < 1000; ++v) {
    std::snprintf(text, sizeof text, "%03d", v);
    ASSERT_EQ(std::string(fixed_column_tables.thousandths[v], 4), std::string(text, 4)) << v;
  }
}

TEST(CoordinateColumns, NamedValuesAndTheirNeighbours) {
  const float named[] = {0.0f, -0.0f, 0.0005f, -0.0005f, 0.0004f, -0.0004f, 0.0625f, -0.0625f, 0.1875f, 2.5f,
                         999.9995f, -999.9995f, 9999.9995f, 9999.999f, -999.999f, 10000.0f, -1000.0f, 1e30f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
  for (float v : named)
    for (float w : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)}) expect_coordinate_columns(w);
}

TEST(CoordinateColumns, MillionsOfValues) {
  std::mt19937_64 random(2026);
  for (int k = 0; k < 1000000; ++k) {
    // Random bit patterns (NaNs, infinities, huge and tiny values), thousandths with their
    // exact halves, and plain coordinates.
    expect_coordinate_columns(std::bit_cast<float>(static_cast<uint32_t>(random())));
    expect_coordinate_columns(static_cast<float>(static_cast<int64_t>(random() % 40000001) - 20000000) / 2000.0f);
    expect_coordinate_columns(static_cast<float>((double(random() % 100000000) / 1e8 - 0.2) * 12500.0));
  }
  // Every float in the last thousandths before the column limits and around zero.
  for (float start : {9999.99f, -999.99f, -0.01f}) {
    float v = start;
    for (int k = 0; k < 300000; ++k, v = std::nextafter(v, INFINITY)) expect_coordinate_columns(v);
  }
}

TEST(HundredthsColumns, AgreeWithPrintfWhereTheyFit) {
  std::mt19937_64 random(5);
  char fast[16], slow[64];
  for (int k = 0; k < 2000000; ++k) {
    const float v = k % 2 ? std::bit_cast<float>(static_cast<uint32_t>(random()))
                          : static_cast<float>(static_cast<int64_t>(random() % 240001) - 20000) / 200.0f;
    const int n = std::snprintf(slow, sizeof slow, "%6.2f", double(v));
    if (put_hundredths_columns(fast, v)) {
      ASSERT_EQ(std::string(fast, 6), std::string(slow, n)) << v;
    } else {
      ASSERT_TRUE(n > 6 || !std::isfinite(v)) << v;
    }
  }
}

// "%8.3f" of any double, as the logs write scores, angles, offsets and distances.
TEST(FixedText, NamedValuesAndTheirNeighbours) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double named[] = {0.0, -0.0, 0.0005, -0.0005, 0.0625, -0.0625, 0.1875, 2.5, 999.9995, 9999999.9995,
                          -12345678.0625, 1e15, -1e15, 999999999999999.9, 1e300, -1.7976931348623157e308,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                          double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::denorm_min()),
                          inf, -inf, nan, -nan};
  for (double v : named)
    for (double w : {std::nextafter(v, -inf), v, std::nextafter(v, inf)}) expect_fixed_text(w);
}

TEST(FixedText, MillionsOfValuesAndEveryKindOfHalf) {
  std::mt19937_64 random(1215);
  for (int k = 0; k < 1000000; ++k) {
    // Random bit patterns of doubles and of floats, values of every size up to the fallback,
    // and the exact halves of a thousandth: the odd multiples of 1/16, with their neighbours.
    if (k % 5 == 0) expect_fixed_text(std::bit_cast<double>(static_cast<uint64_t>(random())));  // half of them go to snprintf
    expect_fixed_text(double(std::bit_cast<float>(static_cast<uint32_t>(random()))));
    expect_fixed_text(std::ldexp(double(random() >> 11) / 9007199254740992.0 - 0.5, static_cast<int>(random() % 120) - 60));
    const double half = double(static_cast<int64_t>(random() % (int64_t{1} << 40)) * 2 + 1 - (int64_t{1} << 40)) / 16;
    expect_fixed_text(half);
    expect_fixed_text(std::nextafter(half, 0.0));
    expect_fixed_text(std::nextafter(half, half * 2));
  }
}

TEST(FixedText, IntegersInFiveColumns) {
  const int named[] = {0, 1, -1, 9999, 99999, 100000, -9999, -10000, 2147483647, -2147483647 - 1};
  std::mt19937 random(9);
  char fast[32], slow[32];
  for (int k = 0; k < 200000; ++k) {
    const int v = k < 10 ? named[k] : static_cast<int>(random()) >> (k % 31);
    const int n = std::snprintf(slow, sizeof slow, "%5d", v);
    const char* end = put_int_5(fast, v);
    ASSERT_EQ(std::string(fast, static_cast<size_t>(end - fast)), std::string(slow, static_cast<size_t>(n))) << v;
  }
}

}  // namespace ruvo
