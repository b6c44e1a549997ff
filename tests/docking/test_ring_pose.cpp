// Ring runs: the header read (the real symmetric run and the refusals), and each monomer of a
// ring pose against the ring's symmetry worked out here from the header and the input points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "docking/pose.hpp"
#include "docking/ring_pose.hpp"
#include "ring_geometry.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

DockingRun read_text(const std::string& text) {
  // The text goes through a real file, so these cases exercise the same reader as the stored run.
  // A refusal leaves as an exception from the read.
  const std::string path = write_fixture("ring.out", text);
  DockingRun run;
  read_docking_output(path.c_str(), run);
  return run;
}

}  // namespace

TEST(RingRun, RealSymmetricRunRead) {
  DockingRun run;
  read_docking_output(RUVO_TEST_DATA "/zdock-libzdock-formats/mzdock.out", run);
  EXPECT_EQ(run.layout, layout_ring);
  EXPECT_EQ(run.symmetry_order, 24);
  EXPECT_EQ(run.grid_size, 81);
  EXPECT_FLOAT_EQ(run.spacing, 1.2f);
  EXPECT_EQ(run.pose_count, 1500);
  EXPECT_FLOAT_EQ(run.initial_angles[0], 2.380392f);
  EXPECT_FLOAT_EQ(run.initial_angles[1], 2.500101f);
  EXPECT_EQ(run.initial_angles[2], 0.0f);
  EXPECT_EQ(run.ligand_file, "/tmp/structure.pdb");
  EXPECT_EQ(run.receptor_file, run.ligand_file);
  EXPECT_FLOAT_EQ(run.ligand_center[0], 12.348f);
  EXPECT_FLOAT_EQ(run.ligand_center[2], 16.040f);
  // First and last records: 4.916730 0.938406 78 73 21.22 and 2.569440 0.144646 72 7 3.19.
  EXPECT_FLOAT_EQ(run.angle1[0], 4.916730f);
  EXPECT_FLOAT_EQ(run.angle2[0], 0.938406f);
  // A ring record has two angles, two shifts and a score. The third angle and the z shift are
  // filled with zeros, which keeps the pose arrays equally long.
  EXPECT_EQ(run.angle3[0], 0.0f);
  EXPECT_EQ(run.shift_x[0], 78);
  EXPECT_EQ(run.shift_y[0], 73);
  EXPECT_EQ(run.shift_z[0], 0);
  EXPECT_FLOAT_EQ(run.scores[0], 21.22f);
  EXPECT_FLOAT_EQ(run.angle1[1499], 2.569440f);
  EXPECT_EQ(run.shift_y[1499], 7);
  EXPECT_FLOAT_EQ(run.scores[1499], 3.19f);
  // The scores as the file holds them, every one.
  std::FILE* f = std::fopen(RUVO_TEST_DATA "/zdock-libzdock-formats/mzdock.out", "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  // Skips the three header lines, so that the scan below starts at the first pose record.
  for (int k = 0; k < 3; ++k) ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  int k = 0;
  float a, b, score;
  int x, y;
  while (std::fscanf(f, "%f %f %d %d %f", &a, &b, &x, &y, &score) == 5) EXPECT_EQ(run.scores[k++], score);
  std::fclose(f);
  // The scan stops at the first line that does not parse, so this count is what proves that the
  // comparison reached the last record.
  EXPECT_EQ(k, 1500);
}

TEST(RingRun, HeaderForms) {
  // The third angle is what the run must hold, not what the text says: a header with two angles
  // gives 0. A header without records is a valid run of zero poses, not a refusal.
  const struct {
    const char* label;
    std::string text;
    int order, poses;
    float third_angle;
  } cases[] = {
      {"two angles", "81 1.2 3\n0.5 1.5\nm.pdb 1 2 3\n0.1 0.2 1 2 5.5\n", 3, 1, 0},
      {"three angles", "81 1.2 2\n0.5 1.5 -0.25\nm.pdb 1 2 3\n0.1 0.2 1 2 5.5\n0.1 0.2 1 2 5.5\n", 2, 2, -0.25f},
      {"no records", "81 1.2 24\n0 0 0\nm.pdb 1 2 3\n", 24, 0, 0},
      {"order written +05", "81 1.2 +05\n0 0\nm.pdb 1 2 3\n", 5, 0, 0},
      {"blank lines and a last record without a newline", "81 1.2 7\n\n0 0\n\nm.pdb 1 2 3\n\n0 0 1 2 3", 7, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const DockingRun run = read_text(c.text);
    EXPECT_EQ(run.layout, layout_ring);
    EXPECT_EQ(run.symmetry_order, c.order);
    EXPECT_EQ(run.pose_count, c.poses);
    EXPECT_EQ(run.initial_angles[2], c.third_angle);
    EXPECT_EQ(run.ligand_file, "m.pdb");
  }
}

TEST(RingRun, Refusals) {
  // This must be the file that write_fixture fills, because the reader is given this path and the
  // expected messages quote it.
  const std::string path = ::testing::TempDir() + "ring.out";
  const std::string header = "Malformed header in " + path + "\n";
  // Records are numbered from 1 and the header is not counted, so a bad record after two good ones
  // is reported as #3.
  auto record = [&](int k) { return "Malformed pose record #" + std::to_string(k) + " in " + path + "\n"; };
  const std::string ring = "81 1.2 5\n0.5 1.5 0\nm.pdb 1 2 3\n";
  const std::string pose = "0.1 0.2 1 2 5.5\n";
  // Each text has one defect, so the message shows which check stopped it. The order 4294967298 is
  // 2^32 + 2: cut to 32 bits it would pass as a ring of 2, so the range must be checked before
  // narrowing.
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"order not an integer", "81 1.2 5.0\n0 0 0\nm.pdb 1 2 3\n" + pose, header},
      {"negative order", "81 1.2 -3\n0 0 0\nm.pdb 1 2 3\n" + pose, header},
      {"order past an int", "81 1.2 4294967298\n0 0 0\nm.pdb 1 2 3\n" + pose, header},
      {"one angle", "81 1.2 5\n0.5\nm.pdb 1 2 3\n" + pose, header},
      {"four angles", "81 1.2 5\n0.5 1 2 3\nm.pdb 1 2 3\n" + pose, header},
      {"word for an angle", "81 1.2 5\n0.5 x\nm.pdb 1 2 3\n" + pose, header},
      {"centre short of a number", "81 1.2 5\n0 0 0\nm.pdb 1 2\n" + pose, header},
      {"centre with a tail", "81 1.2 5\n0 0 0\nm.pdb 1 2 3x\n" + pose, header},
      {"no monomer line", "81 1.2 5\n0 0 0\n", header},
      {"four-field records", ring + "0.1 0.2 1 5.5\n0.1 0.2 1 5.5\n", record(1)},
      {"six-field record", ring + pose + "0.1 0.2 0.3 1 2 5.5\n", record(2)},
      {"seven-field records", ring + "0.1 0.2 0.3 1 2 3 5.5\n", record(1)},
      {"angle for a shift", ring + pose + pose + "0.1 0.2 1.5 2 5.5\n", record(3)},
      {"tail on a record", ring + "0.1 0.2 1 2 5.5x\n", record(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_fixture("ring.out", c.text);
    DockingRun run;
    try {
      read_docking_output(path.c_str(), run);
      // Reached only if the read returned normally; without it a malformed file that was accepted
      // would pass unnoticed.
      ADD_FAILURE() << "no stop";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exit_bad_input);
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

namespace {

DockingRun random_ring_run(std::mt19937& random, int n) {
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), center(-40, 40);
  std::uniform_int_distribution<int> shift(0, 80);
  DockingRun run;
  run.layout = layout_ring;
  run.symmetry_order = n;
  run.grid_size = 81;
  run.spacing = 1.2f;
  for (int i = 0; i < 3; ++i) {
    run.initial_angles[i] = angle(random);
    // Both centres get the same draw, since a ring is built from copies of a single monomer.
    run.ligand_center[i] = run.receptor_center[i] = center(random);
  }
  for (int p = 0; p < 4; ++p) {
    run.angle1.push_back(angle(random));
    run.angle2.push_back(angle(random));
    // The third angle and the z shift stay zero, matching what the reader stores for a ring. Each
    // array must grow once per pose so that all of them agree with pose_count.
    run.angle3.push_back(0);
    run.shift_x.push_back(shift(random));
    run.shift_y.push_back(shift(random));
    run.shift_z.push_back(0);
    run.scores.push_back(static_cast<float>(p));
  }
  run.pose_count = 4;
  return run;
}

}  // namespace

// Monomer 0 is the input and each other monomer is it turned about the ring's axis; z-tor and
// z-off are those of that axis and of the centre's images.
TEST(RingPose, MonomersAgainstTheRingsSymmetry) {
  std::mt19937 random(21);
  std::uniform_real_distribution<float> coordinate(-30, 30);
  for (int n : {2, 3, 5, 7}) {
    const DockingRun run = random_ring_run(random, n);
    const int count = 6;
    CoordinateBlock monomer(count);
    for (int j = 0; j < count; ++j)
      for (int axis = 0; axis < 3; ++axis) monomer[axis][j] = run.ligand_center[axis] + coordinate(random);
    // The output holds n copies one after another: point j of monomer k is at k · count + j, so
    // with 6 points monomer 2 starts at index 12.
    CoordinateBlock ring(n * count);
    for (int p = 0; p < run.pose_count; ++p) {
      SCOPED_TRACE(testing::Message() << "n " << n << " pose " << p);
      transform_ring(p, count, monomer, ring, run);
      const ExpectedRing e = expected_ring(run, p);
      for (int k = 0; k < n; ++k)
        for (int j = 0; j < count; ++j) {
          const Vec expected = monomer_point(e, {monomer[0][j], monomer[1][j], monomer[2][j]}, k);
          for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(ring[axis][k * count + j], expected[axis], 0.0015);
        }
      // Monomer 0 must equal the input bit for bit. Passing it through a computed identity
      // rotation could change the last digits.
      for (int j = 0; j < count; ++j)
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(ring[axis][j], monomer[axis][j]);
      // The absolute value is taken because an axis has no up or down: a z component of -1 gives a
      // tilt of 0, and no tilt exceeds 90 degrees.
      EXPECT_NEAR(pose_z_tilt(run, p), std::acos(std::fabs(e.axis[2])), 1e-6);
      const Vec c = {run.ligand_center[0], run.ligand_center[1], run.ligand_center[2]};
      // The expected offset is the largest vertical step from the monomer's centre to any of its
      // images. The loop starts at 1 because monomer 0 does not move.
      double z_off = 0;
      for (int k = 1; k < n; ++k) z_off = std::max(z_off, std::fabs(monomer_point(e, c, k)[2] - c[2]));
      EXPECT_NEAR(pose_z_off(run, p), z_off, 1e-4);
      double axis[3], point[3];
      ring_axis(run, p, axis, point);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(axis[i], e.axis[i], 1e-12);
        EXPECT_NEAR(point[i], e.point[i], 1e-9);
      }
    }
  }
}

// A ring whose axis stands along the membrane normal, either way up, is untilted and unstaggered.
TEST(RingPose, UntiltedAndUpsideDownRings) {
  std::mt19937 random(5);
  for (float theta : {0.0f, static_cast<float>(std::numbers::pi)}) {
    DockingRun run = random_ring_run(random, 5);
    // M(r0)·M(φ, θ, 0) with r0 = (0, 0, 0): its z-z element is cos θ.
    for (float& a : run.initial_angles) a = 0;
    // The first pose angle and the shifts keep their random values, so neither measure may depend
    // on them when the axis is vertical. At pi the z-z element is -1, the upside-down ring.
    run.angle2[0] = theta;
    SCOPED_TRACE(theta);
    // The float nearest π leaves a tilt of 9e-8.
    EXPECT_NEAR(pose_z_tilt(run, 0), 0, 1e-7);
    EXPECT_NEAR(pose_z_off(run, 0), 0, 1e-4);
  }
  // Turned by r0 and back by the pose: M(0, b, c)·M(−c, −b, 0) is the identity.
  DockingRun run = random_ring_run(random, 3);
  run.initial_angles[0] = 0;
  run.initial_angles[1] = 0.75f;
  run.initial_angles[2] = 1.25f;
  // In M(r0)·M(pose) the adjoining z turns 1.25 and -1.25 cancel first, then the x turns 0.75 and
  // -0.75. A nonzero first header angle would remain as a turn about z, since the pose has no
  // third angle to undo it.
  run.angle1[0] = -1.25f;
  run.angle2[0] = -0.75f;
  EXPECT_NEAR(pose_z_tilt(run, 0), 0, 1e-6);
  EXPECT_NEAR(pose_z_off(run, 0), 0, 1e-4);
}

TEST(RingPose, BrokenRecordIsNoNumber) {
  std::mt19937 random(9);
  DockingRun run = random_ring_run(random, 4);
  // Both measures have to pass the NaN on. For the offset this does not come free with a running
  // maximum: std::max(z_off, NaN) returns its first argument, so a largest step gathered that way
  // would come out as 0.
  run.angle2[0] = NAN;
  EXPECT_TRUE(std::isnan(pose_z_tilt(run, 0)));
  EXPECT_TRUE(std::isnan(pose_z_off(run, 0)));
}

}  // namespace ruvo
