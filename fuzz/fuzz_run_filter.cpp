// Fuzz target: the whole -z run (either criterion, --cluster, --top, --complex, --report, 1-7
// threads) on fuzzed files in a scratch folder, and the files it leaves there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "docking/docking_run.hpp"
#include "filter/pose_clusters.hpp"
#include "fuzz_run_support.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace {

using ruvo::fuzz::WholeRun;

constexpr const char* target_name = "fuzz_run_filter";

// Poses are capped by the input's length already; this keeps a run of files to a few milliseconds.
constexpr int max_poses = 300;

// Option byte 0: which options; byte 1: --threads; byte 2: --top; byte 3: --cluster; byte 4: -a
// and -o; byte 5: the base name and the report's folder.
enum Flag : unsigned {
  flag_complex = 1,
  flag_report = 2,
  flag_distances = 4,
  flag_cluster = 8,
  flag_top = 16,
  flag_structures_given = 32,  // -t and -l, else the files the header names
  flag_selection = 64,         // -f, the atoms --cluster measures
};
const char* const radii[] = {"1e-7", "0.001", "0.1", "1", "2.5", "8", "40", "1e4"};
const std::vector<const char*> thresholds[] = {
    {}, {"-a", "3.2", "-o", "1e30"}, {"-a", "0.3", "-o", "2"}, {"-a", "0"}, {"-a", "nan"}, {"-a", "inf", "-o", "inf"}};
const char* const bases[] = {"config", "run", "sub/r"};  // "config" is the default: no -s
const char* const reports[] = {"page.html", "sub/page.html"};

// The files of the input, in order.
const char* const input_files[] = {"dock.out", "rec.pdb", "lig.pdb", "dist.txt"};
constexpr size_t selection_file = 4;

// The poses of a log, in its order: every line but the "#" ones starts with the base name's
// column and the pose number.
std::vector<int> logged_poses(const WholeRun& run, const std::string& log, const std::string& name_column,
                              int pose_count) {
  std::vector<int> poses;
  if (!ruvo::fuzz::exists(log)) return poses;
  // A run stopped by its restraints leaves the second header line begun.
  if (run.succeeded()) run.expect_whole_lines(log);
  for (const std::string& line : ruvo::fuzz::lines_of(run.contents(log))) {
    if (!line.empty() && line[0] == '#') continue;
    char* end = nullptr;
    const long pose = line.compare(0, name_column.size(), name_column) == 0
                          ? std::strtol(line.c_str() + name_column.size(), &end, 10)
                          : 0;
    if (pose < 1 || (pose_count >= 0 && pose > pose_count))
      run.fail("the log " + log + " has a line without a pose number: \"" + line + "\"");
    poses.push_back(static_cast<int>(pose));
  }
  return poses;
}

// The best poses first: higher scores first, a NaN score after every number, equal scores in pose
// order (a stable sort of poses taken in pose order).
std::vector<int> by_score(const ruvo::DockingRun& docking, std::vector<int> poses) {
  std::sort(poses.begin(), poses.end());
  std::stable_sort(poses.begin(), poses.end(), [&docking](int a, int b) {
    const float sa = docking.scores[static_cast<size_t>(a)], sb = docking.scores[static_cast<size_t>(b)];
    if (std::isnan(sa) || std::isnan(sb)) return !std::isnan(sa) && std::isnan(sb);
    return sa > sb;
  });
  return poses;
}

// The clusters as a comparison of every pair makes them: in score order, the first pose not yet
// placed starts a cluster and takes every later one not yet placed that lies within the radius.
std::vector<std::vector<int>> clusters_of_all_pairs(const ruvo::DockingRun& docking, const std::vector<int>& accepted,
                                                    const ruvo::PointMoments& moments, double radius) {
  const std::vector<int> order = by_score(docking, accepted);
  std::vector<bool> placed(order.size(), false);
  std::vector<std::vector<int>> clusters;
  for (size_t k = 0; k < order.size(); ++k) {
    if (placed[k]) continue;
    placed[k] = true;
    std::vector<int> members{order[k]};
    for (size_t j = k + 1; j < order.size(); ++j)
      if (!placed[j] && ruvo::pose_rmsd(docking, moments, order[k], order[j]) < radius) {
        placed[j] = true;
        members.push_back(order[j]);
      }
    clusters.push_back(members);
  }
  return clusters;
}

// BASE-clusters.log: after the header, per cluster its rank, centre, size, three numbers and the
// members (pose numbers, 0-based here).
std::vector<std::vector<int>> logged_clusters(const WholeRun& run, const std::string& log) {
  std::vector<std::vector<int>> clusters;
  run.expect_whole_lines(log);
  for (const std::string& line : ruvo::fuzz::lines_of(run.contents(log))) {
    if (!line.empty() && line[0] == '#') continue;
    const char* p = line.c_str();
    char* end = nullptr;
    const long rank = std::strtol(p, &end, 10);
    const long centre = std::strtol(end, &end, 10);
    const long size = std::strtol(end, &end, 10);
    for (int k = 0; k < 3; ++k) std::strtod(end, &end);
    std::vector<int> members;
    for (;;) {
      const char* start = end;
      const long member = std::strtol(start, &end, 10);
      if (end == start) break;
      members.push_back(static_cast<int>(member) - 1);
    }
    if (rank != static_cast<long>(clusters.size()) + 1 || members.empty() || members[0] != centre - 1 ||
        size != static_cast<long>(members.size()) || *end != '\0')
      run.fail("the clusters log has a malformed line: \"" + line + "\"");
    clusters.push_back(members);
  }
  return clusters;
}

std::string pose_list(const std::vector<int>& poses) {
  std::string text;
  for (int pose : poses) text += " " + std::to_string(pose + 1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ruvo::fuzz::initialize_run_target(argc, argv, target_name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ruvo::fuzz::RunInput input = ruvo::fuzz::split_run_input(data, size);
  const unsigned flags = input.option(0);
  const std::string base = bases[input.option(5) % 3];
  const std::string report = reports[input.option(5) / 3 % 2];
  const std::string selection = input.word(selection_file);

  ruvo::fuzz::scratch_folder().enter();
  if (mkdir("sub", 0777) != 0) std::abort();
  WholeRun run(target_name, {"-z", "dock.out"});
  for (size_t k = 0; k < 4; ++k) run.add_input(input_files[k], input.file(k));

  // The docking output as the run will read it: its poses, and the names the header gives.
  ruvo::DockingRun docking;
  const bool readable = ruvo::fuzz::read_docking_input(docking);
  if (readable && docking.pose_count > max_poses) {
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }
  const std::string ligand_file =
      ruvo::fuzz::name_structures(run, (flags & flag_structures_given) != 0, readable, docking);
  if (flags & flag_distances) run.add_words({"-d", "dist.txt"});
  if (flags & flag_complex) run.add_words({"--complex"});
  if (flags & flag_report) run.add_words({"--report", report.c_str()});
  const char* radius = radii[input.option(3) % 8];
  if (flags & flag_cluster) run.add_words({"--cluster", radius});
  const int top = 1 + static_cast<int>(input.option(2) % 16);
  if (flags & flag_top) run.add_words({"--top", std::to_string(top).c_str()});
  if (flags & flag_selection) run.add_words({"-f", selection.c_str()});
  if (base != "config") run.add_words({"-s", base.c_str()});
  for (const char* word : thresholds[input.option(4) % 6]) run.add_word(word);
  run.add_words({"--threads", std::to_string(1 + input.option(1) % 7).c_str()});
  run.run();

  // What the run may write, and the pose files among it.
  const std::string accepted_log = base + "-acce.log", rejected_log = base + "-reje.log",
                    clusters_log = base + "-clusters.log";
  const std::string page = report;
  const std::string script = std::string(report.find('/') == std::string::npos ? "" : "sub/") +
                             base.substr(base.rfind('/') + 1) + ".pml";
  std::set<int> pose_files;
  for (const std::string& name : run.outputs()) {
    if (name == accepted_log || name == rejected_log) continue;
    if ((flags & flag_cluster) && name == clusters_log) continue;
    if ((flags & flag_report) && (name == page || name == script)) {
      if (name == page && !ruvo::fuzz::ends_with(run.contents(name), "</html>\n"))
        run.fail("the report " + name + " does not end in </html>");
      if (name == script) run.expect_whole_lines(name);
      continue;
    }
    const std::string prefix = base + "-";
    char* end = nullptr;
    const long pose = name.compare(0, prefix.size(), prefix) == 0 && ruvo::fuzz::ends_with(name, ".pdb")
                          ? std::strtol(name.c_str() + prefix.size(), &end, 10)
                          : 0;
    if (pose < 1 || std::string(end) != ".pdb" || (readable && pose > docking.pose_count))
      run.fail("the run wrote a file it has no name for: " + name);
    run.expect_whole_pdb(name);
    pose_files.insert(static_cast<int>(pose) - 1);
  }

  const std::string name_column = ruvo::format_message("%-16s    ", base.c_str());
  const int pose_count = readable ? docking.pose_count : -1;
  std::vector<int> accepted = logged_poses(run, accepted_log, name_column, pose_count);
  const std::vector<int> rejected = logged_poses(run, rejected_log, name_column, pose_count);
  for (int& pose : accepted) --pose;
  const std::set<int> accepted_set(accepted.begin(), accepted.end());

  if (!run.succeeded()) {
    // A run that stopped leaves files only for poses its accepted log names.
    for (int pose : pose_files)
      if (accepted_set.count(pose) == 0)
        run.fail("the failed run left " + base + "-" + std::to_string(pose + 1) + ".pdb, a pose its log does not accept");
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }

  if (!readable) run.fail("the run succeeded on a docking output that cannot be read");
  if (!ruvo::fuzz::exists(accepted_log) || !ruvo::fuzz::exists(rejected_log)) run.fail("a log is missing");
  // Each pose in exactly one log, each log in pose order.
  std::vector<int> all(accepted.begin(), accepted.end());
  for (int pose : rejected) all.push_back(pose - 1);
  std::sort(all.begin(), all.end());
  bool every_pose_once = static_cast<int>(all.size()) == docking.pose_count;
  for (size_t k = 0; every_pose_once && k < all.size(); ++k) every_pose_once = all[k] == static_cast<int>(k);
  if (!every_pose_once || !std::is_sorted(accepted.begin(), accepted.end()) ||
      !std::is_sorted(rejected.begin(), rejected.end()))
    run.fail("the logs do not hold every pose once, in order");
  if ((flags & flag_report) && (!ruvo::fuzz::exists(page) || !ruvo::fuzz::exists(script)))
    run.fail("the report or its PyMOL script is missing");

  // The poses that get a file: every accepted one, the best --top of them, or the centres of
  // the clusters (the first --top).
  std::vector<int> chosen;
  if (flags & flag_cluster) {
    if (!ruvo::fuzz::exists(clusters_log)) run.fail("the clusters log is missing");
    const std::vector<std::vector<int>> clusters = logged_clusters(run, clusters_log);
    ruvo::Molecule ligand;
    ruvo::read_pdb(ligand_file.c_str(), ligand);
    ruvo::Selection measured;
    ruvo::match_atoms((flags & flag_selection) ? selection.c_str() : "/*/*/CA", measured, ligand);
    const ruvo::PointMoments moments =
        ruvo::point_moments(ruvo::gather_coordinates(measured.ordinals, ligand), measured.count);
    const std::vector<std::vector<int>> expected =
        clusters_of_all_pairs(docking, accepted, moments, double(static_cast<float>(std::strtod(radius, nullptr))));
    if (clusters != expected) {
      std::string text;
      for (size_t k = 0; k < expected.size(); ++k) text += "\n    cluster " + std::to_string(k + 1) + ":" + pose_list(expected[k]);
      run.fail("the clusters log differs from the clusters of all pairs:" + text);
    }
    for (const std::vector<int>& cluster : clusters) chosen.push_back(cluster[0]);
  } else {
    chosen = (flags & flag_top) ? by_score(docking, accepted) : accepted;
  }
  if ((flags & flag_top) && chosen.size() > static_cast<size_t>(top)) chosen.resize(static_cast<size_t>(top));
  const std::set<int> chosen_set(chosen.begin(), chosen.end());
  if (pose_files != chosen_set)
    run.fail("pose files for" + pose_list(std::vector<int>(pose_files.begin(), pose_files.end())) +
             " where the run chose" + pose_list(std::vector<int>(chosen_set.begin(), chosen_set.end())));
  ruvo::fuzz::scratch_folder().leave();
  return 0;
}
