// Byte-for-byte comparison of the fast field writers with snprintf over edge values and millions of inputs.
#include "structure/fast_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ruvo {
namespace {

// Counts comparisons and keeps the first few failures readable, so a loop over millions of
// values reports a handful of concrete cases instead of millions of lines.
struct tally {
  long checked = 0;
  long failed = 0;
  std::string failures;

  template <class Describe>
  void record(bool ok, Describe describe) {
    ++checked;
    if (!ok && failed++ < 8) failures += describe() + "\n";
  }
};

std::string show(const char* p, long n) {
  std::string s = "\"";
  for (long i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      s += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    }
  }
  return s + "\"";
}

// The writer gets fast_format_max_field bytes of room with guard bytes on both sides: it must
// write snprintf's bytes, return their end, and touch nothing outside its room.
class guarded_buffer {
 public:
  static constexpr int margin = 16;
  static constexpr char guard = '\xa5';

  char* out() {
    std::memset(bytes_, guard, sizeof bytes_);
    return bytes_ + margin;
  }

  bool holds(const char* expected, int n, const char* end) const {
    const char* start = bytes_ + margin;
    if (end != start + n || std::memcmp(start, expected, size_t(n)) != 0) return false;
    for (int i = 0; i < margin; ++i) {
      if (bytes_[i] != guard || start[fast_format_max_field + i] != guard) return false;
    }
    return true;
  }

  const char* written() const { return bytes_ + margin; }

 private:
  char bytes_[margin + fast_format_max_field + margin];
};

std::string describe_float(float v) {
  char s[96];
  std::snprintf(s, sizeof s, "value %a (bits 0x%08x)", double(v), std::bit_cast<uint32_t>(v));
  return s;
}

void check_fixed(tally& t, float v, int width, int precision) {
  char expected[128];
  int n = std::snprintf(expected, sizeof expected, "%*.*f", width, precision, double(v));
  guarded_buffer b;
  char* end = put_fixed(b.out(), v, width, precision);
  t.record(b.holds(expected, n, end), [&] {
    return describe_float(v) + " \"%" + std::to_string(width) + "." + std::to_string(precision) +
           "f\": want " + show(expected, n) + " got " + show(b.written(), end - b.written());
  });
}

// The two column formats of coordinate and occupancy fields, spelled as literals so the
// reference is exactly what a record writer would have passed to printf.
void check_coordinate(tally& t, float v) {
  char expected[128];
  int n = std::snprintf(expected, sizeof expected, "%8.3f", double(v));
  guarded_buffer b;
  char* end = put_fixed(b.out(), v, 8, 3);
  t.record(b.holds(expected, n, end), [&] {
    return describe_float(v) + " \"%8.3f\": want " + show(expected, n) + " got " +
           show(b.written(), end - b.written());
  });
}

void check_occupancy(tally& t, float v) {
  char expected[128];
  int n = std::snprintf(expected, sizeof expected, "%6.2f", double(v));
  guarded_buffer b;
  char* end = put_fixed(b.out(), v, 6, 2);
  t.record(b.holds(expected, n, end), [&] {
    return describe_float(v) + " \"%6.2f\": want " + show(expected, n) + " got " +
           show(b.written(), end - b.written());
  });
}

void check_both_columns(tally& t, float v) {
  check_coordinate(t, v);
  check_occupancy(t, v);
}

void check_int(tally& t, int v, int width) {
  char expected[128];
  int n = std::snprintf(expected, sizeof expected, "%*d", width, v);
  guarded_buffer b;
  char* end = put_int(b.out(), v, width);
  t.record(b.holds(expected, n, end), [&] {
    return std::to_string(v) + " \"%" + std::to_string(width) + "d\": want " + show(expected, n) +
           " got " + show(b.written(), end - b.written());
  });
}

void expect_clean(const tally& t) {
  EXPECT_EQ(t.failed, 0) << t.failures;
  ::testing::Test::RecordProperty("values_checked", std::to_string(t.checked));
}

float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();

TEST(PutFixed, NamedValuesAtEveryWidthAndPrecision) {
  const float values[] = {
      0.0f, -0.0f,
      // Round to zero; the sign bit still prints.
      0.0004f, -0.0004f, -0.004f, -1e-30f, -FLT_TRUE_MIN, FLT_TRUE_MIN, FLT_MIN,
      // Nearest floats to the 3- and 2-decimal halfway points fall on either side of them.
      0.0005f, -0.0005f, 0.0015f, 0.0025f, 0.005f, 0.015f, 0.125f, 0.995f, 2.675f, 1.005f,
      // Exact ties: printf rounds half to even.
      0.0625f, 0.1875f, -0.0625f, 0.375f, 2.5f, 1.5f, 0.5f,
      // Carries that ripple into a new leading digit.
      9.9995f, 9.9996f, 99.995f, 99.996f, 999.9995f, 999.9996f, 9999.9995f, -9999.9996f,
      // Wider than the column: the field grows.
      -1000.0f, 10000.0f, -10000.0f, 99999.99f, 123456.789f, 1e6f, -1e6f, 123456789.0f,
      // Around the boundary where the writer hands over to snprintf.
      536870912.0f, std::nextafter(536870912.0f, 0.0f), -536870912.0f, 1e9f, -1e9f, 4e9f,
      FLT_MAX, -FLT_MAX, inf_value, -inf_value, nan_value, -nan_value,
      from_bits(0x7fc12345u), from_bits(0xff812345u), from_bits(0x7f800001u),
      1.0f, -1.0f, 3.14159265f, -12.345f, 12.34f, 45.678f};
  tally t;
  for (float v : values) {
    // Negative widths left-justify; precisions other than 2 and 3 exercise the fallback.
    for (int width = -14; width <= 20; ++width) {
      for (int precision = 0; precision <= 8; ++precision) check_fixed(t, v, width, precision);
    }
    check_both_columns(t, v);
  }
  // The widest field the room allows: the biggest float at the largest precision allowed.
  check_fixed(t, -FLT_MAX, 0, 20);
  check_fixed(t, 1.0f, -fast_format_max_field, 3);
  check_fixed(t, -1.0f, fast_format_max_field, 2);
  expect_clean(t);
}

TEST(PutFixed, RandomBitPatterns) {
  // Every class of float appears: NaN payloads of both signs, infinities, subnormals, huge values.
  std::mt19937 rng(20240611u);
  tally t;
  for (int i = 0; i < 1000000; ++i) check_both_columns(t, from_bits(uint32_t(rng())));
  expect_clean(t);
}

TEST(PutFixed, RandomValuesAcrossMagnitudes) {
  // Uniform bit patterns are mostly tiny or huge; this spreads values from 1e-8 to 8e9 so that
  // most print real digits, including ones just above the hand-over to snprintf.
  std::mt19937 rng(7u);
  std::uniform_int_distribution<uint32_t> biased_exponent(100, 160);
  tally t;
  for (int i = 0; i < 1500000; ++i) {
    uint32_t bits = (rng() & 0x807fffffu) | (biased_exponent(rng) << 23);
    check_both_columns(t, from_bits(bits));
  }
  expect_clean(t);
}

TEST(PutFixed, EveryFloatInDenseRanges) {
  // Runs of consecutive floats around places where a digit decides a rounding, a carry or
  // the field width, and through zero and the subnormals.
  const float centres[] = {0.0f,     0.0005f,  0.005f,    0.05f,      0.5f,        1.0f,
                           9.9995f,  99.995f,  999.9995f, 9999.9995f, 99999.9995f, 1e6f,
                           2.5e7f,   536870912.0f};
  constexpr int run = 65536;
  tally t;
  for (float centre : centres) {
    uint32_t middle = std::bit_cast<uint32_t>(centre);
    uint32_t first = middle < run / 2 ? 0 : middle - run / 2;
    for (uint32_t bits = first; bits < first + run; ++bits) {
      check_both_columns(t, from_bits(bits));
      check_both_columns(t, from_bits(bits | 0x80000000u));
    }
  }
  expect_clean(t);
}

TEST(PutFixed, HalfwayCasesRoundToEven) {
  // A float lies exactly halfway between two 3-decimal results only when it is an odd multiple
  // of 1/16 (1000 = 8 * 125), and between two 2-decimal results only as an odd multiple of 1/8.
  // Each tie is checked with its neighbours on both sides, which must round away from it.
  tally t;
  for (uint32_t j = 1; j < (1u << 18); j += 2) {
    for (float v : {float(j) / 16.0f, -float(j) / 16.0f}) {
      check_coordinate(t, v);
      check_coordinate(t, std::nextafter(v, 0.0f));
      check_coordinate(t, std::nextafter(v, 2.0f * v));
    }
    for (float v : {float(j) / 8.0f, -float(j) / 8.0f}) {
      check_occupancy(t, v);
      check_occupancy(t, std::nextafter(v, 0.0f));
      check_occupancy(t, std::nextafter(v, 2.0f * v));
    }
  }
  // The nearest float to a decimal halfway point k/2000 or k/200 is not a tie, so its
  // direction comes from digits far below the last printed one.
  for (int k = -400001; k <= 400001; k += 2) {
    check_coordinate(t, float(k / 2000.0));
    check_occupancy(t, float(k / 200.0));
  }
  expect_clean(t);
}

TEST(PutFixed, RandomWidthsAndPrecisions) {
  std::mt19937 rng(99u);
  std::uniform_int_distribution<uint32_t> biased_exponent(110, 165);
  std::uniform_int_distribution<int> width(-20, 30);
  std::uniform_int_distribution<int> precision(0, 7);
  tally t;
  for (int i = 0; i < 300000; ++i) {
    float v = from_bits((rng() & 0x807fffffu) | (biased_exponent(rng) << 23));
    int p = precision(rng);
    check_fixed(t, v, width(rng), p);
    check_fixed(t, v, width(rng), 2 + (p & 1));  // keep the fast path well represented
  }
  expect_clean(t);
}

TEST(PutInt, NamedValuesAtEveryWidth) {
  std::vector<int> values = {0, 1, -1, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
  // Each change in the digit count, from both sides.
  for (long long p = 10; p <= INT_MAX; p *= 10) {
    for (long long v : {p - 1, p, p + 1}) {
      values.push_back(int(v));
      values.push_back(int(-v));
    }
  }
  // Each change in the bit length, which the digit count is estimated from.
  for (int b = 1; b < 31; ++b) {
    for (long long v : {(1LL << b) - 1, 1LL << b, (1LL << b) + 1}) {
      values.push_back(int(v));
      values.push_back(int(-v));
    }
  }
  tally t;
  for (int v : values) {
    for (int width = -14; width <= 14; ++width) check_int(t, v, width);
  }
  check_int(t, INT_MIN, fast_format_max_field);
  check_int(t, INT_MIN, -fast_format_max_field);
  expect_clean(t);
}

TEST(PutInt, RecordColumnsOverFullRangeAndDenseSmallValues) {
  std::mt19937 rng(5u);
  tally t;
  for (int i = 0; i < 1000000; ++i) {
    int v = int(uint32_t(rng()));
    check_int(t, v, 5);
    check_int(t, v, 4);
  }
  // Serial and residue numbers live here; the widths overflow at 10000 and 100000.
  for (int v = -200000; v <= 200000; ++v) {
    check_int(t, v, 5);
    check_int(t, v, 4);
  }
  expect_clean(t);
}

TEST(PutText, EveryLengthAgainstEveryWidth) {
  // Texts from empty to the longest the room allows, with bytes printf must pass through
  // untouched ('%', high bytes), against widths in both directions.
  tally t;
  std::string text;
  for (int len = 0; len <= fast_format_max_field; ++len) {
    for (int width = -fast_format_max_field; width <= fast_format_max_field; ++width) {
      for (bool left : {true, false}) {
        char expected[2 * fast_format_max_field];
        int n = std::snprintf(expected, sizeof expected, left ? "%-*s" : "%*s", width, text.c_str());
        guarded_buffer b;
        char* end = left ? put_left(b.out(), text.c_str(), width) : put_right(b.out(), text.c_str(), width);
        t.record(b.holds(expected, n, end), [&] {
          return show(text.c_str(), len) + (left ? " \"%-" : " \"%") + std::to_string(width) +
                 "s\": want " + show(expected, n) + " got " + show(b.written(), end - b.written());
        });
      }
    }
    text += "CA%\xe9 1"[len % 6];
  }
  expect_clean(t);
}

TEST(PutText, RecordColumns) {
  // The shapes record writers pass: atom and residue names in "%-4s", element and charge in "%2s".
  const char* texts[] = {"", "C", "CA", "OXT", "HD21", "1HD21", "FE", "2+", " N", "N ", "ALA", "HOH"};
  tally t;
  for (const char* text : texts) {
    char expected[32];
    int n = std::snprintf(expected, sizeof expected, "%-4s", text);
    guarded_buffer b;
    char* end = put_left(b.out(), text, 4);
    t.record(b.holds(expected, n, end), [&] { return show(text, long(std::strlen(text))) + " \"%-4s\""; });
    n = std::snprintf(expected, sizeof expected, "%2s", text);
    end = put_right(b.out(), text, 2);
    t.record(b.holds(expected, n, end), [&] { return show(text, long(std::strlen(text))) + " \"%2s\""; });
  }
  expect_clean(t);
}

TEST(PutChar, EveryByteIncludingNul) {
  tally t;
  for (int c = 0; c < 256; ++c) {
    char expected[4];
    int n = std::snprintf(expected, sizeof expected, "%c", c);
    guarded_buffer b;
    char* end = put_char(b.out(), char(c));
    t.record(b.holds(expected, n, end), [&] { return "byte " + std::to_string(c); });
  }
  expect_clean(t);
}

}  // namespace
}  // namespace ruvo
