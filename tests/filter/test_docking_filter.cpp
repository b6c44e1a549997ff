// The geometric criterion's two measures: the vertical offset and the tilt of a pose.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "docking/pose.hpp"
#include "filter/docking_filter.hpp"

namespace ruvo {

namespace {

DockingRun run_with_poses(int grid_size, float spacing, float receptor_z) {
  DockingRun run;
  run.grid_size = grid_size;
  run.spacing = spacing;
  run.receptor_center[2] = receptor_z;
  return run;
}

void add_pose(DockingRun& run, float a1, float a2, float a3, int shift_z) {
  run.angle1.push_back(a1);
  run.angle2.push_back(a2);
  run.angle3.push_back(a3);
  run.shift_x.push_back(0);
  run.shift_y.push_back(0);
  run.shift_z.push_back(shift_z);
  run.scores.push_back(0);
  run.pose_count = static_cast<int>(run.scores.size());
}

}  // namespace

TEST(PoseZOffset, WrappedShiftTimesSpacingThroughTheReceptorZ) {
  const struct {
    int shift;
    float expected;
  } cases[] = {{64, 76.8f}, {63, 75.6f}, {0, 0.0f}, {4, 4.8f}, {124, 4.8f}, {127, 1.2f}, {-3, 3.6f}};
  for (float receptor_z : {0.0f, 0.882f, -250.5f}) {
    DockingRun run = run_with_poses(128, 1.2f, receptor_z);
    for (const auto& c : cases) add_pose(run, 0, 0, 0, c.shift);
    for (int i = 0; i < run.pose_count; ++i) {
      // Exact through float: |(float)(z − s·spacing) − z|.
      const float s = wrapped_shift(run.shift_z[i], 128);
      const float v = static_cast<float>(double(receptor_z) + double(-s) * 1.2f);
      EXPECT_EQ(pose_z_offset(run, i), static_cast<float>(std::fabs(double(v) - receptor_z)));
      EXPECT_NEAR(pose_z_offset(run, i), cases[i].expected, 1e-4) << cases[i].shift;
    }
  }
}

TEST(PoseZTilt, AngleOfTheLigandZAxisInThePose) {
  DockingRun run = run_with_poses(128, 1.2f, 0);
  add_pose(run, 0, 0, 0, 0);
  EXPECT_EQ(pose_z_tilt(run, 0), 0.0f);
  // Against the z-z element of P·M computed from the rotation matrices.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
  for (int k = 0; k < 2000; ++k) {
    DockingRun r = run_with_poses(128, 1.2f, 0);
    for (float& a : r.initial_angles) a = angle(random);
    add_pose(r, angle(random), angle(random), angle(random), 0);
    const EulerMatrix p = euler_matrix(r.angle1[0], r.angle2[0], r.angle3[0]);
    const EulerMatrix m = euler_matrix(r.initial_angles[0], r.initial_angles[1], r.initial_angles[2]);
    double zz = 0;
    for (int j = 0; j < 3; ++j) zz += double(p.r[2][j]) * m.r[j][2];
    ASSERT_NEAR(pose_z_tilt(r, 0), std::acos(std::fmax(-1.0, std::fmin(1.0, zz))), 2e-3);
  }
}

TEST(PoseZTilt, RoundingAboveOneIsNotANumber) {
  // cos(a2 − i1) with a2 = i1 lands one ulp above 1 in this order of operations.
  DockingRun run = run_with_poses(128, 1.2f, 0);
  run.initial_angles[1] = 0.0822278559f;
  add_pose(run, 0, 0.0822278559f, 3.14159274f, 0);
  EXPECT_TRUE(std::isnan(pose_z_tilt(run, 0)));
}

}  // namespace ruvo
