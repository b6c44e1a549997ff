// End to end: -z, -z -d and -x on five-line docking outputs, against the docking program's own poses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rotations.hpp"
#include "run_ruvo.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

// TempDir()/name, emptied.
fs::path clean_folder(const std::string& name) {
  const fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Runs ruvo with args in folder; standard output and error land in folder/out and folder/err.
int run_ruvo(const fs::path& folder, const std::string& args) {
  const std::string command =
      "cd '" + folder.string() + "' && '" RUVO_BINARY "' " + args + " > out 2> err";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<Point> pdb_points(const fs::path& path) {
  Molecule molecule;
  read_pdb(path.c_str(), molecule);
  std::vector<Point> points;
  for (int i = 0; i < molecule.atom_count; ++i)
    points.push_back({molecule.coords[0][i], molecule.coords[1][i], molecule.coords[2][i]});
  return points;
}

double distance(const Point& a, const Point& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Point centroid(const std::vector<Point>& points) {
  Point c = {0, 0, 0};
  for (const Point& p : points)
    for (int i = 0; i < 3; ++i) c[i] += p[i] / double(points.size());
  return c;
}

Matrix inverse(const Matrix& m) {
  Matrix inv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      inv[j][i] = m[(i + 1) % 3][(j + 1) % 3] * m[(i + 2) % 3][(j + 2) % 3] -
                  m[(i + 1) % 3][(j + 2) % 3] * m[(i + 2) % 3][(j + 1) % 3];
  const double det = m[0][0] * inv[0][0] + m[0][1] * inv[1][0] + m[0][2] * inv[2][0];
  for (auto& row : inv)
    for (double& v : row) v /= det;
  return inv;
}

// The rotation that carries the points `from` onto the points `to`, by least squares.
Matrix fitted_rotation(const std::vector<Point>& from, const std::vector<Point>& to) {
  const Point cf = centroid(from), ct = centroid(to);
  Matrix cross{}, spread{};
  for (size_t n = 0; n < from.size(); ++n)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        cross[i][j] += (to[n][i] - ct[i]) * (from[n][j] - cf[j]);
        spread[i][j] += (from[n][i] - cf[i]) * (from[n][j] - cf[j]);
      }
  return product(cross, inverse(spread));
}

// A number as a file holds it: printed with `format`, read back as a float or a double.
double as_written(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::strtod(text, nullptr);
}
float as_written_float(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::strtof(text, nullptr);
}

std::string pdb_text(const std::vector<Point>& atoms, const char* segment) {
  std::string text;
  char line[128];
  for (size_t i = 0; i < atoms.size(); ++i) {
    std::snprintf(line, sizeof line, "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00      %-4s C\n",
                  int(i + 1), int(i + 1), atoms[i][0], atoms[i][1], atoms[i][2], segment);
    text += line;
  }
  return text;
}

struct Pose {
  float angles[3];
  int shift[3];
};

// A generated run of either five-line layout, and the docking program's own frame for it.
struct GeneratedRun {
  bool switched = false;
  int grid_size = 64;
  float spacing = 1.2f;
  float g_angles[3], m_angles[3];
  std::vector<Point> receptor, ligand;  // as their files hold them
  float kept_center[3], moved_center[3];  // header centres, as read
  std::vector<Pose> poses;

  const std::vector<Point>& kept() const { return switched ? ligand : receptor; }
  const std::vector<Point>& moved() const { return switched ? receptor : ligand; }

  // The structure the docking program kept, turned by G, and the one it moved into pose k:
  // P·M·(x − its centre) − t + the kept centre.
  std::vector<Point> kept_in_docking_frame() const {
    const Matrix g = euler(g_angles[0], g_angles[1], g_angles[2]);
    std::vector<Point> out;
    for (const Point& x : kept()) out.push_back(times(g, x));
    return out;
  }
  std::vector<Point> moved_in_docking_frame(int k) const {
    const Matrix pm = product(euler(poses[k].angles[0], poses[k].angles[1], poses[k].angles[2]),
                              euler(m_angles[0], m_angles[1], m_angles[2]));
    std::vector<Point> out;
    for (const Point& x : moved()) {
      Point p = times(pm, {x[0] - moved_center[0], x[1] - moved_center[1], x[2] - moved_center[2]});
      for (int i = 0; i < 3; ++i) {
        int s = poses[k].shift[i];
        if (s >= grid_size / 2) s -= grid_size;
        p[i] = p[i] - double(s) * double(spacing) + kept_center[i];
      }
      out.push_back(p);
    }
    return out;
  }
  // Distance between receptor atom i and ligand atom j in pose k, in the docking frame.
  double docking_distance(int k, size_t i, size_t j) const {
    const std::vector<Point> kept_points = kept_in_docking_frame(), moved_points = moved_in_docking_frame(k);
    return switched ? distance(moved_points[i], kept_points[j]) : distance(kept_points[i], moved_points[j]);
  }

  std::string docking_output() const {
    char text[256];
    std::string out;
    std::snprintf(text, sizeof text, "%d\t%.1f\t%d\n", grid_size, double(spacing), switched ? 1 : 0);
    out += text;
    for (const float* a : {g_angles, m_angles}) {
      std::snprintf(text, sizeof text, "%.6f\t%.6f\t%.6f\n", double(a[0]), double(a[1]), double(a[2]));
      out += text;
    }
    const char* kept_file = switched ? "lig.pdb" : "rec.pdb";
    const char* moved_file = switched ? "rec.pdb" : "lig.pdb";
    std::snprintf(text, sizeof text, "%s\t%.3f\t%.3f\t%.3f\n%s\t%.3f\t%.3f\t%.3f\n", kept_file, double(kept_center[0]),
                  double(kept_center[1]), double(kept_center[2]), moved_file, double(moved_center[0]),
                  double(moved_center[1]), double(moved_center[2]));
    out += text;
    for (size_t k = 0; k < poses.size(); ++k) {
      const Pose& p = poses[k];
      std::snprintf(text, sizeof text, "%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n", double(p.angles[0]),
                    double(p.angles[1]), double(p.angles[2]), p.shift[0], p.shift[1], p.shift[2], 900.0 - k);
      out += text;
    }
    return out;
  }
};

// Random structures, header angles and poses; the header centres are the structures' centroids,
// the kept one's turned by G, as the docking program writes them.
GeneratedRun generate_run(bool switched, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> spread(-12, 12), turn(-M_PI, M_PI), tilt(0, M_PI);
  std::uniform_int_distribution<int> shift(0, 63);
  GeneratedRun run;
  run.switched = switched;
  for (int i = 0; i < 7; ++i)
    run.receptor.push_back({as_written("%.3f", 8 + spread(random)), as_written("%.3f", -5 + spread(random)),
                            as_written("%.3f", 12 + spread(random))});
  for (int i = 0; i < 6; ++i)
    run.ligand.push_back({as_written("%.3f", -15 + spread(random)), as_written("%.3f", 20 + spread(random)),
                          as_written("%.3f", -4 + spread(random))});
  for (float* a : {run.g_angles, run.m_angles}) {
    a[0] = as_written_float("%.6f", turn(random));
    a[1] = as_written_float("%.6f", tilt(random));
    a[2] = as_written_float("%.6f", turn(random));
  }
  const Point kept = times(euler(run.g_angles[0], run.g_angles[1], run.g_angles[2]), centroid(run.kept()));
  const Point moved = centroid(run.moved());
  for (int i = 0; i < 3; ++i) {
    run.kept_center[i] = as_written_float("%.3f", kept[i]);
    run.moved_center[i] = as_written_float("%.3f", moved[i]);
  }
  for (int k = 0; k < 25; ++k) {
    Pose p;
    p.angles[0] = as_written_float("%.6f", turn(random));
    p.angles[1] = as_written_float("%.6f", tilt(random));
    p.angles[2] = as_written_float("%.6f", turn(random));
    for (int& s : p.shift) s = shift(random);
    run.poses.push_back(p);
  }
  return run;
}

fs::path write_run(const GeneratedRun& run, const std::string& name) {
  const fs::path folder = clean_folder(name);
  write_fixture(name + "/rec.pdb", pdb_text(run.receptor, "RECA"));
  write_fixture(name + "/lig.pdb", pdb_text(run.ligand, "LIGB"));
  write_fixture(name + "/dock.out", run.docking_output());
  return folder;
}

}  // namespace

TEST(ZdockLayouts, PosedLigandsOf2oobMatchTheDockingProgramsOwn) {
  const fs::path data = fs::path(RUVO_TEST_DATA) / "zdock-libzdock-formats" / "2OOB";
  const fs::path work = clean_folder("layouts_2oob");
  fs::copy_file(data / "zdock.first10.out", work / "zdock.first10.out");
  fs::copy_file(data / "ligand.pdb", work / "ligand.pdb");
  // The header names temporaries of the docking run; the ligand's pose does not depend on the
  // receptor's atoms.
  write_fixture("layouts_2oob/receptor.pdb", pdb_text({{1, 2, 3}}, "RECA"));
  ASSERT_EQ(run_ruvo(work, "-z zdock.first10.out -t receptor.pdb -l ligand.pdb -a 10 -o 1e9 -s pose"), 0);
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Point> posed = pdb_points(work / ("pose-" + std::to_string(k) + ".pdb"));
    const std::vector<Point> reference = pdb_points(data / ("ligand." + std::to_string(k) + ".pdb"));
    ASSERT_EQ(posed.size(), 574u);
    ASSERT_EQ(reference.size(), 574u);
    // Both hold three decimals: compare in thousandths, so that reading the text as floats does
    // not blur a difference of exactly 0.001.
    long worst = 0;
    for (size_t i = 0; i < posed.size(); ++i)
      for (int axis = 0; axis < 3; ++axis)
        worst = std::max(worst, std::labs(std::lround(posed[i][axis] * 1000) - std::lround(reference[i][axis] * 1000)));
    EXPECT_LE(worst, 1);
  }
}

// For both layouts: every receptor-ligand distance of every exported pose is the distance in the
// docking program's frame, the files named by the header are put in the user's roles, and the
// restraint distances of -z -d are those distances too.
TEST(ZdockLayouts, ExportAndRestraintsKeepTheDockingFramesDistances) {
  for (bool switched : {false, true}) {
    SCOPED_TRACE(switched ? "switched" : "receptor rotated");
    const GeneratedRun run = generate_run(switched, switched ? 101 : 202);
    const fs::path work = write_run(run, switched ? "layouts_export_switched" : "layouts_export_rotated");
    // No -t or -l: the receptor must be the header's line 5 file when switched.
    ASSERT_EQ(run_ruvo(work, "-x poses.xyz -z dock.out -f '/*/*/*'"), 0);
    std::istringstream xyz(read_file((work / "poses.xyz").string()));
    for (int k = 0; k < 25; ++k) {
      SCOPED_TRACE(k + 1);
      std::string word;
      int number = 0;
      ASSERT_TRUE(xyz >> word >> number);
      ASSERT_EQ(word, "XYZ");
      ASSERT_EQ(number, k + 1);
      std::vector<Point> receptor(7), ligand(6);
      for (Point& p : receptor) ASSERT_TRUE(xyz >> p[0] >> p[1] >> p[2]);
      for (Point& p : ligand) ASSERT_TRUE(xyz >> p[0] >> p[1] >> p[2]);
      for (size_t i = 0; i < receptor.size(); ++i)
        for (int axis = 0; axis < 3; ++axis) ASSERT_EQ(receptor[i][axis], run.receptor[i][axis]);
      for (size_t i = 0; i < receptor.size(); ++i)
        for (size_t j = 0; j < ligand.size(); ++j)
          ASSERT_NEAR(distance(receptor[i], ligand[j]), run.docking_distance(k, i, j), 0.003) << i << " " << j;
    }
    EXPECT_EQ(read_file((work / "out").string()),
              "/*/*/* => 6\n/*/*/* => 7\nNumber of coordinates: 13\nNumber of configurations: 25\n");

    // Three restraints; the first one's limit between two poses' distances, so that both logs get poses.
    std::vector<double> first;
    for (int k = 0; k < 25; ++k) first.push_back(run.docking_distance(k, 0, 0));
    std::vector<double> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_GT(sorted[13] - sorted[12], 0.01);
    const double limit = as_written("%.3f", (sorted[12] + sorted[13]) / 2);
    char restraints[256];
    std::snprintf(restraints, sizeof restraints, "/RECA/1/CA:/LIGB/1/CA:%.3f\n/RECA/4/CA:/LIGB/2/CA:1000\n"
                  "/RECA/7/CA:/LIGB/6/CA:1000\n", limit);
    write_fixture((work.filename() / "restraints.txt").string(), restraints);
    ASSERT_EQ(run_ruvo(work, "-z dock.out -d restraints.txt -s xl"), 0);
    const auto accepted = log_numbers(work / "xl-acce.log", 1), rejected = log_numbers(work / "xl-reje.log", 1);
    EXPECT_EQ(accepted.size(), 13u);
    EXPECT_EQ(rejected.size(), 12u);
    for (const auto* rows : {&accepted, &rejected})
      for (const auto& row : *rows) {
        ASSERT_EQ(row.size(), 5u);  // pose, score, three distances
        const int k = int(row[0]) - 1;
        EXPECT_EQ(rows == &accepted, first[k] < limit) << k + 1;
        EXPECT_NEAR(row[2], run.docking_distance(k, 0, 0), 0.003) << k + 1;
        EXPECT_NEAR(row[3], run.docking_distance(k, 3, 1), 0.003) << k + 1;
        EXPECT_NEAR(row[4], run.docking_distance(k, 6, 5), 0.003) << k + 1;
      }
  }
}

// z-tor and z-off of every pose, measured on the files themselves: the tilt of the written
// ligand's z axis, and the change of the vertical distance between the centroids.
TEST(ZdockLayouts, ZTorAndZOffAreMeasuredInTheReceptorsFrame) {
  for (bool switched : {false, true}) {
    SCOPED_TRACE(switched ? "switched" : "receptor rotated");
    const GeneratedRun run = generate_run(switched, switched ? 303 : 404);
    const fs::path work = write_run(run, switched ? "layouts_z_switched" : "layouts_z_rotated");
    ASSERT_EQ(run_ruvo(work, "-z dock.out -a 10 -o 1e9 -s pose"), 0);
    const auto rows = log_numbers(work / "pose-acce.log", 1);
    ASSERT_EQ(rows.size(), 25u);
    const double input_dz = centroid(run.receptor)[2] - centroid(run.ligand)[2];
    for (int k = 0; k < 25; ++k) {
      SCOPED_TRACE(k + 1);
      ASSERT_EQ(rows[k].size(), 4u);  // pose, score, z-tor, z-off
      const std::vector<Point> posed = pdb_points(work / ("pose-" + std::to_string(k + 1) + ".pdb"));
      ASSERT_EQ(posed.size(), run.ligand.size());
      const Matrix r = fitted_rotation(run.ligand, posed);
      const double z_tor = std::atan2(std::hypot(r[0][2], r[1][2]), r[2][2]);
      const double pose_dz = centroid(run.receptor)[2] - centroid(posed)[2];
      EXPECT_NEAR(rows[k][2], z_tor, 0.003);
      EXPECT_NEAR(rows[k][3], std::fabs(std::fabs(input_dz) - std::fabs(pose_dz)), 0.003);
    }
  }
}

// Files of no layout that is read: the message and status, and nothing written.
TEST(ZdockLayouts, RefusedLayouts) {
  const std::string five_lines = "72\t1.2\t0\n0 0 0\n0 0 0\nrec.pdb 1 2 3\nlig.pdb 4 5 6\n";
  const struct {
    const char* label;
    std::string text;
    std::string err;
  } cases[] = {
      {"ring of four-field records", "81\t1.2\t5\n0 0 0\nlig.pdb 4 5 6\n0.5 1.5 3 10.5\n0.5 1.5 3 10.5\n",
       "Malformed pose record #1 in bad.out\n"},
      {"ring of order -5", "81\t1.2\t-5\n0 0 0\nlig.pdb 4 5 6\n0.5 1.5 3 4 10.5\n", "Malformed header in bad.out\n"},
      {"third number 2", "72\t1.2\t2\n0 0 0\n0 0 0\nrec.pdb 1 2 3\nlig.pdb 4 5 6\n0 0 0 1 2 3 10.5\n",
       "Malformed header in bad.out\n"},
      {"five-field first record", five_lines + "0.5 1.5 3 4 10.5\n0 0 0 1 2 3 10.5\n",
       "Malformed pose record #1 in bad.out\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path work = clean_folder("layouts_refused");
    write_fixture("layouts_refused/bad.out", c.text);
    write_fixture("layouts_refused/rec.pdb", pdb_text({{1, 2, 3}}, "RECA"));
    write_fixture("layouts_refused/lig.pdb", pdb_text({{4, 5, 6}}, "LIGB"));
    EXPECT_EQ(run_ruvo(work, "-z bad.out -t rec.pdb -l lig.pdb"), 99);
    EXPECT_EQ(read_file((work / "err").string()), c.err);
    EXPECT_FALSE(fs::exists(work / "config-acce.log"));
  }
}

}  // namespace ruvo
