// The pose transform: rotation convention, shift wrap, the five-line layouts, and block and point
// forms agreeing; then the geometric criterion's two measures of a pose, its vertical offset and
// its tilt, in every layout.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "docking/pose.hpp"
#include "docking_runs.hpp"

namespace ruvo {

namespace {

// One pose on a grid of 1.2 A steps, the centres off the origin.
DockingRun one_pose_run(int grid_size, float a1, float a2, float a3, int sx, int sy, int sz) {
  // The third argument is the receptor centre's z, so 0.875 completes the centre set below. Header
  // angles are left at zero, and the caller may change them or the layout afterwards, since the
  // pose is stored as raw angles and shifts.
  DockingRun run = docking_run(grid_size, 1.2f, 0.875f);
  run.receptor_center[0] = 10.5f;
  run.receptor_center[1] = -3.25f;
  run.ligand_center[0] = 1.5f;
  run.ligand_center[1] = 2.0f;
  run.ligand_center[2] = -4.0f;
  add_pose(run, a1, a2, a3, sx, sy, sz);
  return run;
}

// The list is written point by point but the block is indexed axis first, so p[axis] of the j-th
// point goes to block[axis][j].
CoordinateBlock points(std::initializer_list<std::array<float, 3>> list) {
  CoordinateBlock block(static_cast<int>(list.size()));
  int j = 0;
  for (const auto& p : list) {
    for (int axis = 0; axis < 3; ++axis) block[axis][j] = p[axis];
    ++j;
  }
  return block;
}

// The reference rotations are built in double, apart from the float euler_matrix they are compared
// with. A positive phi turns x towards y. The size copied is taken from the local r, because m is
// a pointer here and sizeof m would be the size of a pointer.
void rz(double m[3][3], double phi) {
  double r[3][3] = {{std::cos(phi), -std::sin(phi), 0}, {std::sin(phi), std::cos(phi), 0}, {0, 0, 1}};
  std::memcpy(m, r, sizeof r);
}
void rx(double m[3][3], double theta) {
  double r[3][3] = {{1, 0, 0}, {0, std::cos(theta), -std::sin(theta)}, {0, std::sin(theta), std::cos(theta)}};
  std::memcpy(m, r, sizeof r);
}
// The output must be a different array from both inputs: each element is zeroed and summed while
// the inputs are still being read.
void multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    }
}

// R(a, b, c) = Rz(a)·Rx(b)·Rz(c) from the two elementary rotations.
void rzxz(double a, double b, double c, double r[3][3]) {
  // On a column vector the rightmost factor acts first, so a point is turned by c about z, then by
  // b about x, then by a about z.
  double za[3][3], xb[3][3], zc[3][3], t[3][3];
  rz(za, a);
  rx(xb, b);
  rz(zc, c);
  multiply(za, xb, t);
  multiply(t, zc, r);
}
void transpose(const double a[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[j][i];
}
// The vector must not be its own output, since out[0] is written before v[0] is read again for
// out[1].
void times(const double m[3][3], const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

// The pose of one point written out step by step, as the two layouts define it.
void five_line_pose(const DockingRun& run, const double p[3], double out[3]) {
  // Works on pose 0 alone. G comes from the kept structure's header angles, M from the other
  // header angles and P from the pose's angles; a transpose serves as the inverse of a rotation.
  double g[3][3], gt[3][3], m[3][3], mt[3][3], pr[3][3], prt[3][3];
  rzxz(run.kept_initial_angles[0], run.kept_initial_angles[1], run.kept_initial_angles[2], g);
  rzxz(run.initial_angles[0], run.initial_angles[1], run.initial_angles[2], m);
  rzxz(run.angle1[0], run.angle2[0], run.angle3[0], pr);
  transpose(g, gt);
  transpose(m, mt);
  transpose(pr, prt);
  // The wrap comes before the scaling: on a grid of 144 steps of 1.2 A, a shift of 143 becomes -1
  // and moves by -1.2 A, not by 171.6 A.
  const double t[3] = {double(wrapped_shift(run.shift_x[0], run.grid_size)) * run.spacing,
                       double(wrapped_shift(run.shift_y[0], run.grid_size)) * run.spacing,
                       double(wrapped_shift(run.shift_z[0], run.grid_size)) * run.spacing};
  double u[3], v[3], w[3];
  if (run.layout == layout_receptor_rotated) {  // Gᵀ·(P·M·(p − c_lig) − t + c_rec)
    for (int i = 0; i < 3; ++i) u[i] = p[i] - run.ligand_center[i];
    times(m, u, v);
    times(pr, v, w);
    for (int i = 0; i < 3; ++i) w[i] = w[i] - t[i] + run.receptor_center[i];
    times(gt, w, out);
  } else {  // Mᵀ·Pᵀ·(G·p − c_lig + t) + c_rec
    // This is the inverse of the motion in the other branch with the two centres exchanged. That
    // is why the rotations are transposed and applied in reverse order, and why t is added before
    // they act instead of being subtracted after them.
    times(g, p, u);
    for (int i = 0; i < 3; ++i) u[i] = u[i] - run.ligand_center[i] + t[i];
    times(prt, u, v);
    times(mt, v, w);
    for (int i = 0; i < 3; ++i) out[i] = w[i] + run.receptor_center[i];
  }
}

}  // namespace

TEST(EulerMatrix, IsRzRxRzAboutFixedAxes) {
  // The fixed seed makes a failure repeatable. The angles run slightly past pi on both sides, so
  // both ends of a full turn are covered.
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
  // The point comes first, then the three outputs, then the angles. The float nearest pi/2 is
  // about 4.4e-8 too large, so x comes out near -4.4e-8 instead of 0, within the tolerance.
  rotate_euler(1, 0, 0, x, y, z, float(M_PI / 2), 0, 0);
  EXPECT_NEAR(x, 0, 1e-7);
  EXPECT_NEAR(y, 1, 1e-7);
}

TEST(WrappedShift, OneWrapIntoTheUpperHalf) {
  // The upper half starts at the integer half of the grid: 91 / 2 is 45, so 45 becomes 45 - 91 =
  // -46 while 44 stays. The grid size is taken off at most once and never added, so 200 on a grid
  // of 128 gives 72, still in the upper half, and -3 is left alone.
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
      // Equality is exact, so the expected value repeats the two roundings: the difference from
      // the ligand centre is rounded to float, then the receptor centre is added in double and the
      // sum rounded again. Rounding once at the end could differ in the last bit.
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
    // The point is the ligand centre itself, so it sits at zero when the shift is applied. A shift
    // of 64 on 128 wraps to -64, and subtracting -64 · 1.2 moves x and z by +76.8. The unshifted y
    // shows that the axes do not mix.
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
  // The first two header angles stay zero, so the initial rotation may be skipped only when all
  // three are zero. The point lies 1 A along x from the ligand centre and must land at (cos 0.5,
  // sin 0.5) from the receptor centre.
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

TEST(TransformPose, FiveLineLayoutsFollowTheirFormulas) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(-80, 80);
  for (DockingLayout layout : {layout_receptor_rotated, layout_rotated_switched}) {
    SCOPED_TRACE(layout);
    for (int k = 0; k < 300; ++k) {
      // A new header and pose are drawn each time, so G, M, P, both centres and the shifts all
      // differ from zero in general. A wrong order or a missing transpose would then show in the
      // coordinates.
      const DockingRun run = random_five_line_run(random, layout);
      const int n = 4;
      CoordinateBlock source(n), moved(n);
      for (int axis = 0; axis < 3; ++axis)
        for (int j = 0; j < n; ++j) source[axis][j] = coordinate(random);
      transform_pose(0, n, source, moved, run);
      for (int j = 0; j < n; ++j) {
        const double p[3] = {source[0][j], source[1][j], source[2][j]};
        double expected[3];
        // The tolerance grows with the coordinate: at 100 A it is 1.2e-5, and below 1 A it stays
        // at 1.2e-7. A float intermediate rounded at a larger magnitude than the result could
        // exceed it.
        five_line_pose(run, p, expected);
        // Computed in double and rounded once: within one float step of the exact pose.
        for (int axis = 0; axis < 3; ++axis)
          ASSERT_NEAR(moved[axis][j], expected[axis], 1.2e-7 * std::fmax(1.0, std::fabs(expected[axis])))
              << k << " " << axis;
      }
    }
  }
}

TEST(TransformPose, FiveLineLayoutsWithoutRotationsOnlyMoveTheCentre) {
  // With every angle zero both layouts reduce to p − c_lig ∓ t + c_rec: the switched layout
  // moves the user's ligand the other way, since the docking program moved the receptor.
  for (DockingLayout layout : {layout_receptor_rotated, layout_rotated_switched}) {
    DockingRun run = one_pose_run(128, 0, 0, 0, 2, -3, 127);
    run.layout = layout;
    CoordinateBlock source = points({{1, 2, 3}}), out(1);
    transform_pose(0, 1, source, out, run);
    // The shifts 2, -3 and 127 wrap to 2, -3 and -1, so t is (2.4, -3.6, -1.2). It is subtracted
    // in the receptor-rotated layout and added in the switched one.
    const double sign = layout == layout_receptor_rotated ? -1 : 1;
    const double t[3] = {2 * 1.2, -3 * 1.2, -1 * 1.2};
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(out[axis][0], source[axis][0] - run.ligand_center[axis] + sign * t[axis] + run.receptor_center[axis],
                  1e-5)
          << layout << " " << axis;
  }
}

TEST(TransformPose, BlockAndPointFormsGiveIdenticalFloats) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), coordinate(-80, 80);
  std::uniform_int_distribution<int> shift(0, 127);
  const int n = 500;
  for (int k = 0; k < 300; ++k) {
    DockingRun run = one_pose_run(128, angle(random), angle(random), angle(random), shift(random), shift(random),
                                  shift(random));
    // Odd runs get header angles and two runs in three get a five-line layout. As 2 and 3 share no
    // factor, the 300 runs hold 50 of each combination, including the four-line layout both with
    // and without an initial rotation.
    if (k % 2 == 1)
      for (float& a : run.initial_angles) a = angle(random);
    // Every third run in each five-line layout.
    if (k % 3 != 0) {
      run.layout = k % 3 == 1 ? layout_receptor_rotated : layout_rotated_switched;
      for (float& a : run.kept_initial_angles) a = angle(random);
    }
    CoordinateBlock source(n);
    for (int axis = 0; axis < 3; ++axis)
      for (int j = 0; j < n; ++j) source[axis][j] = coordinate(random);
    CoordinateBlock block(n), point(n), in_place = source;
    transform_pose(0, n, source, block, run);
    transform_points(0, n, source, point, run);
    // Source and output are the same block here, so all three coordinates of a point must be read
    // before the first is overwritten. Equality with the separate-output result is exact, not
    // within a tolerance.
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
  // The output is filled with 9 beforehand, and the pose has nonzero angles and shifts, so a point
  // written despite the zero count would replace those values.
  CoordinateBlock out = points({{9, 9, 9}});
  transform_pose(0, 0, source, out, run);
  transform_points(0, 0, source, out, run);
  EXPECT_EQ(out[0][0], 9);
  EXPECT_EQ(out[2][0], 9);
}

TEST(PoseZOffset, WrappedShiftTimesSpacingThroughTheReceptorZ) {
  const struct {
    int shift;
    float expected;
  } cases[] = {{64, 76.8f}, {63, 75.6f}, {0, 0.0f}, {4, 4.8f}, {124, 4.8f}, {127, 1.2f}, {-3, 3.6f}};
  for (float receptor_z : {0.0f, 0.882f, -250.5f}) {
    DockingRun run = docking_run(128, 1.2f, receptor_z);
    // All the shifts go into one run, so pose i must read its own shift_z. The offset is unsigned:
    // 4 and 124, which wraps to -4, both give 4.8.
    for (const auto& c : cases) add_pose(run, 0, 0, 0, 0, 0, c.shift);
    for (int i = 0; i < run.pose_count; ++i) {
      // Exact through float: |(float)(z − s·spacing) − z|.
      const float s = wrapped_shift(run.shift_z[i], 128);
      // The spacing is the float 1.2f widened to double, as the run stores it; the double 1.2
      // could break the exact comparison. The receptor's z matters through rounding: near -250.5
      // adjacent floats are about 1.5e-5 apart, hence the looser check against the listed value.
      const float v = static_cast<float>(double(receptor_z) + double(-s) * 1.2f);
      EXPECT_EQ(pose_z_offset(run, i), static_cast<float>(std::fabs(double(v) - receptor_z)));
      EXPECT_NEAR(pose_z_offset(run, i), cases[i].expected, 1e-4) << cases[i].shift;
    }
  }
}

TEST(PoseZTilt, AngleOfTheLigandZAxisInThePose) {
  DockingRun run = docking_run(128, 1.2f, 0);
  add_pose(run, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(pose_z_tilt(run, 0), 0.0f);
  // Against the z-z element of P·M computed from the rotation matrices.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
  for (int k = 0; k < 2000; ++k) {
    DockingRun r = docking_run(128, 1.2f, 0);
    for (float& a : r.initial_angles) a = angle(random);
    add_pose(r, angle(random), angle(random), angle(random), 0, 0, 0);
    const EulerMatrix p = euler_matrix(r.angle1[0], r.angle2[0], r.angle3[0]);
    const EulerMatrix m = euler_matrix(r.initial_angles[0], r.initial_angles[1], r.initial_angles[2]);
    // Row 2 of P times column 2 of M gives the cosine of the tilt. The clamp is needed because
    // products of float entries can pass 1 slightly. The tolerance is wide because acos is steep
    // there: an error of 1e-7 in a cosine near 1 moves the angle by about 4.5e-4.
    double zz = 0;
    for (int j = 0; j < 3; ++j) zz += double(p.r[2][j]) * m.r[j][2];
    ASSERT_NEAR(pose_z_tilt(r, 0), std::acos(std::fmax(-1.0, std::fmin(1.0, zz))), 2e-3);
  }
}

TEST(PoseZTilt, RoundingAboveOneIsNotANumber) {
  // cos(a2 − i1) with a2 = i1 lands one ulp above 1 in this order of operations.
  DockingRun run = docking_run(128, 1.2f, 0);
  // With the third pose angle at pi and the first header angle 0, the z-z element reduces to sin
  // a2 · sin i1 + cos a2 · cos i1, which is exactly 1 on paper. The four-line layout does not
  // clamp it, so acos receives a value above 1 and returns NaN.
  run.initial_angles[1] = 0.0822278559f;
  add_pose(run, 0, 0.0822278559f, 3.14159274f, 0, 0, 0);
  EXPECT_TRUE(std::isnan(pose_z_tilt(run, 0)));
}

namespace {

// a·b, with either side transposed, from the float matrices.
void product(const EulerMatrix& a, bool ta, const EulerMatrix& b, bool tb, double out[3][3]) {
  // A transposed side is read with its two indices swapped, so no copy is made. The sums are in
  // double although the entries are floats.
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
      // Row 2 of Gᵀ is column 2 of G, so zz pairs g.r[j][2] with column 2 of P·M. One formula
      // serves both layouts because transposing a matrix leaves its diagonal unchanged.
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
    DockingRun r = docking_run(128, 1.2f, 0);
    r.layout = layout_receptor_rotated;
    for (int i = 0; i < 3; ++i) r.kept_initial_angles[i] = r.initial_angles[i] = angle(random);
    add_pose(r, 0, 0, 0, 0, 0, 0);
    // Counts the poses whose composed element really exceeds 1. The check after the loop needs at
    // least one, since otherwise the test could pass without meeting the case it is for.
    above_one += pose_motion(r, 0).rotation[2][2] > 1;
    // A NaN fails this too, as comparisons with NaN are false. The bound also demands double
    // precision: an element one float step below 1 would already give a tilt of about 3.5e-4.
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
      // The kept structure is the receptor in the receptor-rotated layout and the ligand in the
      // switched one. Its header centre is turned back by Gᵀ below to reach the frame of its input
      // file; the other centre is used as it stands.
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
      // The measure compares the vertical distance between the two centres before the pose with
      // that after it. It is therefore zero when the ligand changes sides but ends equally far
      // from the receptor in z.
      const double expected = std::fabs(std::fabs(receptor_z - ligand[2][0]) - std::fabs(receptor_z - moved[2][0]));
      const double z_off = pose_z_off(r, 0);
      ASSERT_NEAR(z_off, expected, 1e-4) << layout << " " << k;
      // The result must survive a round trip through float unchanged, so it has to be rounded to
      // float before it is returned.
      ASSERT_EQ(z_off, double(static_cast<float>(z_off)));
    }
  }
}

}  // namespace ruvo
