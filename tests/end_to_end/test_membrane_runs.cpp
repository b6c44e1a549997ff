// End to end: real membrane systems tilted by known rotations and levelled again by `ruvo -i`.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/selection.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

constexpr double degree = M_PI / 180;

// The plane z = a·x + b·y + c through the points, by least squares in double (Cramer's rule).
void least_squares_plane(const std::vector<std::array<double, 3>>& p, double& a, double& b) {
  double s[3][3] = {}, r[3] = {};
  for (const auto& q : p) {
    const double v[3] = {q[0], q[1], 1.0};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) s[i][j] += v[i] * v[j];
      r[i] += v[i] * q[2];
    }
  }
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double out[2];
  for (int k = 0; k < 2; ++k) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = j == k ? r[i] : s[i][j];
    out[k] = det(m) / det(s);
  }
  a = out[0];
  b = out[1];
}

// The unit upward normal of the plane through the selected atoms.
std::array<double, 3> plane_normal(const Molecule& m, const char* pattern) {
  Selection selection;
  ::testing::internal::CaptureStdout();
  select_atoms(pattern, selection, m);
  ::testing::internal::GetCapturedStdout();
  std::vector<std::array<double, 3>> points;
  for (int ordinal : selection.ordinals)
    points.push_back({m.coords[0][ordinal - 1], m.coords[1][ordinal - 1], m.coords[2][ordinal - 1]});
  double a, b;
  least_squares_plane(points, a, b);
  const double length = std::sqrt(a * a + b * b + 1);
  return {-a / length, -b / length, 1 / length};
}

double angle_to_z(const std::array<double, 3>& n) { return std::acos(std::fmin(1.0, n[2])) / degree; }

// d turned by angle about the horizontal axis (cos φ, sin φ, 0).
std::array<double, 3> turned(const std::array<double, 3>& d, double phi, double angle) {
  const double u[3] = {std::cos(phi), std::sin(phi), 0};
  const double c = std::cos(angle), s = std::sin(angle);
  const double dot = u[0] * d[0] + u[1] * d[1];
  const double cross[3] = {u[1] * d[2], -u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
  std::array<double, 3> out;
  for (int k = 0; k < 3; ++k) out[k] = d[k] * c + cross[k] * s + u[k] * dot * (1 - c);
  return out;
}

// Turns every atom about the centroid by angle about the horizontal axis (cos φ, sin φ, 0).
void tilt(Molecule& m, double phi, double angle) {
  double centroid[3] = {};
  for (int i = 0; i < m.atom_count; ++i)
    for (int k = 0; k < 3; ++k) centroid[k] += m.coords[k][i] / m.atom_count;
  for (int i = 0; i < m.atom_count; ++i) {
    std::array<double, 3> d;
    for (int k = 0; k < 3; ++k) d[k] = m.coords[k][i] - centroid[k];
    const std::array<double, 3> out = turned(d, phi, angle);
    for (int k = 0; k < 3; ++k) m.coords[k][i] = static_cast<float>(out[k] + centroid[k]);
  }
}

struct AlignmentRun {
  int status;
  Molecule aligned;
  std::string testpread, aligned_text, input_text;
};

// Writes the tilted molecule, runs ruvo -i on it in a folder of its own, reads the result.
AlignmentRun align(const Molecule& tilted, const std::string& name, const std::string& selections) {
  const fs::path work = fs::path(::testing::TempDir()) / ("membrane_" + name);
  fs::remove_all(work);
  fs::create_directories(work);
  write_pdb((work / "tilted.pdb").c_str(), tilted);
  const std::string command = "cd '" + work.string() + "' && '" RUVO_BINARY "' -i tilted.pdb -m aligned.pdb " +
                              selections + " > stdout";
  AlignmentRun run;
  run.status = std::system(command.c_str());
  if (run.status == 0) read_pdb((work / "aligned.pdb").c_str(), run.aligned);
  run.testpread = read_file((work / "testpread").string());
  run.aligned_text = read_file((work / "aligned.pdb").string());
  run.input_text = read_file((work / "tilted.pdb").string());
  return run;
}

// Every column but the coordinates (31-54) is the same, line by line.
void expect_only_coordinates_differ(const std::string& before, const std::string& after) {
  std::istringstream a(before), b(after);
  std::string la, lb;
  int lines = 0;
  while (std::getline(a, la)) {
    ASSERT_TRUE(std::getline(b, lb));
    ASSERT_EQ(la.size(), lb.size());
    if (la.size() > 54) {
      ASSERT_EQ(la.substr(0, 30), lb.substr(0, 30));
      ASSERT_EQ(la.substr(54), lb.substr(54));
    } else {
      ASSERT_EQ(la, lb);
    }
    ++lines;
  }
  EXPECT_FALSE(std::getline(b, lb));
  EXPECT_GT(lines, 1);
}

}  // namespace

// The membrane marker planes of an oriented protein are parallel: after the run each is level.
TEST(MembraneRuns, MarkerPlanesAreLevelAfterTiltsInEveryQuadrant) {
  Molecule original;
  read_pdb((fs::path(RUVO_TEST_DATA) / "opm-2nwl" / "pdb2nwl-opm.pdb").c_str(), original);
  // The marker atoms are the only ones without a segment id: O above the membrane, N below.
  const char* upper = "/!(?*)/*/O";
  const char* lower = "/!(?*)/*/N";
  ASSERT_LT(angle_to_z(plane_normal(original, upper)), 0.01);
  const struct {
    double phi, angle;
    std::string selections;
  } cases[] = {
      {30, 12, std::string("-1 '") + upper + "' -2 '" + lower + "'"},
      {120, 12, std::string("-1 '") + upper + "' -2 '" + lower + "'"},
      {210, 25, std::string("-1 '") + lower + "' -2 '" + upper + "'"},
      {300, 40, std::string("-1 '") + upper + "' -2 '" + lower + "'"},
      {0, 8, std::string("-1 '") + upper + "' -2 '" + lower + "'"},
      {90, 8, std::string("-1 '") + upper + "'"},
      {225, 30, std::string("-1 '") + lower + "'"},
      {315, 15, std::string("-1 '") + upper + "'"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.phi) + " " + std::to_string(c.angle) + " " + c.selections);
    Molecule tilted = original;
    tilt(tilted, c.phi * degree, c.angle * degree);
    ASSERT_NEAR(angle_to_z(plane_normal(tilted, upper)), c.angle, 0.05);
    AlignmentRun run = align(tilted, std::to_string(k++), c.selections);
    ASSERT_EQ(run.status, 0);
    EXPECT_LT(angle_to_z(plane_normal(run.aligned, upper)), 0.01);
    EXPECT_LT(angle_to_z(plane_normal(run.aligned, lower)), 0.01);
    // "testpread" is the structure as read; the output differs from it in coordinates only.
    EXPECT_EQ(run.testpread, run.input_text);
    expect_only_coordinates_differ(run.testpread, run.aligned_text);
    // Rotated about the centroid, never moved.
    double before[3] = {}, after[3] = {};
    for (int i = 0; i < tilted.atom_count; ++i)
      for (int axis = 0; axis < 3; ++axis) {
        before[axis] += tilted.coords[axis][i] / tilted.atom_count;
        after[axis] += run.aligned.coords[axis][i] / tilted.atom_count;
      }
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(after[axis], before[axis], 2e-3);
  }
}

// Real leaflets are not parallel, so no rotation levels both: the run levels them on average,
// turning the sum of their unit normals onto z, so that afterwards they lean by equal and
// opposite amounts. Checked against the same rotation worked out in double precision from an
// independent fit.
TEST(MembraneRuns, LipidBilayerLevelledOnAverage) {
  Molecule original;
  read_pdb((fs::path(RUVO_EXAMPLES) / "popc28_bilayer.pdb").c_str(), original);
  const char* upper = "/MEMB/@([1-9]|1[0-4])/P";
  const char* lower = "/MEMB/@(1[5-9]|2[0-8])/P";
  for (double phi : {0.0, 45.0, 135.0, 225.0, 315.0}) {
    SCOPED_TRACE(phi);
    Molecule tilted = original;
    if (phi != 0) tilt(tilted, phi * degree, 20 * degree);
    AlignmentRun run = align(tilted, "popc" + std::to_string(int(phi)),
                             std::string("-1 '") + upper + "' -2 '" + lower + "'");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.aligned.atom_count, tilted.atom_count);
    // The mean plane: its upward normal is the sum of the two unit normals.
    const auto n1 = plane_normal(tilted, upper), n2 = plane_normal(tilted, lower);
    const double n[3] = {n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]};
    const double a = -n[0] / n[2], b = -n[1] / n[2], r = std::hypot(a, b);
    const double axis[2] = {-b / r, a / r}, angle = std::asin(r / std::sqrt(a * a + b * b + 1));
    const double length = std::hypot(axis[0], axis[1]);
    const double phi_axis = std::atan2(axis[1] / length, axis[0] / length);
    Molecule expected = tilted;
    tilt(expected, phi_axis, angle);
    double worst = 0;
    for (int i = 0; i < tilted.atom_count; ++i)
      for (int k = 0; k < 3; ++k) worst = std::fmax(worst, std::fabs(double(run.aligned.coords[k][i]) - expected.coords[k][i]));
    EXPECT_LT(worst, 0.003);
    // Turned so, the two leaflet planes lean by equal and opposite amounts, and their mean
    // stands along z. (A plane fitted again to the turned atoms leans a little otherwise: a fit
    // of z against x and y is not the same fit in another frame.)
    const auto m1 = turned(n1, phi_axis, angle), m2 = turned(n2, phi_axis, angle);
    EXPECT_NEAR(angle_to_z(m1), angle_to_z(m2), 1e-9);
    const double sum[3] = {m1[0] + m2[0], m1[1] + m2[1], m1[2] + m2[2]};
    const double norm = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    const std::array<double, 3> mean = {sum[0] / norm, sum[1] / norm, sum[2] / norm};
    EXPECT_LT(angle_to_z(mean), 1e-9);
    expect_only_coordinates_differ(run.testpread, run.aligned_text);
  }
}

}  // namespace ruvo
