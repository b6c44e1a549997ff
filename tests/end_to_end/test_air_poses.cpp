// -z --air: generated runs of every header layout over the partners of the known complex 1GGR,
// poses near it and far from it. Every effective distance of BASE-air.log is checked against a
// plain computation here that moves the input coordinates into each pose itself, and every
// verdict against the geometry (or -d) and at least k of the 20 restraints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/run_ruvo.hpp"
#include "rotations.hpp"

namespace ruvo {

namespace {

const std::string data = std::string(RUVO_TEST_DATA) + "/haddock-restraints/";

struct Atom {
  int resid;
  Point at;
};

// The ATOM records of one segment (column 73) of the complex, as text and as atoms read from
// their columns (as floats, as a PDB reader holds them).
struct Partner {
  std::string text;
  std::vector<Atom> atoms;
};
Partner partner_of_complex(char segid) {
  std::ifstream in(data + "e2a-hpr_1GGR.pdb");
  Partner partner;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "ATOM") != 0 || line[72] != segid) continue;
    partner.text += line + "\n";
    Atom atom{std::atoi(line.substr(22, 4).c_str()), {}};
    for (int i = 0; i < 3; ++i) atom.at[i] = std::strtof(line.substr(30 + 8 * i, 8).c_str(), nullptr);
    partner.atoms.push_back(atom);
  }
  return partner;
}

// Per restraint of e2a-hpr_air.tbl, the residues it names of segid A and of segid B, read word by
// word: every selection there is "resid N and segid X", joined by or.
std::vector<std::array<std::set<int>, 2>> restraint_residues() {
  std::ifstream in(data + "e2a-hpr_air.tbl");
  std::string text, line;
  while (std::getline(in, line)) text += line.substr(0, line.find('!')) + "\n";
  for (char& c : text)
    if (c == '(' || c == ')') c = ' ';
  std::istringstream words(text);
  std::vector<std::array<std::set<int>, 2>> out;
  std::string word, resid, segid;
  while (words >> word) {
    if (word == "assign") out.emplace_back();
    if (word != "resid") continue;
    words >> resid >> word >> word >> segid;  // N and segid X
    out.back()[segid == "A" ? 0 : 1].insert(std::stoi(resid));
  }
  return out;
}

// A number as the docking file holds it and ruvo reads it: printed, read back as a float.
float as_read(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::strtof(text, nullptr);
}

struct Pose {
  float angles[3];
  int shift[3];
  float score;
};

// A docking run of one layout over a.pdb (receptor) and b.pdb (ligand).
struct GeneratedRun {
  int layout = 0;  // 0: four lines; 1: five, receptor turned; 2: five, switched
  int grid = 128;
  float spacing = 1.2f;
  float g[3] = {0, 0, 0}, m[3] = {0, 0, 0};   // header angles: kept structure's, moved one's
  float receptor_center[3], ligand_center[3];  // as read
  std::vector<Pose> poses;

  std::string text() const {
    char line[256];
    std::string out;
    auto centres = [&](const char* first, const float* a, const char* second, const float* b) {
      std::snprintf(line, sizeof line, "%s\t%.3f\t%.3f\t%.3f\n%s\t%.3f\t%.3f\t%.3f\n", first, double(a[0]),
                    double(a[1]), double(a[2]), second, double(b[0]), double(b[1]), double(b[2]));
      out += line;
    };
    auto angles = [&](const float* a) {
      std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\n", double(a[0]), double(a[1]), double(a[2]));
      out += line;
    };
    if (layout == 0) {
      std::snprintf(line, sizeof line, "%d\t%.1f\n", grid, double(spacing));
      out += line;
      angles(m);
      centres("a.pdb", receptor_center, "b.pdb", ligand_center);
    } else {
      std::snprintf(line, sizeof line, "%d\t%.1f\t%d\n", grid, double(spacing), layout == 2 ? 1 : 0);
      out += line;
      angles(g);
      angles(m);
      if (layout == 1)
        centres("a.pdb", receptor_center, "b.pdb", ligand_center);
      else
        centres("b.pdb", ligand_center, "a.pdb", receptor_center);
    }
    for (const Pose& p : poses) {
      std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n", double(p.angles[0]),
                    double(p.angles[1]), double(p.angles[2]), p.shift[0], p.shift[1], p.shift[2], double(p.score));
      out += line;
    }
    return out;
  }

  // A ligand point moved into pose k, in the receptor file's frame, all in double: the
  // docking program turned the structure it kept by G and moved the other by P·M and t.
  Point moved(int k, const Point& x) const {
    const Pose& pose = poses[static_cast<size_t>(k)];
    Point t;
    for (int i = 0; i < 3; ++i) {
      int s = pose.shift[i];
      if (s >= grid / 2) s -= grid;
      t[i] = double(s) * double(spacing);
    }
    const Matrix pm = product(euler(pose.angles[0], pose.angles[1], pose.angles[2]), euler(m[0], m[1], m[2]));
    const Matrix gm = euler(g[0], g[1], g[2]);
    Point p;
    if (layout == 2) {
      // The ligand was kept (turned by G), the receptor moved onto it: undo the receptor's motion.
      const Point turned = times(gm, x);
      Point v;
      for (int i = 0; i < 3; ++i) v[i] = turned[i] - ligand_center[i] + t[i];
      p = times(transposed(pm), v);
      for (int i = 0; i < 3; ++i) p[i] += receptor_center[i];
      return p;
    }
    Point v;
    for (int i = 0; i < 3; ++i) v[i] = x[i] - ligand_center[i];
    p = times(pm, v);
    for (int i = 0; i < 3; ++i) p[i] = p[i] - t[i] + receptor_center[i];
    return layout == 1 ? times(transposed(gm), p) : p;
  }
};

// (sum of r^-6)^(-1/6) between the receptor atoms of the residues `a` and the ligand atoms of
// the residues `b`, the ligand's at `moved`.
double plain_effective_distance(const Partner& receptor, const Partner& ligand, const std::vector<Point>& moved,
                                const std::set<int>& a, const std::set<int>& b) {
  double sum = 0;
  for (const Atom& r : receptor.atoms) {
    if (a.count(r.resid) == 0) continue;
    for (size_t j = 0; j < ligand.atoms.size(); ++j) {
      if (b.count(ligand.atoms[j].resid) == 0) continue;
      const Point& p = moved[j];
      const double d2 = (p[0] - r.at[0]) * (p[0] - r.at[0]) + (p[1] - r.at[1]) * (p[1] - r.at[1]) +
                        (p[2] - r.at[2]) * (p[2] - r.at[2]);
      sum += 1 / (d2 * d2 * d2);
    }
  }
  return std::pow(sum, -1.0 / 6);
}

void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Pose k's Euler angles, near the pose that leaves the ligand where the complex has it
// (Rz(a)·Rx(b)·Rz(-a) with b small), or anywhere.
Pose random_pose(std::mt19937& random, bool near, int grid, float score) {
  std::uniform_real_distribution<float> any(-3.1f, 3.1f), small(-0.12f, 0.12f);
  std::uniform_int_distribution<int> small_shift(-2, 2), any_shift(0, grid - 1);
  Pose pose;
  const float a = any(random);
  pose.angles[0] = near ? a : any(random);
  pose.angles[1] = near ? small(random) : any(random);
  pose.angles[2] = near ? -a + small(random) : any(random);
  for (int& s : pose.shift) s = near ? (small_shift(random) + grid) % grid : any_shift(random);
  pose.score = score;
  return pose;
}

// The header of each layout chosen so that the pose of zero angles and shifts puts the ligand
// where the complex has it: G = M makes the rotation the identity, the centres take up the rest.
GeneratedRun generated_run(int layout, std::mt19937& random) {
  GeneratedRun run;
  run.layout = layout;
  const float rc[3] = {as_read("%.3f", 12.5), as_read("%.3f", -3.25), as_read("%.3f", 7.75)};
  if (layout != 0) {
    const float angles[3] = {as_read("%.6f", 0.7), as_read("%.6f", -0.4), as_read("%.6f", 1.9)};
    for (int i = 0; i < 3; ++i) run.g[i] = run.m[i] = angles[i];
  }
  const Matrix gt = transposed(euler(run.g[0], run.g[1], run.g[2]));
  const Point centre = times(gt, {rc[0], rc[1], rc[2]});
  for (int i = 0; i < 3; ++i) {
    // Four lines and a turned receptor: the ligand centre is Gᵀ·receptor centre; switched,
    // the receptor centre is Gᵀ·ligand centre.
    run.receptor_center[i] = layout == 2 ? as_read("%.3f", centre[i]) : rc[i];
    run.ligand_center[i] = layout == 2 ? rc[i] : as_read("%.3f", centre[i]);
  }
  run.poses.push_back(Pose{{0, 0, 0}, {0, 0, 0}, 500});
  for (int k = 1; k < 40; ++k) run.poses.push_back(random_pose(random, k % 3 != 0, run.grid, float(500 - k)));
  return run;
}

// What a run over a folder of a.pdb, b.pdb and air.tbl logs: per pose its line's words.
struct Logged {
  std::map<int, std::vector<std::string>> accepted, rejected;  // by pose number
  std::vector<std::vector<std::string>> air;
};
Logged logged(const std::filesystem::path& folder) {
  Logged out;
  for (auto& row : log_rows(folder / "config-acce.log")) out.accepted[std::stoi(row[1])] = row;
  for (auto& row : log_rows(folder / "config-reje.log")) out.rejected[std::stoi(row[1])] = row;
  out.air = log_rows(folder / "config-air.log");
  return out;
}

std::filesystem::path partners_folder(const char* stem, const Partner& receptor, const Partner& ligand) {
  const std::filesystem::path folder = fresh_folder(stem);
  write(folder / "a.pdb", receptor.text);
  write(folder / "b.pdb", ligand.text);
  std::filesystem::copy_file(data + "e2a-hpr_air.tbl", folder / "air.tbl");
  return folder;
}

RunOutcome run(const std::filesystem::path& folder, std::vector<std::string> args) {
  return run_ruvo_in(folder, args, folder / "out", folder / "err");
}

}  // namespace

TEST(AirPoses, EveryLayoutAgainstAPlainComputation) {
  const Partner receptor = partner_of_complex('A'), ligand = partner_of_complex('B');
  const auto residues = restraint_residues();
  ASSERT_EQ(residues.size(), 20u);
  std::mt19937 random(22);
  std::vector<std::string> near_bound;  // verdicts left unchecked: within 0.001 A of a bound
  for (int layout = 0; layout < 3; ++layout) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    const GeneratedRun generated = generated_run(layout, random);
    const std::filesystem::path folder = partners_folder("air_poses", receptor, ligand);
    write(folder / "run.out", generated.text());
    // CA of residue 38 of A and CA of residue 15 of B, for the run with -d.
    write(folder / "d.txt", "/A/38/CA:/B/15/CA:12.0\n");

    // The plain numbers: d_eff of every restraint of every pose, and how many hold (bounds 0
    // and 2.0 inclusive).
    const int pose_count = static_cast<int>(generated.poses.size());
    std::vector<std::vector<double>> plain(static_cast<size_t>(pose_count));
    std::vector<int> held(static_cast<size_t>(pose_count));
    std::vector<bool> uncertain(static_cast<size_t>(pose_count));
    int near_count = 0, far_count = 0;
    for (int k = 0; k < pose_count; ++k) {
      std::vector<Point> moved;
      for (const Atom& atom : ligand.atoms) moved.push_back(generated.moved(k, atom.at));
      for (const auto& sides : residues) {
        const double d = plain_effective_distance(receptor, ligand, moved, sides[0], sides[1]);
        plain[k].push_back(d);
        held[k] += d <= 2.0 ? 1 : 0;
        if (std::fabs(d - 2.0) < 0.001) {
          uncertain[k] = true;
          near_bound.push_back("layout " + std::to_string(layout) + " pose " + std::to_string(k + 1));
        }
      }
      (held[k] >= 10 ? near_count : far_count) += 1;
    }
    // The pose of zero angles and shifts is the complex: 17 of 20, all but 9, 12 and 19.
    EXPECT_EQ(held[0], 17);
    EXPECT_GT(plain[0][8], 2.0);
    EXPECT_GT(plain[0][11], 2.0);
    EXPECT_GT(plain[0][18], 2.0);
    // Both kinds of pose are there, so that the verdicts below go both ways.
    EXPECT_GT(near_count, 5);
    EXPECT_GT(far_count, 5);

    const struct {
      const char* name;
      std::vector<std::string> more;
      int k;
      bool distances;
    } cases[] = {{"geometry, all", {}, 20, false},
                 {"geometry, 17", {"--air-min", "17"}, 17, false},
                 {"geometry, 12", {"--air-min", "12"}, 12, false},
                 {"geometry, 1", {"--air-min", "1"}, 1, false},
                 {"-d, 15", {"-d", "d.txt", "--air-min", "15"}, 15, true}};
    std::string first_log;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> args = {"-z", "run.out", "--air", "air.tbl"};
      args.insert(args.end(), c.more.begin(), c.more.end());
      const RunOutcome o = run(folder, args);
      ASSERT_EQ(o.status, 0) << o.err;
      const Logged logs = logged(folder);
      ASSERT_EQ(logs.air.size(), static_cast<size_t>(pose_count));
      int accepted = 0;
      for (int k = 0; k < pose_count; ++k) {
        const std::vector<std::string>& row = logs.air[static_cast<size_t>(k)];
        ASSERT_EQ(row.size(), 24u);
        EXPECT_EQ(std::stoi(row[0]), k + 1);
        EXPECT_EQ(row[1], (std::ostringstream() << std::fixed << std::setprecision(3) << generated.poses[k].score).str());
        EXPECT_EQ(row[3], "20");
        for (size_t r = 0; r < 20; ++r)
          EXPECT_NEAR(std::stod(row[4 + r]), plain[k][r], 0.001) << "pose " << k + 1 << " R" << r + 1;
        if (uncertain[k]) continue;
        EXPECT_EQ(std::stoi(row[2]), held[k]) << "pose " << k + 1;
        // The other criterion, from what its log shows of the pose.
        const bool in_accepted = logs.accepted.count(k + 1) != 0;
        ASSERT_NE(in_accepted, logs.rejected.count(k + 1) != 0) << "pose " << k + 1;
        const std::vector<std::string>& line = in_accepted ? logs.accepted.at(k + 1) : logs.rejected.at(k + 1);
        bool other = false;
        if (c.distances) {
          const double distance = std::stod(line[3]);
          if (std::fabs(distance - 12.0) < 0.001) continue;
          other = distance < 12.0;
        } else {
          const double z_tor = std::stod(line[3]), z_off = std::stod(line[4]);
          if (std::fabs(z_tor - 0.5) < 0.001 || std::fabs(z_off - 5.0) < 0.001) continue;
          other = z_tor < 0.5 && z_off < 5.0;
        }
        EXPECT_EQ(in_accepted, other && held[k] >= c.k) << "pose " << k + 1;
        accepted += in_accepted ? 1 : 0;
        EXPECT_EQ(std::filesystem::exists(folder / ("config-" + std::to_string(k + 1) + ".pdb")), in_accepted);
      }
      if (c.k <= 12) {
        EXPECT_GT(accepted, 0);
      }
      for (int k = 1; k <= pose_count; ++k) std::filesystem::remove(folder / ("config-" + std::to_string(k) + ".pdb"));
      // The distances do not depend on the criterion beside them, nor on k.
      const std::string log = read_file((folder / "config-air.log").string());
      if (first_log.empty()) first_log = log;
      EXPECT_EQ(log, first_log);
    }
  }
  for (const std::string& pose : near_bound) std::printf("verdict within 0.001 A of a bound, not checked: %s\n", pose.c_str());
}

TEST(AirPoses, LogLinesThreadsAndChosenFiles) {
  const Partner receptor = partner_of_complex('A'), ligand = partner_of_complex('B');
  std::mt19937 random(5);
  const GeneratedRun generated = generated_run(0, random);
  const std::filesystem::path folder = partners_folder("air_lines", receptor, ligand);
  write(folder / "run.out", generated.text());
  RunOutcome o = run(folder, {"-z", "run.out", "--air", "air.tbl", "--air-min", "10", "--threads", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string one_thread = read_file((folder / "config-air.log").string());
  std::string header = "#  Pose      Score Held   Of";
  for (int k = 1; k <= 20; ++k) header += std::string(k < 10 ? "      R" : "     R") + std::to_string(k);
  EXPECT_EQ(one_thread.substr(0, one_thread.find('\n') + 1), header + "\n");
  EXPECT_EQ(one_thread.substr(header.size() + 1, 28), "      1    500.000   17   20");
  // Every line as "  %5d %10.3f %4d %4d" and " %7.3f" per restraint: 28 + 20 * 8 characters.
  size_t lines = 0;
  for (size_t at = header.size() + 1; at < one_thread.size(); at = one_thread.find('\n', at) + 1) {
    EXPECT_EQ(one_thread.find('\n', at) - at, 28u + 20 * 8);
    ++lines;
  }
  EXPECT_EQ(lines, generated.poses.size());
  const std::string accepted = read_file((folder / "config-acce.log").string());

  // The same on several threads, and with the files chosen by --cluster and --top: those
  // choose among the accepted poses alone.
  for (const int pose : logged_poses(accepted)) std::filesystem::remove(folder / ("config-" + std::to_string(pose) + ".pdb"));
  o = run(folder, {"-z", "run.out", "--air", "air.tbl", "--air-min", "10", "--threads", "4", "--cluster", "3",
                   "--top", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_file((folder / "config-air.log").string()), one_thread);
  EXPECT_EQ(read_file((folder / "config-acce.log").string()), accepted);
  const std::vector<int> accepted_poses = logged_poses(accepted);
  ASSERT_GT(accepted_poses.size(), 2u);
  const std::set<int> accepted_set(accepted_poses.begin(), accepted_poses.end());
  const auto clusters = log_rows(folder / "config-clusters.log");
  ASSERT_FALSE(clusters.empty());
  for (const auto& row : clusters)
    for (size_t k = 6; k < row.size(); ++k) EXPECT_EQ(accepted_set.count(std::stoi(row[k])), 1u) << row[k];
  int files = 0;
  for (const auto& row : clusters) {
    const bool written = std::filesystem::exists(folder / ("config-" + row[1] + ".pdb"));
    files += written ? 1 : 0;
  }
  EXPECT_EQ(files, std::min<int>(2, static_cast<int>(clusters.size())));
}

}  // namespace ruvo

namespace ruvo {

// A run long enough for the log to be formatted in many blocks and several stretches: the same
// bytes on one thread and on several, every pose once, in order.
TEST(AirPoses, LongRunsLogInPoseOrder) {
  const std::filesystem::path folder = fresh_folder("air_long");
  write(folder / "rec.pdb",
        "ATOM      1  CA  ALA A  10       1.000   2.000   0.500  1.00 10.00      RECA C\n"
        "ATOM      2  CB  ALA A  10       1.500   2.500   1.000  1.00 10.00      RECA C\n");
  write(folder / "lig.pdb",
        "ATOM      1  N   GLY B   1      10.000  -2.500   0.250  1.00 12.00      LIGB N\n"
        "ATOM      2  CA  GLY B   1      11.250  -1.750   0.750  1.00 13.50      LIGB C\n");
  write(folder / "air.tbl", "assign (segid RECA) (segid LIGB) 6.0 6.0 4.0\nassign (name CB) (name N) 8 8 2\n");
  std::string text = "128\t1.2\n0\t0\t0\nrec.pdb\t1.000\t2.000\t0.500\nlig.pdb\t10.000\t-1.000\t0.500\n";
  const int poses = 40000;
  char line[128];
  for (int k = 0; k < poses; ++k) {
    std::snprintf(line, sizeof line, "%.3f\t0.1\t0\t%d\t%d\t%d\t%d.000\n", 0.001 * k, k % 128, (k / 128) % 128, k % 7,
                  poses - k);
    text += line;
  }
  write(folder / "run.out", text);
  RunOutcome o = run(folder, {"-z", "run.out", "--air", "air.tbl", "--threads", "1", "--top", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string one = read_file((folder / "config-air.log").string());
  o = run(folder, {"-z", "run.out", "--air", "air.tbl", "--threads", "5", "--top", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_file((folder / "config-air.log").string()), one);
  const auto rows = log_rows_of(one);
  ASSERT_EQ(rows.size(), static_cast<size_t>(poses));
  int ordered = 0;
  for (int k = 0; k < poses; ++k) ordered += rows[static_cast<size_t>(k)][0] == std::to_string(k + 1) ? 1 : 0;
  EXPECT_EQ(ordered, poses);
}

}  // namespace ruvo
