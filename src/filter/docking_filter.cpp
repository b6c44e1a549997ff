// run_docking_filter: every pose sorted into a log by membrane geometry or restraints, then the
// files of the accepted poses (all of them, the best N, or the centres of their clusters).
#include "filter/docking_filter.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "docking/pose.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/pose_clusters.hpp"
#include "filter/pose_export.hpp"
#include "filter/progress.hpp"
#include "filter/run_report.hpp"
#include "structure/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

// What accepted poses become: each a file at once, or with --cluster or --top, files for the
// poses chosen once every pose is decided.
class AcceptedPoses {
 public:
  AcceptedPoses(const RunOptions& options, const DockingRun& run, Molecule& ligand, const Molecule& receptor,
                RunReport& report)
      : options_(options), run_(run), ligand_(ligand), receptor_(receptor), report_(report), unmoved_(ligand.coords),
        deferred_(options.cluster_given || options.top_given) {
    if (options.complex_given) renaming_ = ligand_chain_renaming(receptor, ligand);
    if (options.cluster_given) {
      // The atoms the clusters are measured on, as read (no pose applied yet).
      const char* pattern = options.export_selection_given ? options.export_selection : export_default_selection;
      Selection selection;
      match_atoms(pattern, selection, ligand);
      if (selection.count == 0)
        throw FatalError(exit_bad_command_line,
                         format_message("No ligand atom selected by %s for clustering\n", pattern));
      moments_ = point_moments(gather_coordinates(selection.ordinals, ligand), selection.count);
    }
  }

  void accept(int pose) {
    ++accepted_count_;
    if (deferred_)
      accepted_.push_back(pose);
    else
      write(pose);
  }

  // The clusters and the pose files of a deferred run.
  void finish() {
    if (!deferred_) return;
    std::vector<int> chosen;
    if (options_.cluster_given) {
      const std::vector<PoseCluster> clusters = cluster_poses(run_, accepted_, moments_, options_.cluster_radius);
      write_clusters_log(clusters);
      report_.clusters(clusters);
      cluster_count_ = static_cast<int>(clusters.size());
      for (const PoseCluster& cluster : clusters) chosen.push_back(cluster.centre);
    } else {
      chosen = accepted_;
      sort_by_score(run_, chosen);
    }
    if (options_.top_given && chosen.size() > static_cast<size_t>(options_.top_count))
      chosen.resize(static_cast<size_t>(options_.top_count));
    for (int pose : chosen) {
      stop_if_interrupted();
      write(pose);
    }
  }

  // For the summary line: "498 accepted, 53502 rejected, 94 clusters; 94 pose files written
  // as base-<pose>.pdb".
  std::string summary(int pose_count) const {
    std::string text = format_message("%d poses read, %d accepted, %d rejected", pose_count, accepted_count_,
                                      pose_count - accepted_count_);
    if (options_.cluster_given) text += format_message(", %d clusters", cluster_count_);
    text += format_message("; %d %s written as %s-<pose>.pdb", files_written_,
                           files_written_ == 1 ? "pose file" : "pose files", options_.output_basename);
    return text;
  }

 private:
  // The ligand moved from its unmoved copy into the pose, written as "%s-%d.pdb" (with the
  // receptor when whole complexes are asked for).
  void write(int pose) {
    transform_pose(pose, ligand_.atom_count, unmoved_, ligand_.coords, run_);
    const std::string path = format_message("%s-%d.pdb", options_.output_basename, pose + 1);
    if (options_.complex_given)
      write_complex_pdb(path.c_str(), receptor_, ligand_, renaming_);
    else
      write_pdb(path.c_str(), ligand_);
    ++files_written_;
    report_.written(pose, path);
  }

  void write_clusters_log(const std::vector<PoseCluster>& clusters) {
    OutputFile log(format_message("%s-clusters.log", options_.output_basename).c_str());
    std::fputs(clusters_header, log.get());
    int rank = 0;
    for (const PoseCluster& cluster : clusters) {
      const int centre = cluster.centre;
      std::fprintf(log.get(), cluster_line_start, ++rank, centre + 1, static_cast<int>(cluster.members.size()),
                   double(run_.scores[centre]), double(pose_z_tilt(run_, centre)), pose_z_off(run_, centre));
      for (int member : cluster.members) std::fprintf(log.get(), cluster_member, member + 1);
      std::fputs("\n", log.get());
      log.check();
    }
    log.close();
  }

  const RunOptions& options_;
  const DockingRun& run_;
  Molecule& ligand_;
  const Molecule& receptor_;
  RunReport& report_;
  const CoordinateBlock unmoved_;  // every pose starts from the ligand as read
  const bool deferred_;
  ChainRenaming renaming_{};
  PointMoments moments_;
  std::vector<int> accepted_;
  int accepted_count_ = 0, cluster_count_ = 0, files_written_ = 0;
};

void run_geometric_criterion(const RunOptions& options, const DockingRun& run, AcceptedPoses& poses,
                             OutputFile& accepted, OutputFile& rejected, Progress& progress, RunReport& report) {
  std::fputs(accepted_geometry_header, accepted.get());
  std::fputs(rejected_geometry_header, rejected.get());
  for (int i = 0; i < run.pose_count; ++i) {
    stop_if_interrupted();
    progress.at(i);
    const float z_tor = pose_z_tilt(run, i);
    const double z_off = pose_z_off(run, i);
    // Strict tests; a NaN fails both.
    const bool accept = z_tor < options.max_angle && z_off < options.max_offset;
    OutputFile& log = accept ? accepted : rejected;
    std::fprintf(log.get(), geometry_pose_line, options.output_basename, i + 1, double(run.scores[i]),
                 double(z_tor), z_off);
    log.check();
    report.decided(i, accept);
    if (!accept) continue;
    poses.accept(i);
  }
}

void run_distance_criterion(const RunOptions& options, const DockingRun& run, const Molecule& ligand,
                            const Molecule& target, const char* ligand_file, const char* target_file,
                            AcceptedPoses& poses, OutputFile& accepted, OutputFile& rejected,
                            Progress& progress, RunReport& report) {
  std::fprintf(accepted.get(), distance_header_first_line, options.input_file);
  std::fputs(accepted_distance_header_start, accepted.get());
  std::fprintf(rejected.get(), distance_header_first_line, options.input_file);
  std::fputs(rejected_distance_header_start, rejected.get());
  ConstraintList list;
  read_distance_constraints(options.distance_file, list, target, ligand, target_file, ligand_file);
  report.restraints(list, target, ligand);
  std::vector<float> limits;
  for (const DistanceConstraint& constraint : list.constraints) limits.push_back(constraint.max_distance);
  write_distance_columns(accepted.get(), limits);
  write_distance_columns(rejected.get(), limits);

  // No pose has been applied to the ligand yet: its coords are the unmoved points.
  const CoordinateBlock target_points = gather_coordinates(target_ordinals(list), target);
  const CoordinateBlock unmoved_points = gather_coordinates(ligand_ordinals(list), ligand);
  CoordinateBlock moved_points(list.count);
  std::vector<float> distances;
  for (int i = 0; i < run.pose_count; ++i) {
    stop_if_interrupted();
    progress.at(i);
    transform_points(i, list.count, unmoved_points, moved_points, run);
    const bool accept = measure_constraints(list, target_points, moved_points, distances);
    OutputFile& log = accept ? accepted : rejected;
    std::fprintf(log.get(), distance_pose_line_start, options.output_basename, i + 1, double(run.scores[i]));
    write_distance_columns(log.get(), distances);
    log.check();
    report.decided(i, accept, distances);
    if (!accept) continue;
    poses.accept(i);
  }
}

}  // namespace

void run_docking_filter(const RunOptions& options) {
  RunReport report(options);
  DockingRun run;
  read_docking_output(options.input_file, run);
  Molecule ligand, target;
  const char* ligand_file = ligand_path(options, run);
  const char* target_file = receptor_path(options, run);
  read_pdb(ligand_file, ligand);
  // Read under both criteria, though only the distance criterion uses it.
  read_pdb(target_file, target);
  Progress progress("pose", run.pose_count);
  AcceptedPoses poses(options, run, ligand, target, report);
  OutputFile accepted(format_message("%s-acce.log", options.output_basename).c_str());
  OutputFile rejected(format_message("%s-reje.log", options.output_basename).c_str());
  if (options.distance_given)
    run_distance_criterion(options, run, ligand, target, ligand_file, target_file, poses, accepted, rejected,
                           progress, report);
  else
    run_geometric_criterion(options, run, poses, accepted, rejected, progress, report);
  accepted.close();
  rejected.close();
  poses.finish();
  report.finish(run, target, target_file, ligand_file);
  progress.summary(poses.summary(run.pose_count) + report.summary());
}

}  // namespace ruvo
