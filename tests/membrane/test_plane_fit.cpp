// fit_plane and fit_membrane_planes: exact planes, an independent least-squares fit, the stops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "membrane/plane_fit.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

// Least squares for z = a·x + b·y + c in double, by Cramer's rule on the normal equations.
void reference_fit(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z, double out[3]) {
  double s[9] = {}, r[3] = {};
  for (size_t i = 0; i < x.size(); ++i) {
    const double v[3] = {x[i], y[i], 1.0};
    for (int p = 0; p < 3; ++p) {
      for (int q = 0; q < 3; ++q) s[p * 3 + q] += v[p] * v[q];
      r[p] += v[p] * z[i];
    }
  }
  auto det = [](const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  };
  const double d = det(s);
  for (int k = 0; k < 3; ++k) {
    double m[9];
    for (int p = 0; p < 9; ++p) m[p] = s[p];
    for (int p = 0; p < 3; ++p) m[p * 3 + k] = r[p];
    out[k] = det(m) / d;
  }
}

FatalError fit_failure(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z) {
  float a, b, c;
  try {
    fit_plane(static_cast<int>(x.size()), x.data(), y.data(), z.data(), &a, &b, &c);
  } catch (const FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no stop";
  return FatalError(-1, "");
}

}  // namespace

TEST(FitPlane, ExactPlanesComeBack) {
  const struct {
    float a, b, c;
  } planes[] = {{0, 0, 0}, {0.1f, -0.2f, 5}, {-0.3f, 0.25f, -13.4f}, {1.5f, 2.0f, 100}, {0, 0.5f, 1}, {-0.05f, 0, -20}};
  std::mt19937 random(1);
  std::uniform_real_distribution<float> coordinate(-50, 50);
  for (const auto& p : planes) {
    std::vector<float> x, y, z;
    for (int i = 0; i < 200; ++i) {
      x.push_back(coordinate(random));
      y.push_back(coordinate(random));
      z.push_back(static_cast<float>(p.a * double(x.back()) + p.b * double(y.back()) + p.c));
    }
    float a, b, c;
    fit_plane(200, x.data(), y.data(), z.data(), &a, &b, &c);
    EXPECT_NEAR(a, p.a, 1e-4);
    EXPECT_NEAR(b, p.b, 1e-4);
    EXPECT_NEAR(c, p.c, 1e-3 * (1 + std::fabs(p.c)));
  }
}

TEST(FitPlane, ThreePointsGiveThePlaneThroughThem) {
  std::vector<float> x = {0, 4, 0}, y = {0, 0, 2}, z = {1, 3, 0};  // z = 0.5x − 0.5y + 1
  float a, b, c;
  fit_plane(3, x.data(), y.data(), z.data(), &a, &b, &c);
  EXPECT_NEAR(a, 0.5f, 1e-6);
  EXPECT_NEAR(b, -0.5f, 1e-6);
  EXPECT_NEAR(c, 1.0f, 1e-6);
}

TEST(FitPlane, AgreesWithAnIndependentLeastSquaresFit) {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> coordinate(-40, 40), noise(-2, 2), slope(-0.6f, 0.6f);
  for (int k = 0; k < 50; ++k) {
    const float pa = slope(random), pb = slope(random), pc = noise(random) * 10;
    std::vector<float> x, y, z;
    for (int i = 0; i < 300; ++i) {
      x.push_back(coordinate(random));
      y.push_back(coordinate(random));
      z.push_back(pa * x.back() + pb * y.back() + pc + noise(random));
    }
    double expected[3];
    reference_fit(x, y, z, expected);
    float a, b, c;
    fit_plane(300, x.data(), y.data(), z.data(), &a, &b, &c);
    EXPECT_NEAR(a, expected[0], 1e-4);
    EXPECT_NEAR(b, expected[1], 1e-4);
    EXPECT_NEAR(c, expected[2], 1e-2);
  }
}

TEST(FitPlane, PointsOnOneLineAreSingular) {
  for (const auto& points : {std::vector<std::vector<float>>{{0, 1, 2}, {0, 1, 2}, {5, -1, 7}},
                             std::vector<std::vector<float>>{{3, 3, 3, 3}, {0, 1, 2, 9}, {1, 2, 3, 4}}}) {
    FatalError e = fit_failure(points[0], points[1], points[2]);
    EXPECT_EQ(e.status, exit_bad_command_line);
    EXPECT_EQ(e.stream, stdout);
    EXPECT_STREQ(e.what(), "Error in matrix inverse - step 1\n");
  }
}

namespace {

// Five atoms of segment U on z = 0.1x + 10, two of segment L.
const char* const plane_atoms =
    "ATOM      1  P   POP A   1       0.000   0.000  10.000  1.00  0.00      U    P\n"
    "ATOM      2  P   POP A   2      10.000   0.000  11.000  1.00  0.00      U    P\n"
    "ATOM      3  P   POP A   3       0.000  10.000  10.000  1.00  0.00      U    P\n"
    "ATOM      4  P   POP A   4      10.000  10.000  11.000  1.00  0.00      U    P\n"
    "ATOM      5  P   POP A   5       5.000   5.000  10.500  1.00  0.00      U    P\n"
    "ATOM      6  P   POP A   6       0.000   0.000 -10.000  1.00  0.00      L    P\n"
    "ATOM      7  P   POP A   7      10.000   0.000 -10.000  1.00  0.00      L    P\n";

struct PlaneCase {
  const char* selection1;
  const char* selection2;  // nullptr: no second plane
  std::string output;      // the echo lines
  std::string stop;        // the stop's message, empty when the fit succeeds
};

}  // namespace

TEST(FitMembranePlanes, SelectionsEchoesAndStops) {
  Molecule m;
  read_pdb(write_fixture("planes.pdb", plane_atoms).c_str(), m);
  const PlaneCase cases[] = {
      {"/U/*/P", nullptr, "/U/*/P => 5\n/U/*/P => 5\n", ""},
      {"/U/*/P", "/U/[1-3]/P", "/U/*/P => 5\n/U/*/P => 5\n/U/[1-3]/P => 3\n", ""},
      {"/L/*/P", "/U/*/P", "/L/*/P => 2\n/L/*/P => 2\n/U/*/P => 5\n",
       "Not enough atoms to define a plan (2)\nNot enough atoms to define a plan (2)\n"},
      {"/U/*/P", "/L/*/P", "/U/*/P => 5\n/U/*/P => 5\n/L/*/P => 2\n", "Not enough atoms to define a plan\n"},
      {"", nullptr, " => 0\n => 0\n",
       "Not enough atoms to define a plan (0)\nNot enough atoms to define a plan (0)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    RunOptions options;
    options.selection1 = c.selection1;
    if (c.selection2 != nullptr) {
      options.selection2 = c.selection2;
      options.selection2_given = 1;
    }
    PlaneFit fit;
    fit.plane2[0] = 42;  // must stay untouched without a second plane
    ::testing::internal::CaptureStdout();
    std::string stop;
    try {
      fit_membrane_planes(options, m, fit);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exit_bad_command_line);
      EXPECT_EQ(e.stream, stdout);
      stop = e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(stop, c.stop);
    if (!c.stop.empty()) continue;
    EXPECT_NEAR(fit.plane1[0], 0.1f, 1e-6);
    EXPECT_NEAR(fit.plane1[1], 0.0f, 1e-6);
    EXPECT_NEAR(fit.plane1[2], 10.0f, 1e-5);
    EXPECT_EQ(fit.two_planes, c.selection2 != nullptr ? 1 : 0);
    if (c.selection2 == nullptr) {
      EXPECT_EQ(fit.plane2[0], 42);
      EXPECT_EQ(fit.plane2_selection.count, 0);
    } else {
      EXPECT_NEAR(fit.plane2[0], 0.1f, 1e-6);
    }
  }
}

}  // namespace ruvo
