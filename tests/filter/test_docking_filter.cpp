// The geometric criterion's two measures: the vertical offset and the tilt of a pose, in every layout.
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

namespace {

// A five-line run of random header angles and centres and one random pose.
DockingRun random_five_line_run(std::mt19937& random, DockingLayout layout) {
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), center(-60, 60);
  std::uniform_int_distribution<int> shift(0, 143);
  DockingRun run = run_with_poses(144, 1.2f, 0);
  run.layout = layout;
  for (int i = 0; i < 3; ++i) {
    run.kept_initial_angles[i] = angle(random);
    run.initial_angles[i] = angle(random);
    run.receptor_center[i] = center(random);
    run.ligand_center[i] = center(random);
  }
  add_pose(run, angle(random), angle(random), angle(random), 0);
  run.shift_x[0] = shift(random);
  run.shift_y[0] = shift(random);
  run.shift_z[0] = shift(random);
  return run;
}

// a·b, with either side transposed, from the float matrices.
void product(const EulerMatrix& a, bool ta, const EulerMatrix& b, bool tb, double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += double(ta ? a.r[k][i] : a.r[i][k]) * (tb ? b.r[j][k] : b.r[k][j]);
    }
}

}  // namespace

TEST(PoseZTilt, FiveLineLayoutsTiltTheLigandInTheReceptorsFrame) {
  std::mt19937 random(17);
  for (DockingLayout layout : {layout_receptor_rotated, layout_rotated_switched}) {
    for (int k = 0; k < 1000; ++k) {
      const DockingRun r = random_five_line_run(random, layout);
      const EulerMatrix g = euler_matrix(r.kept_initial_angles[0], r.kept_initial_angles[1], r.kept_initial_angles[2]);
      const EulerMatrix m = euler_matrix(r.initial_angles[0], r.initial_angles[1], r.initial_angles[2]);
      const EulerMatrix p = euler_matrix(r.angle1[0], r.angle2[0], r.angle3[0]);
      double pm[3][3], zz = 0;
      product(p, false, m, false, pm);
      // The z-z element of Gᵀ·P·M; Mᵀ·Pᵀ·G, its transpose, has the same one.
      for (int j = 0; j < 3; ++j) zz += double(g.r[j][2]) * pm[j][2];
      ASSERT_NEAR(pose_z_tilt(r, 0), std::acos(zz), 1e-4) << layout << " " << k;
    }
  }
}

TEST(PoseZTilt, FiveLineUntiltedPoseHasNoTilt) {
  // M = G and no pose rotation leave the ligand's z axis on z; the composed z-z element
  // lands an ulp above 1 for some G, which must not make the tilt NaN and reject the pose.
  std::mt19937 random(23);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
  int above_one = 0;
  for (int k = 0; k < 2000; ++k) {
    DockingRun r = run_with_poses(128, 1.2f, 0);
    r.layout = layout_receptor_rotated;
    for (int i = 0; i < 3; ++i) r.kept_initial_angles[i] = r.initial_angles[i] = angle(random);
    add_pose(r, 0, 0, 0, 0);
    above_one += pose_motion(r, 0).rotation[2][2] > 1;
    ASSERT_LT(pose_z_tilt(r, 0), 1e-7f) << k;
  }
  EXPECT_GT(above_one, 0);
}

TEST(PoseZOff, FiveLineLayoutsCompareCentresInTheInputFilesAndInThePose) {
  std::mt19937 random(29);
  for (DockingLayout layout : {layout_receptor_rotated, layout_rotated_switched}) {
    for (int k = 0; k < 1000; ++k) {
      const DockingRun r = random_five_line_run(random, layout);
      // The header centre of the structure the docking program kept is G·(its centre in its file).
      const EulerMatrix g = euler_matrix(r.kept_initial_angles[0], r.kept_initial_angles[1], r.kept_initial_angles[2]);
      const float* kept = layout == layout_receptor_rotated ? r.receptor_center : r.ligand_center;
      double kept_input[3];
      for (int i = 0; i < 3; ++i)
        kept_input[i] = double(g.r[0][i]) * kept[0] + double(g.r[1][i]) * kept[1] + double(g.r[2][i]) * kept[2];
      double receptor_z = r.receptor_center[2];
      CoordinateBlock ligand(1), moved(1);
      for (int i = 0; i < 3; ++i) ligand[i][0] = r.ligand_center[i];
      if (layout == layout_receptor_rotated) {
        receptor_z = kept_input[2];
      } else {
        for (int i = 0; i < 3; ++i) ligand[i][0] = static_cast<float>(kept_input[i]);
      }
      transform_pose(0, 1, ligand, moved, r);
      const double expected = std::fabs(std::fabs(receptor_z - ligand[2][0]) - std::fabs(receptor_z - moved[2][0]));
      const double z_off = pose_z_off(r, 0);
      ASSERT_NEAR(z_off, expected, 1e-4) << layout << " " << k;
      ASSERT_EQ(z_off, double(static_cast<float>(z_off)));
    }
  }
}

}  // namespace ruvo
