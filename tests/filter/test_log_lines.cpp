// The log lines built field by field against the snprintf of their formats: base names of every
// length, random and named values, NaN and infinities included.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/docking_filter.hpp"

namespace ruvo {

namespace {

// Mostly the values runs log (scores, angles in radians, offsets and distances in Angstrom),
// then any float at all, and the special values.
float loggable(std::mt19937_64& random) {
  // One draw in six is a raw bit pattern, one a special value, and the other four are multiples of
  // 1/1600 between -12500 and 12500.
  switch (random() % 6) {
    case 0: return std::bit_cast<float>(static_cast<uint32_t>(random()));
    case 1: return std::vector<float>{0.0f, -0.0f, NAN, -NAN, INFINITY, -INFINITY, 0.0625f, -0.0005f}[random() % 8];
    // The remainder is cast to signed before subtracting; in unsigned arithmetic a draw below
    // 20000000 would wrap to a huge positive value.
    default: return static_cast<float>(static_cast<int64_t>(random() % 40000001) - 20000000) / 1600.0f;
  }
}

// Takes the length from size(), so the line's buffer need not end in a null.
std::string text_of(const LogLine& line) { return std::string(line.data(), line.size()); }

// Around the 16-character column: empty, shorter, exact and longer, which %-16s pads but does not
// cut. "%s %d" must come out literally, as it would not if a name were used as a format.
const char* const base_names[] = {"", "out", "exactly16chars..", "a-base-name-longer-than-its-column", "%s %d"};

}  // namespace

TEST(LogLines, GeometryPoseLine) {
  std::mt19937_64 random(22);
  LogLine line;
  for (const char* base : base_names) {
    const std::string name_column = format_message("%-16s    ", base);
    for (int k = 0; k < 100000; ++k) {
      // The first ten rounds use fixed numbers of differing widths and signs, up to the largest
      // int; later ones stay within 0 to 199999.
      const int pose = k < 10 ? std::vector<int>{1, 9999, 99999, 100000, 2147483647, 0, -1, -99999, 12, 54000}[k]
                              : static_cast<int>(random() % 200000);
      const float score = loggable(random), z_tor = loggable(random);
      // Every third offset is scaled as a double, so it generally has no exact float equal and a
      // detour through float could show in the digits.
      const double z_off = k % 3 == 0 ? double(loggable(random)) * 1.0000001 : double(loggable(random));
      line.clear();
      put_geometry_pose_line(line, name_column, pose, score, z_tor, z_off);
      ASSERT_EQ(text_of(line), format_message(geometry_pose_line, base, pose, double(score), double(z_tor), z_off));
    }
  }
}

TEST(LogLines, DistancePoseAndStructureLines) {
  std::mt19937_64 random(23);
  LogLine line;
  std::vector<float> distances;
  for (const char* base : base_names) {
    const std::string name_column = format_message("%-16s    ", base);
    for (int k = 0; k < 30000; ++k) {
      // Between 0 and 5 distances; with none, the line is its start followed directly by the
      // newline.
      distances.resize(random() % 6);
      std::string columns;
      for (float& d : distances) {
        d = loggable(random);
        columns += format_message(distance_column, double(d));
      }
      columns += "\n";
      const int pose = static_cast<int>(random() % 200000) - 100;
      const float score = loggable(random);
      line.clear();
      put_distance_pose_line(line, name_column, pose, score, distances);
      ASSERT_EQ(text_of(line), format_message(distance_pose_line_start, base, pose, double(score)) + columns);
      line.clear();
      // Takes the bare name, unlike the pose lines, which are handed the column already padded.
      put_structure_line(line, base, distances);
      ASSERT_EQ(text_of(line), format_message(structure_line_start, base) + columns);
    }
  }
}

}  // namespace ruvo
