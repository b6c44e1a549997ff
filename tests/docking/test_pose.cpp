// The pose transform: rotation convention, shift wrap, and block and point forms agreeing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "docking/pose.hpp"

namespace ruvo {

namespace {

DockingRun one_pose_run(int grid_size, float a1, float a2, float a3, int sx, int sy, int sz) {
  DockingRun run;
  run.grid_size = grid_size;
  run.spacing = 1.2f;
  run.receptor_center[0] = 10.5f;
  run.receptor_center[1] = -3.25f;
  run.receptor_center[2] = 0.875f;
  run.ligand_center[0] = 1.5f;
  run.ligand_center[1] = 2.0f;
  run.ligand_center[2] = -4.0f;
  run.angle1 = {a1};
  run.angle2 = {a2};
  run.angle3 = {a3};
  run.shift_x = {sx};
  run.shift_y = {sy};
  run.shift_z = {sz};
  run.scores = {0};
  run.pose_count = 1;
  return run;
}

CoordinateBlock points(std::initializer_list<std::array<float, 3>> list) {
  CoordinateBlock block(static_cast<int>(list.size()));
  int j = 0;
  for (const auto& p : list) {
    for (int axis = 0; axis < 3; ++axis) block[axis][j] = p[axis];
    ++j;
  }
  return block;
}

void rz(double m[3][3], double phi) {
  double r[3][3] = {{std::cos(phi), -std::sin(phi), 0}, {std::sin(phi), std::cos(phi), 0}, {0, 0, 1}};
  std::memcpy(m, r, sizeof r);
}
void rx(double m[3][3], double theta) {
  double r[3][3] = {{1, 0, 0}, {0, std::cos(theta), -std::sin(theta)}, {0, std::sin(theta), std::cos(theta)}};
  std::memcpy(m, r, sizeof r);
}
void multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    }
}

}  // namespace

TEST(EulerMatrix, IsRzRxRzAboutFixedAxes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
  for (int k = 0; k < 1000; ++k) {
    const float a = angle(random), b = angle(random), c = angle(random);
    double za[3][3], xb[3][3], zc[3][3], t[3][3], r[3][3];
    rz(za, a);
    rx(xb, b);
    rz(zc, c);
    multiply(za, xb, t);
    multiply(t, zc, r);
    const EulerMatrix m = euler_matrix(a, b, c);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) ASSERT_NEAR(m.r[i][j], r[i][j], 1e-6) << i << j;
  }
  // Rz(pi/2) turns x onto y.
  float x, y, z;
  rotate_euler(1, 0, 0, x, y, z, float(M_PI / 2), 0, 0);
  EXPECT_NEAR(x, 0, 1e-7);
  EXPECT_NEAR(y, 1, 1e-7);
}

TEST(WrappedShift, OneWrapIntoTheUpperHalf) {
  const struct {
    int grid_size, shift;
    float wrapped;
  } cases[] = {{128, 64, -64}, {128, 63, 63}, {128, 127, -1}, {128, 0, 0}, {91, 45, -46},
               {91, 44, 44},   {128, -3, -3}, {128, 200, 72}, {80, 40, -40}};
  for (const auto& c : cases) EXPECT_EQ(wrapped_shift(c.shift, c.grid_size), c.wrapped) << c.grid_size << " " << c.shift;
}

TEST(TransformPose, ZeroAnglesAndShiftsOnlyRecentre) {
  DockingRun run = one_pose_run(128, 0, 0, 0, 0, 0, 0);
  CoordinateBlock source = points({{1, 2, 3}, {-7.25f, 0.5f, 100}});
  CoordinateBlock block(2), point(2);
  transform_pose(0, 2, source, block, run);
  transform_points(0, 2, source, point, run);
  for (int j = 0; j < 2; ++j)
    for (int axis = 0; axis < 3; ++axis) {
      const float expected = static_cast<float>(double(static_cast<float>(double(source[axis][j]) - run.ligand_center[axis])) +
                                                run.receptor_center[axis]);
      EXPECT_EQ(block[axis][j], expected);
      EXPECT_EQ(point[axis][j], expected);
    }
}

TEST(TransformPose, TranslationIsSubtractedAfterTheWrap) {
  // The ligand centre lands on receptor centre − wrapped shift · spacing.
  const struct {
    int grid_size, shift;
    double moved_by;
  } cases[] = {{128, 64, 64 * 1.2}, {128, 63, -63 * 1.2}, {91, 45, 46 * 1.2}, {128, -3, 3 * 1.2}, {128, 200, -72 * 1.2}};
  for (const auto& c : cases) {
    DockingRun run = one_pose_run(c.grid_size, 0, 0, 0, c.shift, 0, c.shift);
    CoordinateBlock centre = points({{run.ligand_center[0], run.ligand_center[1], run.ligand_center[2]}});
    CoordinateBlock out(1);
    transform_pose(0, 1, centre, out, run);
    EXPECT_NEAR(out[0][0], run.receptor_center[0] + c.moved_by, 1e-4);
    EXPECT_NEAR(out[1][0], run.receptor_center[1], 1e-6);
    EXPECT_NEAR(out[2][0], run.receptor_center[2] + c.moved_by, 1e-4);
  }
}

TEST(TransformPose, PartlyZeroInitialAnglesStillRotate) {
  DockingRun run = one_pose_run(128, 0, 0, 0, 0, 0, 0);
  run.initial_angles[2] = 0.5f;
  CoordinateBlock source = points({{run.ligand_center[0] + 1, run.ligand_center[1], run.ligand_center[2]}});
  CoordinateBlock block(1), point(1);
  transform_pose(0, 1, source, block, run);
  transform_points(0, 1, source, point, run);
  EXPECT_NEAR(block[0][0] - run.receptor_center[0], std::cos(0.5), 1e-6);
  EXPECT_NEAR(block[1][0] - run.receptor_center[1], std::sin(0.5), 1e-6);
  EXPECT_EQ(block[0][0], point[0][0]);
  EXPECT_EQ(block[1][0], point[1][0]);
}

TEST(TransformPose, BlockAndPointFormsGiveIdenticalFloats) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), coordinate(-80, 80);
  std::uniform_int_distribution<int> shift(0, 127);
  const int n = 500;
  for (int k = 0; k < 200; ++k) {
    DockingRun run = one_pose_run(128, angle(random), angle(random), angle(random), shift(random), shift(random),
                                  shift(random));
    if (k % 2 == 1)
      for (float& a : run.initial_angles) a = angle(random);
    CoordinateBlock source(n);
    for (int axis = 0; axis < 3; ++axis)
      for (int j = 0; j < n; ++j) source[axis][j] = coordinate(random);
    CoordinateBlock block(n), point(n), in_place = source;
    transform_pose(0, n, source, block, run);
    transform_points(0, n, source, point, run);
    transform_pose(0, n, in_place, in_place, run);
    for (int axis = 0; axis < 3; ++axis)
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(block[axis][j], point[axis][j]) << k << " " << axis << " " << j;
        ASSERT_EQ(block[axis][j], in_place[axis][j]) << k << " " << axis << " " << j;
      }
  }
}

TEST(TransformPose, CountZeroWritesNothing) {
  DockingRun run = one_pose_run(128, 1, 2, 3, 4, 5, 6);
  CoordinateBlock source = points({{1, 2, 3}});
  CoordinateBlock out = points({{9, 9, 9}});
  transform_pose(0, 0, source, out, run);
  transform_points(0, 0, source, out, run);
  EXPECT_EQ(out[0][0], 9);
  EXPECT_EQ(out[2][0], 9);
}

}  // namespace ruvo
