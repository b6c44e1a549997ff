// -z --slab and --slab-min on two chains of a membrane protein in its membrane frame: shares
// against a plain count over every pair of atoms, the verdicts they give, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "end_to_end/run_ruvo.hpp"

namespace ruvo {

namespace {

namespace fs = std::filesystem;

const std::string opm_file = std::string(RUVO_TEST_DATA) + "/opm-2nwl/pdb2nwl-opm.pdb";

// The REMARK line, the ATOM records of one chain, and the first `markers` DUM atoms.
std::string chain_of_2nwl(char chain, int markers, bool remark) {
  std::ifstream in(opm_file);
  std::string text, dum;
  int kept = 0;
  for (std::string line; std::getline(in, line);) {
    if (remark && line.compare(0, 6, "REMARK") == 0) text += line + "\n";
    if (line.compare(0, 4, "ATOM") == 0 && line.size() > 21 && line[21] == chain) text += line + "\n";
    if (line.compare(0, 6, "HETATM") == 0 && line.compare(17, 3, "DUM") == 0 && kept < markers) {
      dum += line + "\n";
      ++kept;
    }
  }
  return text + dum;
}

struct TestAtom {
  double x, y, z;
  int residue;
};
struct TestResidue {
  double marker_z[3];  // x, y, z of its CA, else its first heavy atom
  bool has_ca = false, has_atom = false;
};
struct TestMolecule {
  std::vector<TestAtom> atoms;  // heavy atoms outside DUM residues
  std::vector<TestResidue> residues;
};

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Residues as runs of records sharing chain, number, insertion code and name.
TestMolecule read_test_molecule(const std::string& text) {
  TestMolecule m;
  std::istringstream in(text);
  std::string previous_key;
  bool previous_dum = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0) continue;
    line.resize(80, ' ');
    const std::string key = line.substr(17, 10);
    if (key != previous_key) {
      previous_key = key;
      previous_dum = trim(line.substr(17, 4)) == "DUM";
      if (!previous_dum) m.residues.emplace_back();
    }
    if (previous_dum) continue;
    const std::string element = trim(line.substr(76, 2));
    const std::string name = trim(line.substr(12, 4));
    const bool hydrogen = !element.empty() ? element == "H" : name.find_first_not_of("0123456789") != std::string::npos &&
                                                                   name[name.find_first_not_of("0123456789")] == 'H';
    if (hydrogen) continue;
    TestAtom atom{std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                  std::atof(line.substr(46, 8).c_str()), static_cast<int>(m.residues.size()) - 1};
    // The file's floats, as the program reads them.
    atom.x = float(atom.x), atom.y = float(atom.y), atom.z = float(atom.z);
    TestResidue& residue = m.residues.back();
    if ((!residue.has_atom) || (!residue.has_ca && name == "CA")) {
      residue.marker_z[0] = atom.x, residue.marker_z[1] = atom.y, residue.marker_z[2] = atom.z;
      residue.has_ca = residue.has_ca || name == "CA";
    }
    residue.has_atom = true;
    m.atoms.push_back(atom);
  }
  return m;
}

// Rz(a)·Rx(b)·Rz(c), multiplied out from the three plain rotations.
void euler(double a, double b, double c, double r[3][3]) {
  const double z1[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double x[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
  const double z2[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double t[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      t[i][j] = 0;
      for (int k = 0; k < 3; ++k) t[i][j] += z1[i][k] * x[k][j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k) r[i][j] += t[i][k] * z2[k][j];
    }
}

struct TestPose {
  double a, b, c;
  int sx, sy, sz;
  float score;
};

// The docking file's pose: p' = R(a, b, c)·(p − ligand centre) − s·spacing + receptor centre,
// the shift taken as s − 128 from 64 up (no initial turn in this header).
void moved(const TestPose& pose, const double centre[3], double spacing, double x, double y, double z,
           double out[3]) {
  double r[3][3];
  euler(pose.a, pose.b, pose.c, r);
  const int shifts[3] = {pose.sx, pose.sy, pose.sz};
  const double p[3] = {x - centre[0], y - centre[1], z - centre[2]};
  for (int i = 0; i < 3; ++i) {
    const int s = shifts[i] >= 64 ? shifts[i] - 128 : shifts[i];
    out[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] - s * spacing + centre[i];
  }
}

struct Share {
  int interface = 0, in_slab = 0;
};

// Every ligand atom against every receptor atom.
Share plain_share(const TestMolecule& receptor, const TestMolecule& ligand, const TestPose& pose,
                  const double centre[3], double spacing, double h) {
  std::vector<char> receptor_touched(receptor.residues.size(), 0), ligand_touched(ligand.residues.size(), 0);
  for (const TestAtom& l : ligand.atoms) {
    double p[3];
    moved(pose, centre, spacing, l.x, l.y, l.z, p);
    for (const TestAtom& r : receptor.atoms) {
      const double d2 = (p[0] - r.x) * (p[0] - r.x) + (p[1] - r.y) * (p[1] - r.y) + (p[2] - r.z) * (p[2] - r.z);
      if (d2 < 25.0) {
        receptor_touched[static_cast<size_t>(r.residue)] = 1;
        ligand_touched[static_cast<size_t>(l.residue)] = 1;
      }
    }
  }
  Share share;
  for (size_t k = 0; k < receptor.residues.size(); ++k) {
    if (!receptor_touched[k]) continue;
    ++share.interface;
    share.in_slab += std::fabs(receptor.residues[k].marker_z[2]) <= h;
  }
  for (size_t k = 0; k < ligand.residues.size(); ++k) {
    if (!ligand_touched[k]) continue;
    const double* m = ligand.residues[k].marker_z;
    double p[3];
    moved(pose, centre, spacing, m[0], m[1], m[2], p);
    ++share.interface;
    share.in_slab += std::fabs(p[2]) <= h;
  }
  return share;
}

// Chain A as the receptor with the REMARK line and the membrane markers, chain B as the ligand
// with some markers of its own. The native placement, which touches partly in the membrane and
// partly below it; a turn of it about the membrane normal; the ligand raised along z, so that
// its lower part touches the receptor within the membrane alone; moved 10 A along -y, where it
// touches the receptor only below the membrane (the decoy); moved far away. Every pose is
// untilted, so that -a 10 -o 1e9 passes them all.
const TestPose poses[] = {
    {0, 0, 0, 0, 0, 0, -10.5f},         // as in the file
    {0.04, 0, 0.02, 1, 127, 0, 3.25f},  // turned 0.06 about z, moved by (-1, +1, 0)
    {0, 0, 0, 0, 0, 100, 7.0f},         // raised by 28 A
    {0, 0, 0, 0, 0, 105, 1.0f},         // raised by 23 A
    {0, 0, 0, 0, 10, 0, 2.0f},          // the decoy
    {0, 0, 0, 0, 30, 0, 0.5f},          // 30 A away
    {-0.03, 0, 0, 0, 0, 1, 0.25f},      // turned, lowered by 1 A
};
const double centre[3] = {0, 0, 0};
const double spacing = 1.0;

fs::path slab_folder(const char* stem) {
  const fs::path folder = fresh_folder(stem);
  std::ofstream(folder / "rec.pdb") << chain_of_2nwl('A', 100000, true);
  std::ofstream(folder / "lig.pdb") << chain_of_2nwl('B', 60, false);
  std::ofstream(folder / "norem.pdb") << chain_of_2nwl('A', 0, false);
  std::string docking = "128\t1.0\n0\t0\t0\nrec.pdb\t0\t0\t0\nlig.pdb\t0\t0\t0\n";
  for (const TestPose& p : poses) {
    char line[160];
    std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n", p.a, p.b, p.c, p.sx, p.sy, p.sz,
                  double(p.score));
    docking += line;
  }
  std::ofstream(folder / "dock.out") << docking;
  return folder;
}

RunOutcome run(const fs::path& folder, std::vector<std::string> args) {
  return run_ruvo_in(folder, args, folder / "out", folder / "err");
}

std::vector<int> accepted_poses(const fs::path& log) {
  std::vector<int> poses;
  for (const auto& row : log_rows_of(read_file(log.string()))) poses.push_back(std::atoi(row.at(1).c_str()));
  return poses;
}

}  // namespace

TEST(SlabRuns, SharesAgainstEveryPairOfAtoms) {
  const fs::path folder = slab_folder("slab_shares");
  const TestMolecule receptor = read_test_molecule(read_file((folder / "rec.pdb").string()));
  const TestMolecule ligand = read_test_molecule(read_file((folder / "lig.pdb").string()));
  for (const char* h : {"", "=13.4", "=6"}) {
    SCOPED_TRACE(h);
    // The membrane database's own line: "REMARK  1/2 of bilayer thickness:   13.4".
    const double half = *h == '\0' ? double(13.4f) : double(std::strtof(h + 1, nullptr));
    std::vector<Share> expected;
    for (const TestPose& pose : poses) expected.push_back(plain_share(receptor, ligand, pose, centre, spacing, half));
    for (const char* threads : {"1", "5"}) {
      const RunOutcome o = run(folder, {"-z", "dock.out", "-t", "rec.pdb", "-l", "lig.pdb",
                                        std::string("--slab") + h, "--threads", threads, "-s", "s"});
      ASSERT_EQ(o.status, 0) << o.err;
      const std::string log = read_file((folder / "s-slab.log").string());
      ASSERT_EQ(log.substr(0, log.find('\n') + 1), "#  Pose      Score Interface  InSlab   Share\n");
      const auto rows = log_rows_of(log);
      ASSERT_EQ(rows.size(), std::size(poses));
      for (size_t k = 0; k < std::size(poses); ++k) {
        SCOPED_TRACE(k + 1);
        const Share share = expected[k];
        char line[128];
        std::snprintf(line, sizeof line, "  %5d %10.3f %9d %7d %7.3f", int(k) + 1, double(poses[k].score),
                      share.interface, share.in_slab,
                      share.interface > 0 ? double(share.in_slab) / share.interface : 0.0);
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
      }
    }
  }
  // What the poses are, at h = 13.4.
  Share at[std::size(poses)];
  for (size_t k = 0; k < std::size(poses); ++k) at[k] = plain_share(receptor, ligand, poses[k], centre, spacing, 13.4);
  EXPECT_GT(at[0].interface, 40);
  EXPECT_GT(at[0].in_slab, 0);
  EXPECT_LT(at[0].in_slab, at[0].interface);
  for (int raised : {2, 3}) {
    EXPECT_GT(at[raised].interface, 20);
    EXPECT_EQ(at[raised].in_slab, at[raised].interface);
  }
  EXPECT_GT(at[4].interface, 0);
  EXPECT_EQ(at[4].in_slab, 0);
  EXPECT_EQ(at[5].interface, 0);
}

// At least F passes, F itself included; a pose without interface fails any F above 0; the
// geometry still decides beside it, and -d decides in its place.
TEST(SlabRuns, SlabMinDecidesBesideTheOtherCriteria) {
  const fs::path folder = slab_folder("slab_min");
  const TestMolecule receptor = read_test_molecule(read_file((folder / "rec.pdb").string()));
  const TestMolecule ligand = read_test_molecule(read_file((folder / "lig.pdb").string()));
  std::vector<double> shares;
  for (const TestPose& pose : poses) {
    const Share s = plain_share(receptor, ligand, pose, centre, spacing, double(13.4f));
    shares.push_back(s.interface > 0 ? double(s.in_slab) / s.interface : 0.0);
  }
  char exact[64], above[64];
  std::snprintf(exact, sizeof exact, "%.17g", shares[0]);
  std::snprintf(above, sizeof above, "%.17g", std::nextafter(shares[0], 2.0));
  std::ofstream(folder / "all.dist") << "/*/10/CA:/*/10/CA:1e6\n";
  // open: -a 10 -o 1e9, every pose passes the geometry; else the default geometry, under which
  // the raised poses fail z-off; or -d with one restraint every pose keeps.
  enum Decider { open, geometry, restraint };
  const struct {
    const char* f;
    Decider by;
  } cases[] = {{"0", open}, {"0.5", open}, {exact, open}, {above, open}, {"1", open},
               {"0.5", geometry}, {"0", restraint}, {"0.5", restraint}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-z", "dock.out", "-t", "rec.pdb", "-l", "lig.pdb", "--slab-min", c.f};
    if (c.by == open) args.insert(args.end(), {"-a", "10", "-o", "1e9"});
    if (c.by == restraint) args.insert(args.end(), {"-d", "all.dist"});
    SCOPED_TRACE(std::string(c.f) + " " + std::to_string(int(c.by)));
    const RunOutcome o = run(folder, args);
    ASSERT_EQ(o.status, 0) << o.err;
    const double f = std::strtod(c.f, nullptr);
    std::vector<int> expected;
    for (size_t k = 0; k < std::size(poses); ++k) {
      const int sz = poses[k].sz >= 64 ? poses[k].sz - 128 : poses[k].sz;
      const bool other_criteria = c.by != geometry || std::abs(sz) * spacing < 5.0;
      if (shares[k] >= f && other_criteria) expected.push_back(int(k) + 1);
    }
    EXPECT_EQ(accepted_poses(folder / "config-acce.log"), expected);
  }
}

// The bars of one group of the report's share figure: bin -> poses.
std::map<int, long> share_bars(const std::string& page, const std::string& group) {
  std::map<int, long> bars;
  const size_t start = page.find("<g class=\"" + group + "\"");
  if (start == std::string::npos) return bars;
  const size_t end = page.find("</g>", start);
  for (size_t at = page.find("data-bin=\"", start); at < end; at = page.find("data-bin=\"", at + 1)) {
    const int bin = std::atoi(page.c_str() + at + 10);
    const size_t n = page.find("data-n=\"", at);
    bars[bin] = std::atol(page.c_str() + n + 8);
  }
  return bars;
}

// The report names h and F, and shows the shares of accepted and rejected poses apart, poses
// without interface left out of the bars.
TEST(SlabRuns, ReportShowsTheSharesByVerdict) {
  const fs::path folder = slab_folder("slab_report");
  const TestMolecule receptor = read_test_molecule(read_file((folder / "rec.pdb").string()));
  const TestMolecule ligand = read_test_molecule(read_file((folder / "lig.pdb").string()));
  const RunOutcome o = run(folder, {"-z", "dock.out", "-t", "rec.pdb", "-l", "lig.pdb", "--slab-min", "0.6", "-a",
                                    "10", "-o", "1e9", "--report", "r.html"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string page = read_file((folder / "r.html").string());
  EXPECT_NE(page.find("<b id=\"slab-h\">13.40</b>"), std::string::npos);
  EXPECT_NE(page.find("|z| ≤ 13.40 Å)?</h3>"), std::string::npos);
  EXPECT_NE(page.find("--slab-min 0.6"), std::string::npos);
  // The pose maps name the slab too.
  const size_t map = page.find("class=\"pose-map\"");
  ASSERT_NE(map, std::string::npos);
  EXPECT_NE(page.find("The membrane slab of --slab is |z| ≤ 13.40 Å", map), std::string::npos);
  std::map<int, long> accepted, rejected;
  long failing = 0;
  for (const TestPose& pose : poses) {
    const Share s = plain_share(receptor, ligand, pose, centre, spacing, double(13.4f));
    const double share = s.interface > 0 ? double(s.in_slab) / s.interface : 0.0;
    if (share < 0.6) ++failing;
    if (s.interface == 0) continue;
    ++(share >= 0.6 ? accepted : rejected)[std::min(19, int(std::floor(share * 20)))];
  }
  EXPECT_EQ(share_bars(page, "slab-accepted"), accepted);
  EXPECT_EQ(share_bars(page, "slab-rejected"), rejected);
  EXPECT_FALSE(rejected.empty());
  EXPECT_NE(page.find("<span id=\"slab-failing\">" + std::to_string(failing) + "</span>"), std::string::npos);
}

// Without --slab the receptor's REMARK line and markers change nothing; with it, no log line
// changes and the slab log stands beside them.
TEST(SlabRuns, WithoutTheOptionNothingChanges) {
  const fs::path without = slab_folder("slab_without");
  const fs::path with = slab_folder("slab_with");
  const std::vector<std::string> args = {"-z", "dock.out", "-t", "rec.pdb", "-l", "lig.pdb"};
  std::vector<std::string> slab = args;
  slab.push_back("--slab");
  ASSERT_EQ(run(without, args).status, 0);
  ASSERT_EQ(run(with, slab).status, 0);
  EXPECT_FALSE(fs::exists(without / "config-slab.log"));
  EXPECT_TRUE(fs::exists(with / "config-slab.log"));
  for (const char* name : {"config-acce.log", "config-reje.log", "config-1.pdb", "out"})
    EXPECT_EQ(read_file((without / name).string()), read_file((with / name).string())) << name;
}

}  // namespace ruvo
