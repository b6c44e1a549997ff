// The rotation onto the membrane frame: axis signs for every quadrant, level planes, the centroid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "membrane/alignment.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

PlaneFit planes(float a1, float b1, bool two = false, float a2 = 0, float b2 = 0) {
  PlaneFit fit;
  fit.plane1[0] = a1;
  fit.plane1[1] = b1;
  fit.plane1[2] = 3;
  if (two) {
    fit.plane2[0] = a2;
    fit.plane2[1] = b2;
    fit.plane2[2] = -3;
    fit.two_planes = 1;
  }
  return fit;
}

// The upward normal of z = a·x + b·y + c, turned by the rotation the planes give.
void turned_normal(const PlaneFit& fit, float a, float b, float out[3]) {
  const MembraneRotation r = membrane_rotation(fit);
  const float length = static_cast<float>(std::sqrt(double(a) * a + double(b) * b + 1));
  const float normal[3] = {-a / length, -b / length, 1 / length};
  rotate_about_axis(normal, out, r.angle, r.axis);
}

}  // namespace

TEST(RotateAboutAxis, RightHanded) {
  const float z_axis[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  float out[3];
  rotate_about_axis(x, out, static_cast<float>(M_PI / 2), z_axis);
  EXPECT_NEAR(out[0], 0, 1e-7);
  EXPECT_NEAR(out[1], 1, 1e-7);
  EXPECT_NEAR(out[2], 0, 1e-7);
}

TEST(MembraneRotation, EveryQuadrantIsLevelled) {
  const float slopes[] = {-0.7f, -0.2f, -0.01f, 0.0f, 0.01f, 0.3f, 1.2f};
  for (float a : slopes)
    for (float b : slopes) {
      if (a == 0 && b == 0) continue;
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
      for (const PlaneFit& fit : {planes(a, b), planes(a, b, true, a, b)}) {
        float n[3];
        turned_normal(fit, a, b, n);
        EXPECT_NEAR(n[0], 0, 2e-6);
        EXPECT_NEAR(n[1], 0, 2e-6);
        EXPECT_NEAR(n[2], 1, 2e-6);
        const MembraneRotation r = membrane_rotation(fit);
        EXPECT_EQ(r.axis[2], 0.0f);
        EXPECT_NEAR(std::hypot(r.axis[0], r.axis[1]), 1, 1e-6);
      }
    }
}

TEST(MembraneRotation, UnsignedAxisWhereTheSignsAlreadyAgree) {
  // One plane with a <= 0 <= b, or two identical planes with a >= 0 >= b: the axis is the
  // plain 1/sqrt(a²/b² + 1), 1/sqrt(b²/a² + 1), and one plane turns by its tilt.
  const float a = -0.3f, b = 0.4f;
  const float ux = static_cast<float>(1 / std::sqrt(double(a) * a / (double(b) * b) + 1));
  const float uy = static_cast<float>(1 / std::sqrt(double(b) * b / (double(a) * a) + 1));
  const float tilt = static_cast<float>(std::asin(-std::sqrt(0.09 + 0.16) / std::sqrt(0.09 + 1 + 0.16)));
  MembraneRotation one = membrane_rotation(planes(a, b));
  EXPECT_EQ(one.axis[0], ux);
  EXPECT_EQ(one.axis[1], uy);
  EXPECT_NEAR(one.angle, tilt, 1e-7);
  MembraneRotation two = membrane_rotation(planes(-a, -b, true, -a, -b));
  EXPECT_NEAR(two.axis[0], ux, 1e-7);
  EXPECT_NEAR(two.axis[1], uy, 1e-7);
  EXPECT_NEAR(two.angle, -tilt, 1e-7);
}

TEST(MembraneRotation, AxesOfPlanesTiltedAlongOneAxis) {
  const struct {
    float a, b;
    float ux, uy;
  } cases[] = {{0, 0.5f, 1, 0}, {0, -0.5f, -1, 0}, {0.5f, 0, 0, -1}, {-0.5f, 0, 0, 1}};
  for (const auto& c : cases) {
    const MembraneRotation r = membrane_rotation(planes(c.a, c.b));
    EXPECT_EQ(r.axis[0], c.ux) << c.a << " " << c.b;
    EXPECT_EQ(r.axis[1], c.uy) << c.a << " " << c.b;
  }
}

// Two leaflets are levelled on average: whatever the two planes, after the turn their upward
// normals lean by equal and opposite amounts, so their sum stands along z.
TEST(MembraneRotation, TwoLeafletsLevelledOnAverage) {
  const struct {
    const char* label;
    float a1, b1, a2, b2;
  } cases[] = {
      {"leaning the same way by different amounts", 0.10f, 0.05f, 0.30f, 0.12f},
      {"leaning opposite ways by different amounts", 0.20f, -0.05f, -0.05f, 0.02f},
      {"opposite along one axis", 0.0f, 0.3f, 0.0f, -0.1f},
      {"real leaflets, about 5 degrees apart", -0.031f, 0.052f, 0.044f, -0.018f},
      {"identical", 0.25f, -0.4f, 0.25f, -0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const PlaneFit fit = planes(c.a1, c.b1, true, c.a2, c.b2);
    float n1[3], n2[3];
    turned_normal(fit, c.a1, c.b1, n1);
    turned_normal(fit, c.a2, c.b2, n2);
    EXPECT_NEAR(n1[0] + n2[0], 0, 2e-6);
    EXPECT_NEAR(n1[1] + n2[1], 0, 2e-6);
    EXPECT_NEAR(n1[2], n2[2], 2e-6);
  }
  // Equal and opposite leans are level on average already: no turn at all.
  const MembraneRotation none = membrane_rotation(planes(0.2f, -0.1f, true, -0.2f, 0.1f));
  EXPECT_EQ(none.angle, 0.0f);
  EXPECT_EQ(none.axis[0], 0.0f);
  EXPECT_EQ(none.axis[1], 0.0f);
}

TEST(MembraneRotation, MeanOfIdenticalPlanesIsThePlane) {
  const float slopes[] = {-0.7f, -0.2f, -0.013f, 0.0f, 1e-6f, 0.3f, 1.2f, 7.5f};
  for (float a : slopes)
    for (float b : slopes) {
      const float plane[3] = {a, b, 1};
      const MeanPlane mean = mean_plane(plane, plane);
      EXPECT_EQ(mean.a, a) << a << " " << b;
      EXPECT_EQ(mean.b, b) << a << " " << b;
    }
}

TEST(MembraneRotation, LevelPlanesAreNotRotated) {
  for (const PlaneFit& fit : {planes(0, 0), planes(0, 0, true, 0, 0), planes(0.2f, -0.1f, true, -0.2f, 0.1f)}) {
    const MembraneRotation r = membrane_rotation(fit);
    EXPECT_EQ(r.angle, 0.0f);
    EXPECT_FALSE(std::signbit(r.angle));
    for (float u : r.axis) {
      EXPECT_EQ(u, 0.0f);
      EXPECT_FALSE(std::signbit(u));
    }
  }
  // One level plane among two: the other one's axis, and half its tilt.
  const MembraneRotation half = membrane_rotation(planes(0, 0, true, 0, 0.5f));
  EXPECT_EQ(half.axis[0], -1.0f);
  EXPECT_NEAR(half.angle, std::asin(0.5 / std::sqrt(1.25)) / 2, 1e-7);
}

TEST(AlignToMembrane, TurnsAboutTheCentroidAndPrintsTheAngle) {
  const char* const atoms =
      "ATOM      1  P   POP A   1       0.000   0.000  10.000  1.00  0.00      U    P\n"
      "ATOM      2  P   POP A   2      10.000   0.000  11.000  1.00  0.00      U    P\n"
      "ATOM      3  P   POP A   3       0.000  10.000  10.000  1.00  0.00      U    P\n"
      "ATOM      4  C   POP A   4       3.000  -2.000   1.000  1.00  0.00      U    C\n";
  Molecule m;
  read_pdb(write_fixture("align.pdb", atoms).c_str(), m);
  PlaneFit level = planes(0, 0);
  ::testing::internal::CaptureStdout();
  align_to_membrane(m, level);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Angle:   0.000; vector:    0.000,    0.000,    0.000\n");
  EXPECT_EQ(m.coords[0][1], 10.0f);

  PlaneFit tilted = planes(0.1f, 0);
  ::testing::internal::CaptureStdout();
  align_to_membrane(m, tilted);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Angle:  -0.100; vector:    0.000,   -1.000,    0.000\n");
  double centroid[3] = {};
  for (int i = 0; i < 4; ++i) {
    centroid[0] += m.xs[i] / 4.0;
    centroid[1] += m.ys[i] / 4.0;
    centroid[2] += m.zs[i] / 4.0;
    EXPECT_EQ(m.xs[i], m.coords[0][i]);
    EXPECT_EQ(m.zs[i], m.coords[2][i]);
  }
  EXPECT_NEAR(centroid[0], 13.0 / 4, 1e-5);
  EXPECT_NEAR(centroid[1], 8.0 / 4, 1e-5);
  EXPECT_NEAR(centroid[2], 32.0 / 4, 1e-5);
  // Atoms 1 and 2 lay on the plane z = 0.1x + 10: they end at one height.
  EXPECT_NEAR(m.zs[0], m.zs[1], 1e-5);
}


namespace {

// p turned by angle about the unit axis through centre, in double (Rodrigues' formula).
void turn_point(const double p[3], const double centre[3], const float axis[3], double angle, double out[3]) {
  const double u[3] = {axis[0], axis[1], axis[2]};
  const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  const double dot = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
  const double cross[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
  const double c = std::cos(angle), s = std::sin(angle);
  for (int k = 0; k < 3; ++k) out[k] = centre[k] + d[k] * c + cross[k] * s + u[k] * dot * (1 - c);
}

// The height at the centre's x, y of the plane z = a·x + b·y + c once turned: three of its
// points turned, and the plane through them cut there.
double turned_height_by_points(const float plane[3], const MembraneRotation& r, const double centre[3]) {
  double q[3][3];
  const double xy[3][2] = {{0, 0}, {40, 0}, {0, 40}};
  for (int k = 0; k < 3; ++k) {
    const double p[3] = {xy[k][0], xy[k][1], plane[0] * xy[k][0] + plane[1] * xy[k][1] + plane[2]};
    turn_point(p, centre, r.axis, r.angle, q[k]);
  }
  const double e1[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
  const double e2[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  return q[0][2] - (n[0] * (centre[0] - q[0][0]) + n[1] * (centre[1] - q[0][1])) / n[2];
}

}  // namespace

// The move that brings the midplane to z = 0: minus the mean height of the two turned planes
// (or the one) at the centroid's x, y, against the planes turned point by point.
TEST(MidplaneShift, MeanHeightOfTheTurnedPlanesAtTheCentroid) {
  const struct {
    float plane1[3];
    float plane2[3];  // a = b = c = 0 with one plane (two_planes 0)
    bool two;
    double centroid[3];
    double shift;  // the exact shift where it is plain; NAN where only the turned points tell
  } cases[] = {
      {{0, 0, 25}, {0, 0, 5}, true, {3, -4, 12}, -15},
      {{0, 0, 13.4f}, {0, 0, -13.4f}, true, {0, 0, 0}, 0},
      {{0, 0, -7}, {}, false, {10, 10, 0}, 7},
      {{0.2f, -0.1f, 30}, {}, false, {12, -5, 20}, NAN},
      {{0.2f, -0.1f, 30}, {0.2f, -0.1f, 2}, true, {12, -5, 20}, NAN},
      {{0.15f, 0.05f, 40}, {-0.05f, 0.12f, 3}, true, {-20, 35, 15}, NAN},
      {{-0.6f, 0.3f, 10}, {-0.5f, 0.35f, -25}, true, {50, 50, -5}, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.plane1[0]) + " " + std::to_string(c.plane2[0]) + " " + std::to_string(c.centroid[0]));
    PlaneFit fit;
    for (int k = 0; k < 3; ++k) {
      fit.plane1[k] = c.plane1[k];
      fit.plane2[k] = c.plane2[k];
    }
    fit.two_planes = c.two ? 1 : 0;
    const MembraneRotation r = membrane_rotation(fit);
    const float centroid[3] = {float(c.centroid[0]), float(c.centroid[1]), float(c.centroid[2])};
    const float shift = midplane_shift(fit, r, centroid);
    double expected = -turned_height_by_points(fit.plane1, r, c.centroid);
    if (c.two) expected = (expected - turned_height_by_points(fit.plane2, r, c.centroid)) / 2;
    EXPECT_NEAR(shift, expected, 2e-4);
    if (!std::isnan(c.shift)) {
      EXPECT_EQ(shift, float(c.shift));
    }
    EXPECT_FALSE(std::signbit(shift) && shift == 0);
  }
}

}  // namespace ruvo
