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

namespace {

// Segment M: the P atoms of residues 1-12 alternate between two leaflets, odd residues on
// z = 0.1x + 0.05y + 20, even ones on z = 0.1x + 0.05y - 18, each with a C atom beside it;
// segment S: four P atoms over one line in x, y; segment T: a patch 40 A wide and 36 thick,
// 5 x 5 heads a leaflet, the lower leaflet's grid staggered by 4 A, turned by 30 degrees
// about y, so that the plane through all its heads leans past them. Upper heads have odd
// residue numbers.
std::string leaflet_atoms() {
  std::string text;
  int serial = 0;
  char line[96];
  for (int residue = 1; residue <= 12; ++residue) {
    const double x = (residue * 7) % 23, y = (residue * 11) % 17;
    const double z = 0.1 * x + 0.05 * y + (residue % 2 == 1 ? 20 : -18);
    for (const char* name : {"P", "C"}) {
      std::snprintf(line, sizeof line, "ATOM  %5d  %-3s POP A%4d    %8.3f%8.3f%8.3f  1.00  0.00      M    %s\n",
                    ++serial, name, residue, x, y, name[0] == 'P' ? z : z - 2, name);
      text += line;
    }
  }
  for (int k = 0; k < 4; ++k) {
    std::snprintf(line, sizeof line, "ATOM  %5d  P   POP A%4d    %8.3f%8.3f%8.3f  1.00  0.00      S    P\n",
                  ++serial, 20 + k, 2.0 * k, 1.0 * k, k % 2 ? 15.0 : -15.0);
    text += line;
  }
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  int residue = 101;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (const double side : {18.0, -18.0}) {
        const double stagger = side < 0 ? 4 : 0, x = (i - 2) * 8.0 + stagger, y = (j - 2) * 8.0 + stagger;
        std::snprintf(line, sizeof line, "ATOM  %5d  P   POP A%4d    %8.3f%8.3f%8.3f  1.00  0.00      T    P\n",
                      ++serial, residue++, c * x + s * side, y, -s * x + c * side);
        text += line;
      }
  return text;
}

}  // namespace

// One pattern split by the plane through all its atoms: the side of larger z is the upper
// leaflet (-1), the other the lower (-2), each refused as -1 and -2 are when it is too small.
TEST(FitMembranePlanes, LeafletsOfOnePattern) {
  Molecule m;
  read_pdb(write_fixture("leaflets.pdb", leaflet_atoms()).c_str(), m);
  const struct {
    const char* pattern;
    int upper, lower;
    std::string stop;
  } cases[] = {
      {"/M/*/P", 6, 6, ""},
      {"/M/*/*", 12, 12, ""},  // the C atoms lie 2 below their P: still on its side
      {"/T/*/P", 25, 25, ""},  // split again by the leaflets' mean plane
      {"/M/@(1|2|3|4|5)/P", 3, 2, "Not enough atoms to define a plan\n"},
      // Without a dividing plane every atom counts as upper.
      {"/M/@(1|2)/P", 2, 0, "Not enough atoms to define a plan (2)\nNot enough atoms to define a plan (2)\n"},
      {"/M/*/X", 0, 0, "Not enough atoms to define a plan (0)\nNot enough atoms to define a plan (0)\n"},
      {"/S/*/P", 4, 0, "Error in matrix inverse - step 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    RunOptions options;
    options.leaflets = c.pattern;
    options.leaflets_given = 1;
    PlaneFit fit;
    ::testing::internal::CaptureStdout();
    std::string stop;
    try {
      fit_membrane_planes(options, m, fit);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exit_bad_command_line);
      EXPECT_EQ(e.stream, stdout);
      stop = e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string(c.pattern) + " (upper leaflet) => " + std::to_string(c.upper) + "\n" + c.pattern +
                  " (lower leaflet) => " + std::to_string(c.lower) + "\n");
    EXPECT_EQ(stop, c.stop);
    if (!c.stop.empty()) continue;
    // Every upper atom belongs to an odd residue, every lower one to an even residue.
    for (int ordinal : fit.plane1_selection.ordinals) EXPECT_EQ(m.residue_numbers[ordinal - 1] % 2, 1);
    for (int ordinal : fit.plane2_selection.ordinals) EXPECT_EQ(m.residue_numbers[ordinal - 1] % 2, 0);
    EXPECT_EQ(fit.two_planes, 1);
    if (std::string(c.pattern) == "/M/*/P") {
      const float upper[3] = {0.1f, 0.05f, 20}, lower[3] = {0.1f, 0.05f, -18};
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(fit.plane1[k], upper[k], 2e-4);
        EXPECT_NEAR(fit.plane2[k], lower[k], 2e-4);
      }
    }
  }
}

}  // namespace ruvo
