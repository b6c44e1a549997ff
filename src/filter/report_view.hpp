// What the run report's page and script are made from once the run is over, and the helpers
// the page, its figures and the script share.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/run_options.hpp"
#include "docking/docking_run.hpp"
#include "filter/pose_clusters.hpp"
#include "filter/run_report.hpp"
#include "filter/run_result.hpp"
#include "structure/molecule.hpp"
#include "text/svg_figure.hpp"

namespace ruvo::report {

// Colours that colour-blind readers tell apart, and that stay apart in grey print.
constexpr const char* accepted_colour = "#0072b2";
constexpr const char* rejected_colour = "#e69f00";
constexpr const char* region_colour = "#d55e00";
// The tilt of a pose lies in [0, π]: an axis to 3.15 binned by 0.05 rad puts a round -a on an edge.
constexpr double tilt_axis_end = 3.15;
// Rows beyond these go to the logs only: the page must stay small whatever the run.
constexpr size_t listed_cluster_limit = 1000;
constexpr size_t charted_cluster_limit = 500;
constexpr size_t charted_restraint_limit = 60;
constexpr size_t listed_file_limit = 200;
constexpr size_t best_pose_count = 10;

// What the page and the script are made from, once the run is over: the run's own measures,
// read where they are, and a few entries per pose file.
struct View {
  const RunOptions& options;
  const DockingRun& run;
  const RunResult& result;
  const std::vector<RunReport::Restraint>& restraints;
  const std::vector<PoseCluster>& clusters;
  const std::vector<int>& written;  // the poses of the files written, in writing order
  std::string target_file, ligand_file;
  std::string folder;  // the report's, absolute
  std::string script_path;
  double seconds = 0;
  // The written poses by rank (the clusters' order, else by score): the page's swatches and the
  // script colour them alike.
  std::vector<int> ranked{};
  // Each written pose, by pose, with its place in `ranked` from 1 (0 when not ranked).
  struct WrittenPose {
    int pose = 0, rank = 0;
  };
  std::vector<WrittenPose> by_pose{};

  long accepted_count() const { return result.accepted_count; }
  bool accepted(int pose) const { return result.accepted(pose); }
  double z_tor(int pose) const { return result.poses[static_cast<size_t>(pose)].z_tor; }
  double z_off(int pose) const { return result.poses[static_cast<size_t>(pose)].z_off; }
  double distance(int pose, size_t restraint) const { return result.distances_of(pose)[restraint]; }
  const WrittenPose* written_pose(int pose) const {
    auto at = std::lower_bound(by_pose.begin(), by_pose.end(), pose,
                               [](const WrittenPose& w, int p) { return w.pose < p; });
    return at != by_pose.end() && at->pose == pose ? &*at : nullptr;
  }
  std::string colour_of(int pose) const {
    const WrittenPose* w = written_pose(pose);
    const int rank = w != nullptr ? w->rank : 0;
    return rank > 0 ? hex_colour(rank_colour(rank, static_cast<int>(ranked.size()))) : "#b8bec8";
  }
  // The path the pose was written to, or "".
  std::string written_path(int pose) const {
    return written_pose(pose) != nullptr ? pose_file_name(options.output_basename, pose) : std::string();
  }
  // The path of entry k of `written`.
  std::string written_file(size_t k) const { return pose_file_name(options.output_basename, written[k]); }
};

std::string thousands(long value);
// "1 pose", "54,000 poses".
std::string counted(long count, const char* noun);
std::string share(long part, long whole);
std::string fixed3(double value);
std::string size_text(const std::string& path);
// `path` as a link from the report's folder.
std::string file_link(const View& v, const std::string& path);
// The pose file of `pose` from the report's folder, when one was written.
std::string written_link(const View& v, int pose);
std::string figure(const std::string& id, const std::string& heading, const std::string& svg,
                   const std::string& caption, const std::string& cls = "");

// The figures: the maps of z-off against z-tor, the scores, one restraint's distances and the
// cluster sizes.
std::string pose_maps(const View& v);
std::string score_figure(const View& v);
// Restraint k's distances over all poses, `fails` of them broken, `fails_alone` by it alone.
std::string restraint_figure(const View& v, size_t k, long fails, long fails_alone);
std::string cluster_size_figure(const View& v);

// --slab: the share of each pose's interface in the membrane slab, and the slab's two planes
// for the script.
std::string slab_section(const View& v);
std::string membrane_planes(const View& v, const Molecule& target);
// With --native: the section "Against the known complex", and the cluster table's two cells of
// DockQ (its best member's and its centre's).
std::string native_section(const View& v);
std::string native_cluster_cells(const View& v, const PoseCluster& cluster);

// The whole page, written as `report_path`.
std::string page(const View& v, const std::string& report_path);

// A name the script's comments may show as it is: plain characters and '/', not starting with
// '-'. PyMOL reads on past a ';' or a trailing '\' even in a comment, and a line break would
// start a command, so any other name is left out of the comments.
bool plain_word(const std::string& text);
// The command that runs the script from its folder. Its name has passed pymol_can_run: quotes
// around it are needed for blanks only, and hold it whole.
std::string pymol_command(const std::string& script_path);
// A script name `pymol NAME` runs as the one file: PyMOL hands the name of a script it is given
// to its own command reader, which ends the name at a ';' or a line break (also those of
// Unicode), expands $VARIABLES and a leading ~, strips leading blanks and joins a line ending
// in '\' to the next. Only plain characters and blanks, not a blank first, are let through.
bool pymol_can_run(const std::string& name);
std::string pymol_script(const View& v, const Molecule& target);

}  // namespace ruvo::report
