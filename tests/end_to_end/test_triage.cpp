// End to end: --cluster, --top and --complex of the docking filter, their bad values, the export
// that ignores them, and the clusters of real runs against an atom-by-atom greedy clustering.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_ruvo.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

// Runs the binary as "ruvo" (getopt's own lines carry that name) in folder.
RunOutcome run_ruvo(const fs::path& folder, const std::vector<std::string>& args) {
  const fs::path streams = folder.string() + ".streams";
  fs::create_directories(streams);
  return run_ruvo_in(folder, args, streams / "out", streams / "err");
}

fs::path named_folder(const std::string& name) {
  const fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::remove_all(folder.string() + ".streams");
  fs::create_directories(folder);
  return folder;
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

struct LoggedCluster {
  int centre = 0, size = 0;
  std::string score, z_tor, z_off;
  std::vector<int> members;
};

// BASE-clusters.log: its header, then ranks 1, 2, 3 … with a size that counts the members.
std::vector<LoggedCluster> read_clusters_log(const fs::path& path) {
  const std::string text = read_file(path.string());
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "# Cluster  Centre   Size     Score    z-tor    z-off  Members\n");
  std::vector<LoggedCluster> clusters;
  for (const auto& w : log_rows(path)) {
    EXPECT_GE(w.size(), 7u);
    if (w.size() < 7) break;
    EXPECT_EQ(std::stoi(w[0]), int(clusters.size()) + 1);
    LoggedCluster c;
    c.centre = std::stoi(w[1]);
    c.size = std::stoi(w[2]);
    c.score = w[3];
    c.z_tor = w[4];
    c.z_off = w[5];
    for (size_t k = 6; k < w.size(); ++k) c.members.push_back(std::stoi(w[k]));
    EXPECT_EQ(c.size, int(c.members.size()));
    EXPECT_EQ(c.members[0], c.centre);
    clusters.push_back(c);
  }
  return clusters;
}

// Walks the logged clusters as the greedy rule builds them: each centre must be the best pose not
// yet placed (higher score first, equal scores by pose number), and its members exactly the poses
// left whose RMSD to it is below the radius, in score order. A pair within `band` of the radius
// may go either way. Returns the number of such pairs met.
int expect_greedy_clusters(const std::vector<LoggedCluster>& logged, std::vector<int> poses,
                           const std::map<int, double>& scores, const std::function<double(int, int)>& rmsd,
                           double radius, double band) {
  std::sort(poses.begin(), poses.end(), [&](int a, int b) {
    const double sa = scores.at(a), sb = scores.at(b);
    return sa != sb ? sa > sb : a < b;
  });
  std::set<int> placed;
  int near_pairs = 0;
  size_t next = 0;
  for (const LoggedCluster& c : logged) {
    while (next < poses.size() && placed.count(poses[next])) ++next;
    if (next == poses.size()) {
      ADD_FAILURE() << "more clusters than the greedy rule makes";
      break;
    }
    const int centre = poses[next];
    EXPECT_EQ(c.centre, centre);
    if (c.centre != centre) break;
    const std::set<int> logged_members(c.members.begin(), c.members.end());
    std::vector<int> expected = {centre};
    for (size_t k = next + 1; k < poses.size(); ++k) {
      const int q = poses[k];
      if (placed.count(q)) continue;
      const double d = rmsd(centre, q);
      bool joins = d < radius;
      if (std::fabs(d - radius) <= band) {
        ++near_pairs;
        joins = logged_members.count(q) > 0;
      }
      if (joins) expected.push_back(q);
    }
    EXPECT_EQ(c.members, expected) << "cluster of " << centre;
    placed.insert(expected.begin(), expected.end());
  }
  EXPECT_EQ(placed.size(), poses.size()) << "poses left out of every cluster";
  return near_pairs;
}

using Point = std::array<double, 3>;

// The CA atoms of a PDB file, read from their columns.
std::vector<Point> ca_atoms(const fs::path& path) {
  std::vector<Point> points;
  std::istringstream in(read_file(path.string()));
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 54 || (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0)) continue;
    if (words_of(line.substr(12, 4)) != std::vector<std::string>{"CA"}) continue;
    points.push_back({std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
  }
  return points;
}

double rmsd_of(const std::vector<Point>& a, const std::vector<Point>& b) {
  double sum = 0;
  for (size_t j = 0; j < a.size(); ++j)
    for (int i = 0; i < 3; ++i) sum += (a[j][i] - b[j][i]) * (a[j][i] - b[j][i]);
  return std::sqrt(sum / double(a.size()));
}

// The pose records of a four-line docking output, moving points as the docking program does:
// Rz(a1)·Rx(a2)·Rz(a3)·M·(p − ligand centre) − wrapped shift · spacing + receptor centre.
struct FourLineRun {
  int grid = 0;
  double spacing = 0;
  double initial[3], receptor_centre[3], ligand_centre[3];
  std::vector<std::array<double, 3>> angles;
  std::vector<std::array<int, 3>> shifts;
  std::vector<double> scores;

  explicit FourLineRun(const fs::path& path) {
    std::istringstream in(read_file(path.string()));
    std::string name;
    in >> grid >> spacing >> initial[0] >> initial[1] >> initial[2] >> name >> receptor_centre[0] >>
        receptor_centre[1] >> receptor_centre[2] >> name >> ligand_centre[0] >> ligand_centre[1] >> ligand_centre[2];
    std::array<double, 3> a;
    std::array<int, 3> s;
    double score;
    while (in >> a[0] >> a[1] >> a[2] >> s[0] >> s[1] >> s[2] >> score) {
      angles.push_back(a);
      shifts.push_back(s);
      scores.push_back(score);
    }
  }

  static void turn(const double e[3], Point& p) {
    auto rz = [](double phi, Point& v) {
      const Point w = v;
      v[0] = std::cos(phi) * w[0] - std::sin(phi) * w[1];
      v[1] = std::sin(phi) * w[0] + std::cos(phi) * w[1];
    };
    rz(e[2], p);
    const double y = p[1], z = p[2];
    p[1] = std::cos(e[1]) * y - std::sin(e[1]) * z;
    p[2] = std::sin(e[1]) * y + std::cos(e[1]) * z;
    rz(e[0], p);
  }

  // pose counts from 1
  std::vector<Point> moved(const std::vector<Point>& points, int pose) const {
    std::vector<Point> out;
    for (Point p : points) {
      for (int i = 0; i < 3; ++i) p[i] -= ligand_centre[i];
      turn(initial, p);
      turn(angles[pose - 1].data(), p);
      for (int i = 0; i < 3; ++i) {
        int s = shifts[pose - 1][i];
        if (s >= grid / 2) s -= grid;
        p[i] += receptor_centre[i] - s * spacing;
      }
      out.push_back(p);
    }
    return out;
  }
};

// Six poses of a three-atom ligand beside a two-atom receptor, both chain A, moved without a
// turn but for poses 5 and 6 (z-tor 0.3, z-off 2.4): the RMSD between two of poses 1, 2, 4 is
// 1.2 Å per x step, and poses 5 and 6 lie 1.2 Å apart, 24 Å from the others. Pose 3 is rejected
// (z-off 72); poses 2 and 4 tie.
const std::string receptor_pdb =
    "ATOM      1  CA  ALA A  10       1.000   2.000   0.500  1.00 10.00           C\n"
    "ATOM      2  CB  ALA A  10       1.500   2.500   1.000  1.00 10.00           C\n";
const std::string ligand_pdb =
    "ATOM      1  N   GLY A   1       1.000  -2.500   0.250  1.00 12.00           N\n"
    "ATOM      2  CA  GLY A   1       2.250  -1.750   0.750  1.00 13.50           C\n"
    "ATOM      3  O   HOH A   2      -1.000   1.000   2.000  1.00 30.00           O\n";
const std::string six_poses =
    "128\t1.2\n0\t0\t0\nrec.pdb\t0.000\t0.000\t0.000\nlig.pdb\t0.000\t0.000\t0.000\n"
    "0\t0\t0\t0\t0\t0\t100.000\n"
    "0\t0\t0\t2\t0\t0\t300.000\n"
    "0\t0\t0\t0\t0\t60\t500.000\n"
    "0\t0\t0\t1\t0\t0\t300.000\n"
    "0\t0.3\t0\t20\t0\t2\t200.000\n"
    "0\t0.3\t0\t21\t0\t2\t50.000\n";
const std::string restraints = "/A/10/CA:/A/1/CA:1000\n";

void write_inputs(const fs::path& folder) {
  const std::string name = folder.filename().string();
  write_fixture(name + "/rec.pdb", receptor_pdb);
  write_fixture(name + "/lig.pdb", ligand_pdb);
  write_fixture(name + "/six.out", six_poses);
  write_fixture(name + "/restraints.txt", restraints);
}

const std::set<std::string> inputs = {"rec.pdb", "lig.pdb", "six.out", "restraints.txt"};

std::set<std::string> with_inputs(std::set<std::string> names) {
  names.insert(inputs.begin(), inputs.end());
  return names;
}

}  // namespace

// Each option's values, its bad values, and -x, which goes ahead of every run and ignores them.
// Whatever is chosen for files, the two logs hold every pose as a plain run writes them.
TEST(TriageOptions, ValuesBadValuesAndTheExport) {
  const fs::path plain = named_folder("triage_plain");
  write_inputs(plain);
  ASSERT_EQ(run_ruvo(plain, {"-z", "six.out", "-s", "p"}).status, 0);
  ASSERT_EQ(run_ruvo(plain, {"-x", "out.xyz", "-z", "six.out"}).status, 0);
  const RunOutcome export_plain = run_ruvo(plain, {"-x", "plain.xyz", "-z", "six.out"});
  const std::string accepted = read_file((plain / "p-acce.log").string());
  const std::string rejected = read_file((plain / "p-reje.log").string());
  ASSERT_EQ(log_rows(plain / "p-acce.log").size(), 5u);

  const std::string two_clusters =
      "        1       2      3   300.000    0.000    0.000 2 4 1\n"
      "        2       5      2   200.000    0.300    2.400 5 6\n";
  const std::string three_clusters =
      "        1       2      2   300.000    0.000    0.000 2 4\n"
      "        2       5      2   200.000    0.300    2.400 5 6\n"
      "        3       1      1   100.000    0.000    0.000 1\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;                  // standard error, exactly
    std::set<std::string> written;    // besides the inputs
    std::string clusters;             // p-clusters.log after its header, when written
  } rows[] = {
      {{"--top", "2"}, 0, "", {"p-2.pdb", "p-4.pdb"}, ""},
      {{"--top=3"}, 0, "", {"p-2.pdb", "p-4.pdb", "p-5.pdb"}, ""},
      {{"--to", "9"}, 0, "", {"p-1.pdb", "p-2.pdb", "p-4.pdb", "p-5.pdb", "p-6.pdb"}, ""},
      {{"--cluster", "3"}, 0, "", {"p-clusters.log", "p-2.pdb", "p-5.pdb"}, two_clusters},
      {{"--cluster=2"}, 0, "", {"p-clusters.log", "p-2.pdb", "p-5.pdb", "p-1.pdb"}, three_clusters},
      {{"--cluster=2", "--top", "1"}, 0, "", {"p-clusters.log", "p-2.pdb"}, three_clusters},
      // The atoms of -f: the clusters of one atom are those of all three, the moves being shifts.
      {{"--clu", "3", "-f", "/*/*/N"}, 0, "", {"p-clusters.log", "p-2.pdb", "p-5.pdb"}, two_clusters},
      {{"--cluster", "3", "-f", "/*/*/XX"}, 1, "No ligand atom selected by /*/*/XX for clustering\n", {}, ""},
      // Without --cluster, -f is no business of -z.
      {{"-f", "/*/*/XX"}, 0, "", {"p-1.pdb", "p-2.pdb", "p-4.pdb", "p-5.pdb", "p-6.pdb"}, ""},
      {{"--complex", "--top", "1"}, 0, "", {"p-2.pdb"}, ""},
      // Under restraints (which keep pose 3 too) the centres still carry their z-tor and z-off.
      {{"-d", "restraints.txt", "--cluster", "3"}, 0, "", {"p-clusters.log", "p-3.pdb", "p-2.pdb", "p-5.pdb"},
       "        1       3      1   500.000    0.000   72.000 3\n"
       "        2       2      3   300.000    0.000    0.000 2 4 1\n"
       "        3       5      2   200.000    0.300    2.400 5 6\n"},
      {{"--cluster", "0"}, 1, "Invalid number `0' for option --cluster.\n", {}, ""},
      {{"--cluster=-3"}, 1, "Invalid number `-3' for option --cluster.\n", {}, ""},
      {{"--cluster=nan"}, 1, "Invalid number `nan' for option --cluster.\n", {}, ""},
      {{"--cluster=inf"}, 1, "Invalid number `inf' for option --cluster.\n", {}, ""},
      {{"--cluster=3A"}, 1, "Invalid number `3A' for option --cluster.\n", {}, ""},
      {{"--top", "0"}, 1, "Invalid number `0' for option --top.\n", {}, ""},
      {{"--top=-1"}, 1, "Invalid number `-1' for option --top.\n", {}, ""},
      {{"--top=2.0"}, 1, "Invalid number `2.0' for option --top.\n", {}, ""},
      {{"--top=99999999999"}, 1, "Invalid number `99999999999' for option --top.\n", {}, ""},
      {{"--cluster"}, 1, "ruvo: option '--cluster' requires an argument\nOption --cluster needs an argument.\n", {}, ""},
      {{"--top"}, 1, "ruvo: option '--top' requires an argument\nOption --top needs an argument.\n", {}, ""},
      {{"--complex=yes"}, 1,
       "ruvo: option '--complex' doesn't allow an argument\nOption --complex takes no argument.\n", {}, ""},
      {{"--clusters=3"}, 1, "ruvo: unrecognized option '--clusters=3'\nUnknown option `--clusters'.\n", {}, ""},
      {{"--c"}, 1,
       "ruvo: option '--c' is ambiguous; possibilities: '--cluster' '--cluster-rank' '--complex' "
       "'--center'\nUnknown option `--c'.\n", {}, ""},
  };
  int k = 0;
  for (const auto& row : rows) {
    std::string label;
    for (const auto& a : row.args) label += a + " ";
    SCOPED_TRACE(label);
    const fs::path folder = named_folder("triage_option_" + std::to_string(k++));
    write_inputs(folder);
    std::vector<std::string> args = {"-z", "six.out", "-s", "p"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunOutcome o = run_ruvo(folder, args);
    EXPECT_EQ(o.status, row.status);
    EXPECT_EQ(o.err, row.err);
    if (row.status != 0) {
      // Stopped before anything was read or written.
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(files_in(folder), inputs);
      continue;
    }
    std::set<std::string> written = row.written;
    written.insert({"p-acce.log", "p-reje.log"});
    EXPECT_EQ(files_in(folder), with_inputs(written));
    if (std::find(row.args.begin(), row.args.end(), "-d") == row.args.end()) {
      EXPECT_EQ(read_file((folder / "p-acce.log").string()), accepted);
      EXPECT_EQ(read_file((folder / "p-reje.log").string()), rejected);
    }
    if (!row.clusters.empty()) {
      const std::string log = read_file((folder / "p-clusters.log").string());
      EXPECT_EQ(log.substr(log.find('\n') + 1), row.clusters);
    }
  }

  // -x wherever it stands: the export alone, as without the options.
  const std::vector<std::vector<std::string>> exports = {
      {"-x", "plain.xyz", "-z", "six.out", "--cluster", "3", "--top", "1", "--complex", "-s", "p"},
      {"-z", "six.out", "--cluster=3", "--complex", "--top=1", "-x", "plain.xyz"},
      {"--complex", "-z", "six.out", "-f", "/*/*/*", "--cluster", "0.5", "-x", "plain.xyz"},
  };
  const RunOutcome with_f = run_ruvo(plain, {"-z", "six.out", "-f", "/*/*/*", "-x", "all.xyz"});
  for (const auto& args : exports) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    const fs::path folder = named_folder("triage_export");
    write_inputs(folder);
    const bool all_atoms = std::find(args.begin(), args.end(), "/*/*/*") != args.end();
    const RunOutcome o = run_ruvo(folder, args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, all_atoms ? with_f.out : export_plain.out);
    EXPECT_EQ(files_in(folder), with_inputs({"plain.xyz"}));
    EXPECT_EQ(read_file((folder / "plain.xyz").string()),
              read_file((plain / (all_atoms ? "all.xyz" : "plain.xyz")).string()));
  }
}

// The whole 1KXQ run at the default thresholds, clustered at the default 4 Å on the ligand's CA
// atoms, against the greedy rule with RMSDs of the CA atoms moved one by one in double.
TEST(TriageRuns, ClustersOfThe1kxqRunAgainstAnAtomByAtomGreedy) {
  const fs::path data = fs::path(RUVO_TEST_DATA) / "zdock-1kxq";
  const fs::path folder = named_folder("triage_1kxq");
  const std::string out = (data / "1KXQ.zd3.0.2.fg.fixed.out").string();
  const std::string receptor = (data / "1KXQ_r_u.pdb.ms").string(), ligand = (data / "1KXQ_l_u.pdb.ms").string();
  // --top keeps the files few: the clusters log lists every cluster anyway.
  const RunOutcome o = run_ruvo(folder, {"-z", out, "-t", receptor, "-l", ligand, "--cluster", "4", "--top", "3", "-s", "k"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");  // no selection line for the clustering

  const FourLineRun run(data / "1KXQ.zd3.0.2.fg.fixed.out");
  ASSERT_EQ(run.scores.size(), 54000u);
  std::vector<int> accepted;
  std::map<int, double> scores;
  std::map<int, std::vector<std::string>> accepted_rows;
  for (const auto& w : log_rows(folder / "k-acce.log")) {
    const int pose = std::stoi(w[1]);
    accepted.push_back(pose);
    scores[pose] = run.scores[pose - 1];
    accepted_rows[pose] = w;
  }
  ASSERT_EQ(accepted.size(), 498u);

  const std::vector<LoggedCluster> clusters = read_clusters_log(folder / "k-clusters.log");
  const std::vector<Point> ca = ca_atoms(ligand);
  ASSERT_EQ(ca.size(), 120u);
  std::map<int, std::vector<Point>> posed;
  for (int pose : accepted) posed[pose] = run.moved(ca, pose);
  const int near = expect_greedy_clusters(
      clusters, accepted, scores, [&](int p, int q) { return rmsd_of(posed[p], posed[q]); }, 4.0, 1e-4);
  EXPECT_EQ(clusters.size(), 93u);
  RecordProperty("pairs_within_1e-4_of_R", near);

  // Each centre's score, z-tor and z-off as the accepted log prints them.
  for (const LoggedCluster& c : clusters) {
    const auto& row = accepted_rows[c.centre];
    EXPECT_EQ(std::vector<std::string>({c.score, c.z_tor, c.z_off}), std::vector<std::string>(row.begin() + 2, row.end()))
        << c.centre;
  }
  std::set<std::string> written = {"k-acce.log", "k-reje.log", "k-clusters.log"};
  for (size_t k = 0; k < 3; ++k) written.insert("k-" + std::to_string(clusters[k].centre) + ".pdb");
  EXPECT_EQ(files_in(folder), written);
}

// A five-line run (receptor rotated): its ten poses clustered by ruvo, against the RMSDs of the
// CA atoms in the docking program's own pose files. Those hold three decimals, hence the band.
TEST(TriageRuns, ClustersOfAFiveLineRunAgainstTheDockingProgramsPoses) {
  const fs::path data = fs::path(RUVO_TEST_DATA) / "zdock-libzdock-formats" / "2OOB";
  const std::string ligand = (data / "ligand.pdb").string();
  std::map<int, std::vector<Point>> posed;
  for (int k = 1; k <= 10; ++k) posed[k] = ca_atoms(data / ("ligand." + std::to_string(k) + ".pdb"));
  ASSERT_EQ(posed[1].size(), 72u);
  for (float radius : {13.0f, 20.0f}) {
    SCOPED_TRACE(radius);
    const fs::path folder = named_folder("triage_2oob");
    // The receptor is not in the test data: any structure stands in, the geometry reads none.
    const RunOutcome o = run_ruvo(folder, {"-z", (data / "zdock.first10.out").string(), "-t", ligand, "-l", ligand, "-a",
                                        "10", "-o", "1e9", "--cluster", std::to_string(radius), "--top", "1", "-s", "f"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<int> accepted;
    std::map<int, double> scores;
    for (const auto& w : log_rows(folder / "f-acce.log")) {
      accepted.push_back(std::stoi(w[1]));
      scores[accepted.back()] = std::stod(w[2]);
    }
    ASSERT_EQ(accepted.size(), 10u);
    const std::vector<LoggedCluster> clusters = read_clusters_log(folder / "f-clusters.log");
    EXPECT_EQ(expect_greedy_clusters(
                  clusters, accepted, scores, [&](int p, int q) { return rmsd_of(posed[p], posed[q]); }, radius, 0.01),
              0);
    EXPECT_GT(clusters.size(), 1u);
    EXPECT_LT(clusters.size(), 10u);
  }
}

namespace {

// The rows of class `cls` of a report page's tables, each as the texts of its cells, tags
// dropped; and the attributes of each row's opening tag.
struct PageRow {
  std::string tag;
  std::vector<std::string> cells;
};
std::vector<PageRow> page_rows(const std::string& page, const std::string& cls) {
  std::vector<PageRow> rows;
  const std::string start = "<tr class=\"" + cls + "\"";
  for (size_t at = page.find(start); at != std::string::npos; at = page.find(start, at + 1)) {
    const size_t end = page.find("</tr>", at);
    const std::string row = page.substr(at, end - at);
    PageRow r;
    r.tag = row.substr(0, row.find('>') + 1);
    for (size_t cell = row.find("<td>"); cell != std::string::npos; cell = row.find("<td>", cell + 1)) {
      const std::string html = row.substr(cell + 4, row.find("</td>", cell) - cell - 4);
      std::string text;
      bool in_tag = false;
      for (char c : html) {
        if (c == '<') in_tag = true;
        if (!in_tag) text += c;
        if (c == '>') in_tag = false;
      }
      r.cells.push_back(text);
    }
    rows.push_back(r);
  }
  return rows;
}

std::string attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// The number a page tile shows, its thousands separators dropped.
long tile(const std::string& page, const std::string& id) {
  const std::string start = "<b id=\"" + id + "\">";
  const size_t at = page.find(start);
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t k = at + start.size(); k < page.size() && page[k] != '<'; ++k)
    if (page[k] != ',') digits += page[k];
  return std::stol(digits);
}

// Every logged line of both logs by pose number: the words after the name and the pose.
std::map<int, std::vector<std::string>> logged_poses(const fs::path& folder, const std::string& base) {
  std::map<int, std::vector<std::string>> poses;
  for (const char* log : {"-acce.log", "-reje.log"})
    for (const auto& w : log_rows(folder / (base + log))) poses[std::stoi(w[1])] = {w.begin() + 2, w.end()};
  return poses;
}

}  // namespace

// The 1KXQ run with --report: what the page shows of each pose and each cluster is what the
// logs and the clusters log hold for them, to the digit; under -d, the page's counts of broken
// restraints and their medians are those of the distances the logs hold.
TEST(TriageRuns, LogsClustersLogAndReportShowTheSameNumbers) {
  const fs::path data = fs::path(RUVO_TEST_DATA) / "zdock-1kxq";
  const std::string out = (data / "1KXQ.zd3.0.2.fg.fixed.out").string();
  const std::string receptor = (data / "1KXQ_r_u.pdb.ms").string(), ligand = (data / "1KXQ_l_u.pdb.ms").string();
  const std::vector<std::string> inputs = {"-z", out, "-t", receptor, "-l", ligand,
                                           "--top", "3", "--report", "page.html"};
  auto with = [&inputs](std::vector<std::string> more) {
    more.insert(more.begin(), inputs.begin(), inputs.end());
    return more;
  };

  {
    SCOPED_TRACE("-z --cluster");
    const fs::path folder = named_folder("same_numbers_z");
    const RunOutcome o = run_ruvo(folder, with({"--cluster", "4", "-s", "k"}));
    ASSERT_EQ(o.status, 0) << o.err;
    const auto logged = logged_poses(folder, "k");
    ASSERT_EQ(logged.size(), 54000u);
    const std::vector<LoggedCluster> clusters = read_clusters_log(folder / "k-clusters.log");
    const std::string page = read_file((folder / "page.html").string());
    const std::vector<PageRow> rows = page_rows(page, "cluster");
    ASSERT_EQ(clusters.size(), 93u);
    ASSERT_EQ(rows.size(), clusters.size());
    for (size_t k = 0; k < clusters.size(); ++k) {
      const LoggedCluster& c = clusters[k];
      SCOPED_TRACE(c.centre);
      // Rank, size, centre, score, z-tor, z-off.
      ASSERT_EQ(rows[k].cells.size(), 7u);
      EXPECT_EQ(std::vector<std::string>(rows[k].cells.begin(), rows[k].cells.begin() + 6),
                std::vector<std::string>({std::to_string(k + 1), std::to_string(c.size), std::to_string(c.centre),
                                          c.score, c.z_tor, c.z_off}));
      EXPECT_EQ(logged.at(c.centre), std::vector<std::string>({c.score, c.z_tor, c.z_off}));
    }
    EXPECT_EQ(tile(page, "poses-accepted"), long(log_rows(folder / "k-acce.log").size()));
    EXPECT_EQ(tile(page, "clusters-count"), 93);
  }
  {
    SCOPED_TRACE("-z, the best poses");
    const fs::path folder = named_folder("same_numbers_best");
    const RunOutcome o = run_ruvo(folder, with({"-s", "b"}));
    ASSERT_EQ(o.status, 0) << o.err;
    const auto logged = logged_poses(folder, "b");
    const std::vector<PageRow> rows = page_rows(read_file((folder / "page.html").string()), "pose");
    ASSERT_EQ(rows.size(), 10u);
    for (const PageRow& row : rows) {
      ASSERT_EQ(row.cells.size(), 6u);
      // Rank, pose, score, z-tor, z-off.
      const std::vector<std::string> shown(row.cells.begin() + 2, row.cells.end() - 1);
      EXPECT_EQ(logged.at(std::stoi(row.cells[1])), shown) << row.cells[1];
    }
  }
  {
    SCOPED_TRACE("-d --cluster");
    const fs::path folder = named_folder("same_numbers_d");
    const float limits[] = {20, 25};
    write_fixture("same_numbers_d/restraints.txt", "/*/195/CA:/*/100/CA:20\n/*/300/CA:/*/50/CA:25\n");
    const RunOutcome o = run_ruvo(folder, with({"-d", "restraints.txt", "--cluster", "4", "-s", "d"}));
    ASSERT_EQ(o.status, 0) << o.err;
    const auto logged = logged_poses(folder, "d");
    ASSERT_EQ(logged.size(), 54000u);
    const std::string page = read_file((folder / "page.html").string());
    const std::vector<PageRow> rows = page_rows(page, "restraint");
    ASSERT_EQ(rows.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k + 1);
      // The logs hold three decimals: a distance that close to the limit may fall either way.
      long broken = 0, either_way = 0;
      std::vector<double> distances;
      for (const auto& [pose, words] : logged) {
        ASSERT_EQ(words.size(), 3u) << pose;
        const double d = std::stod(words[1 + k]);
        distances.push_back(d);
        if (std::fabs(d - limits[k]) <= 0.0005)
          ++either_way;
        else if (d > limits[k])
          ++broken;
      }
      const long fails = std::stol(attribute(rows[k].tag, "data-fails"));
      EXPECT_GE(fails, broken);
      EXPECT_LE(fails, broken + either_way);
      EXPECT_LT(either_way, 20);
      std::sort(distances.begin(), distances.end());
      const double median = (distances[26999] + distances[27000]) / 2;
      ASSERT_EQ(rows[k].cells.size(), 7u);
      EXPECT_NEAR(std::stod(rows[k].cells[4]), median, 0.0016);
    }
    // Accepted poses are those that keep both restraints.
    for (const auto& w : log_rows(folder / "d-acce.log")) {
      EXPECT_LT(std::stod(w[3]), limits[0] + 0.0005) << w[1];
      EXPECT_LT(std::stod(w[4]), limits[1] + 0.0005) << w[1];
    }
    EXPECT_EQ(tile(page, "poses-accepted"), long(log_rows(folder / "d-acce.log").size()));
    // Under -d the logs hold no z-tor or z-off: the clusters log and the page agree on the
    // centres', and both are the pose's own, as a -z run logs them.
    const std::vector<LoggedCluster> clusters = read_clusters_log(folder / "d-clusters.log");
    const std::vector<PageRow> cluster_rows = page_rows(page, "cluster");
    ASSERT_EQ(cluster_rows.size(), clusters.size());
    const fs::path geometry = named_folder("same_numbers_d_geometry");
    // Every pose accepted, so that the accepted log holds them all.
    const RunOutcome g =
        run_ruvo(geometry, {"-z", out, "-t", receptor, "-l", ligand, "-a", "4", "-o", "100000", "--top", "1", "-s", "g"});
    ASSERT_EQ(g.status, 0) << g.err;
    const auto by_geometry = logged_poses(geometry, "g");
    for (size_t k = 0; k < clusters.size(); ++k) {
      SCOPED_TRACE(clusters[k].centre);
      EXPECT_EQ(std::vector<std::string>(cluster_rows[k].cells.begin() + 2, cluster_rows[k].cells.begin() + 6),
                std::vector<std::string>({std::to_string(clusters[k].centre), clusters[k].score, clusters[k].z_tor,
                                          clusters[k].z_off}));
      EXPECT_EQ(by_geometry.at(clusters[k].centre), std::vector<std::string>({clusters[k].score, clusters[k].z_tor,
                                                                                clusters[k].z_off}));
    }
  }
}

}  // namespace ruvo
