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

}  // namespace ruvo
