// End to end: real membrane systems tilted by known rotations and levelled again by `ruvo -i`.
#include <gtest/gtest.h>

#include <algorithm>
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
  std::string testpread, aligned_text, input_text, out;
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
  run.out = read_file((work / "stdout").string());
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

namespace {

// The selected atoms' positions.
std::vector<std::array<double, 3>> selected_points(const Molecule& m, const char* pattern) {
  Selection selection;
  match_atoms(pattern, selection, m);
  std::vector<std::array<double, 3>> points;
  for (int ordinal : selection.ordinals)
    points.push_back({m.coords[0][ordinal - 1], m.coords[1][ordinal - 1], m.coords[2][ordinal - 1]});
  return points;
}

double mean_height(const std::vector<std::array<double, 3>>& points) {
  double sum = 0;
  for (const auto& p : points) sum += p[2];
  return sum / double(points.size());
}

std::array<double, 3> centroid_of(const Molecule& m) {
  std::array<double, 3> c = {};
  for (int i = 0; i < m.atom_count; ++i)
    for (int k = 0; k < 3; ++k) c[k] += m.coords[k][i] / m.atom_count;
  return c;
}

// The height at x, y of the plane fitted through the points in double.
double plane_height(const std::vector<std::array<double, 3>>& points, double x, double y) {
  double a, b, mx = 0, my = 0, mz = 0;
  least_squares_plane(points, a, b);
  for (const auto& p : points) {
    mx += p[0] / double(points.size());
    my += p[1] / double(points.size());
    mz += p[2] / double(points.size());
  }
  return mz + a * (x - mx) + b * (y - my);  // a least-squares plane passes through the mean point
}

// The unit normal of the two leaflets on average: the sum of their planes' unit normals.
std::array<double, 3> mean_normal(const std::vector<std::array<double, 3>>& upper,
                                  const std::vector<std::array<double, 3>>& lower) {
  std::array<double, 3> n = {};
  for (const auto* points : {&upper, &lower}) {
    double a, b;
    least_squares_plane(*points, a, b);
    const double length = std::sqrt(a * a + b * b + 1);
    n[0] += -a / length;
    n[1] += -b / length;
    n[2] += 1 / length;
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= length;
  return n;
}

// Moves every atom by (dx, dy, dz).
void raise(Molecule& m, double dx, double dy, double dz) {
  for (int i = 0; i < m.atom_count; ++i) {
    m.coords[0][i] = static_cast<float>(m.coords[0][i] + dx);
    m.coords[1][i] = static_cast<float>(m.coords[1][i] + dy);
    m.coords[2][i] = static_cast<float>(m.coords[2][i] + dz);
  }
}

// The number the run printed after "Shift:".
double printed_shift(const std::string& out) {
  const size_t at = out.find("Shift: ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no shift line in " << out;
    return NAN;
  }
  return std::atof(out.c_str() + at + 7);
}

// The same run without --center: the same turn, and so the same x and y of every atom, with
// every z lower or higher by the printed shift alone.
void expect_only_shifted(const AlignmentRun& centred, const AlignmentRun& level) {
  ASSERT_EQ(centred.aligned.atom_count, level.aligned.atom_count);
  const double shift = printed_shift(centred.out);
  double worst = 0;
  for (int i = 0; i < level.aligned.atom_count; ++i) {
    ASSERT_EQ(centred.aligned.coords[0][i], level.aligned.coords[0][i]);
    ASSERT_EQ(centred.aligned.coords[1][i], level.aligned.coords[1][i]);
    worst = std::fmax(worst, std::fabs(centred.aligned.coords[2][i] - level.aligned.coords[2][i] - shift));
  }
  EXPECT_LE(worst, 0.0011);  // the shift's printed rounding and the written coordinates'
  const std::string angle_line = level.out.substr(level.out.find("Angle:"));
  EXPECT_EQ(centred.out.substr(centred.out.find("Angle:")),
            angle_line + centred.out.substr(centred.out.find("Shift:")));
}

}  // namespace

// OPM's convention: an oriented protein's marker planes at ±13.423, the bilayer centre at 0.
// Tilted by a known turn and raised, -i --center gives that frame back, by two planes, by one
// plane through both marker layers (the midplane) and by the markers split into leaflets.
TEST(MembraneRuns, MarkerPlanesCentredAfterATiltAndARaise) {
  Molecule original;
  read_pdb((fs::path(RUVO_TEST_DATA) / "opm-2nwl" / "pdb2nwl-opm.pdb").c_str(), original);
  const char* upper = "/!(?*)/*/O";
  const char* lower = "/!(?*)/*/N";
  const std::string two = std::string("-1 '") + upper + "' -2 '" + lower + "'";
  const struct {
    double phi, angle, dx, dy, dz;
    std::string selections;
    std::string echo;  // the selections' lines, when they are checked
  } cases[] = {
      {30, 12, 0, 0, 40, two, ""},
      {250, 20, 15, -30, -22.5, two, ""},
      {0, 0, 0, 0, 17, two, ""},
      // One plane through both marker layers is the midplane of a level membrane only: tilted,
      // the fit of z against x and y leans towards the layers' sideways offset.
      {0, 0, -5, 5, 60, "-1 '/!(?*)/*/[NO]'", ""},
      {300, 25, 0, 0, -35, "--leaflets '/!(?*)/*/*'",
       "/!(?*)/*/* (upper leaflet) => 2001\n/!(?*)/*/* (lower leaflet) => 2001\n"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.phi) + " " + std::to_string(c.angle) + " " + c.selections);
    Molecule tilted = original;
    if (c.angle != 0) tilt(tilted, c.phi * degree, c.angle * degree);
    raise(tilted, c.dx, c.dy, c.dz);
    const std::string name = "centre" + std::to_string(k++);
    const AlignmentRun run = align(tilted, name, c.selections + " --center");
    ASSERT_EQ(run.status, 0) << run.out;
    if (!c.echo.empty()) {
      EXPECT_EQ(run.out.substr(0, run.out.find("Angle:")), c.echo);
    }
    EXPECT_LT(angle_to_z(plane_normal(run.aligned, upper)), 0.01) << run.out;
    EXPECT_LT(angle_to_z(plane_normal(run.aligned, lower)), 0.01);
    EXPECT_NEAR(mean_height(selected_points(run.aligned, upper)), 13.4233, 0.01);
    EXPECT_NEAR(mean_height(selected_points(run.aligned, lower)), -13.4233, 0.01);
    // Moved along z by the shift it printed.
    const auto before = centroid_of(tilted), after = centroid_of(run.aligned);
    EXPECT_NEAR(after[0], before[0], 2e-3);
    EXPECT_NEAR(after[1], before[1], 2e-3);
    EXPECT_NEAR(after[2] - before[2], printed_shift(run.out), 2e-3);
    EXPECT_EQ(run.testpread, run.input_text);
    expect_only_coordinates_differ(run.testpread, run.aligned_text);
    expect_only_shifted(run, align(tilted, name + "_level", c.selections));
  }
}

// The all-atom bilayers, as built and tilted, raised: levelled and centred by their phosphorus
// atoms in two selections by residue range, and the same file from the same phosphates given
// as one pattern split into leaflets. (Tilted, these small patches are split wrongly by the
// plane through all their phosphates alone: it leans towards the leaflets' sideways offset, 46
// degrees for the POPC patch tilted by 20. The split made again by the leaflets' mean plane
// is right.)
TEST(MembraneRuns, CharmmBilayersCentredOnTheirPhosphates) {
  const struct {
    fs::path file;
    const char* upper;
    const char* lower;
    int per_leaflet;
    double symmetry;  // how far the phosphates' mean heights may lie from mirror images
  } bilayers[] = {
      // The 28-lipid patch: its leaflets lean 2.4 degrees against each other and the lower
      // leaflet's phosphates centre 1.3 A from the structure's centroid, so that the planes,
      // level on average, meet the centroid at mirror heights while the phosphates' mean
      // heights differ by 0.06 A.
      {fs::path(RUVO_EXAMPLES) / "popc28_bilayer.pdb", "/MEMB/@([1-9]|1[0-4])/P", "/MEMB/@(1[5-9]|2[0-8])/P", 14,
       0.07},
      {fs::path(RUVO_TEST_DATA) / "charmmgui-bilayers" / "pope56_step5_input.pdb", "/MEMB/@([1-9]|1[0-9]|2[0-8])/P",
       "/MEMB/@(29|[3-4][0-9]|5[0-6])/P", 28, 0.05},
  };
  int k = 0;
  for (const auto& bilayer : bilayers) {
    Molecule original;
    read_pdb(bilayer.file.c_str(), original);
    for (const double phi : {-1.0, 60.0, 200.0}) {
      SCOPED_TRACE(bilayer.file.filename().string() + " " + std::to_string(phi));
      Molecule tilted = original;
      if (phi >= 0) tilt(tilted, phi * degree, 20 * degree);
      raise(tilted, 5, -8, 25);
      const std::string name = "bilayer" + std::to_string(k++);
      const std::string given = std::string("-1 '") + bilayer.upper + "' -2 '" + bilayer.lower + "'";
      const AlignmentRun run = align(tilted, name, given + " --center");
      ASSERT_EQ(run.status, 0) << run.out;
      const auto up = selected_points(run.aligned, bilayer.upper), down = selected_points(run.aligned, bilayer.lower);
      // Level on average (fitted again after a turn of 20 degrees, z against x and y, the
      // planes lean up to 0.17 degrees from the turn that levelled the planes fitted before it).
      EXPECT_LT(angle_to_z(mean_normal(up, down)), phi < 0 ? 0.01 : 0.25);
      const auto centre = centroid_of(run.aligned);
      EXPECT_NEAR(plane_height(up, centre[0], centre[1]), -plane_height(down, centre[0], centre[1]), 0.01);
      EXPECT_NEAR(mean_height(up), -mean_height(down), bilayer.symmetry);
      EXPECT_GT(mean_height(up), 15);
      expect_only_shifted(run, align(tilted, name + "_level", given));
      const AlignmentRun split = align(tilted, name + "_split", "--leaflets '/MEMB/*/P' --center");
      ASSERT_EQ(split.status, 0) << split.out;
      const std::string count = std::to_string(bilayer.per_leaflet);
      EXPECT_EQ(split.out.substr(0, split.out.find("Angle:")),
                "/MEMB/*/P (upper leaflet) => " + count + "\n/MEMB/*/P (lower leaflet) => " + count + "\n");
      EXPECT_TRUE(split.aligned_text == run.aligned_text);
      EXPECT_EQ(split.out.substr(split.out.find("Angle:")), run.out.substr(run.out.find("Angle:")));
    }
  }
}

// The coarse-grained 2HDI system, whose leaflets interleave in residue numbers: split by
// height into its 222 upper and 236 lower phosphate beads, levelled, and with --center centred.
TEST(MembraneRuns, CoarseGrainedLeafletsSplitByHeight) {
  Molecule original;
  read_pdb((fs::path(RUVO_TEST_DATA) / "membrane-2hdi" / "2hdi-coarsegrain.pdb").c_str(), original);
  // The two leaflets as read: at z = 98 and 59, nothing between 70 and 85.
  std::vector<int> upper_ordinals;
  for (const auto& p : selected_points(original, "/*/*/PO4")) ASSERT_TRUE(p[2] < 70 || p[2] > 85);
  {
    Selection beads;
    match_atoms("/*/*/PO4", beads, original);
    for (int ordinal : beads.ordinals)
      if (original.coords[2][ordinal - 1] > 78) upper_ordinals.push_back(ordinal);
  }
  ASSERT_EQ(upper_ordinals.size(), 222u);
  for (const double phi : {-1.0, 140.0}) {
    SCOPED_TRACE(phi);
    Molecule tilted = original;
    if (phi >= 0) tilt(tilted, phi * degree, 15 * degree);
    const std::string name = "cg" + std::to_string(int(phi));
    const AlignmentRun run = align(tilted, name, "--leaflets '/*/*/PO4' --center");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find("Angle:")),
              "/*/*/PO4 (upper leaflet) => 222\n/*/*/PO4 (lower leaflet) => 236\n");
    std::vector<std::array<double, 3>> up, down;
    Selection beads;
    match_atoms("/*/*/PO4", beads, run.aligned);
    for (int ordinal : beads.ordinals) {
      const std::array<double, 3> p = {run.aligned.coords[0][ordinal - 1], run.aligned.coords[1][ordinal - 1],
                                       run.aligned.coords[2][ordinal - 1]};
      const bool was_upper = std::find(upper_ordinals.begin(), upper_ordinals.end(), ordinal) != upper_ordinals.end();
      (was_upper ? up : down).push_back(p);
      EXPECT_EQ(p[2] > 0, was_upper) << ordinal;
    }
    // Level on average. (Fitted again after a turn of 15 degrees, z against x and y, the
    // planes lean 0.09 degrees from the turn that levelled the planes fitted before it.)
    EXPECT_LT(angle_to_z(mean_normal(up, down)), phi < 0 ? 0.01 : 0.15);
    const auto centre = centroid_of(run.aligned);
    EXPECT_NEAR(plane_height(up, centre[0], centre[1]), -plane_height(down, centre[0], centre[1]), 0.01);
    EXPECT_NEAR(mean_height(up), -mean_height(down), 0.05);
    expect_only_shifted(run, align(tilted, name + "_level", "--leaflets '/*/*/PO4'"));
  }
}

}  // namespace ruvo
