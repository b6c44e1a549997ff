// run_docking_filter: every pose sorted into a log by membrane geometry or restraints, then the
// files of the accepted poses (all of them, the best N, or the centres of their clusters).
#include "filter/docking_filter.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "base/ordered_work.hpp"
#include "docking/pose.hpp"
#include "docking/ring_pose.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/other_criteria.hpp"
#include "filter/pose_clusters.hpp"
#include "filter/pose_export.hpp"
#include "filter/progress.hpp"
#include "filter/ring_run.hpp"
#include "filter/run_logs.hpp"
#include "filter/run_report.hpp"
#include "filter/run_result.hpp"
#include "base/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

// A pose file made on a worker thread: written and closed there under its temporary name,
// renamed onto its name on the run's own thread, in pose order.
struct PoseFileTask {
  int pose = 0;
  RunLogs::Ends log_ends;  // the two logs just after the pose's line
  std::optional<WholeFile> file;
};

// What a worker keeps from one pose file to the next: the posed ligand and the file's bytes.
struct PoseWriter {
  CoordinateBlock posed;
  PoseFileBytes bytes;
};

PoseFileTemplate pose_file_template(const RunOptions& options, const DockingRun& run, const Molecule& ligand,
                                    const Molecule& receptor, const ChainRenaming& renaming) {
  // A ring is always written whole.
  if (run.layout == layout_ring) return PoseFileTemplate(ligand, ring_chain_naming(ligand, run.symmetry_order));
  return options.complex_given ? PoseFileTemplate(receptor, ligand, renaming) : PoseFileTemplate(ligand);
}

// The pose file workers a run starts with; more are started while the files outrun them. Each
// file is named on the run's own thread, one after another in one folder, so small files (a few
// hundred atoms) keep two to four workers busy and the rest would only wait on the folder's
// lock: 54,000 poses of a 500-atom ligand with 331 files took 37-38 ms on 3 or 4 threads
// against 50 ms on 15, 540,000 poses 244 against 287 ms (medians of 7).
constexpr int first_file_workers = 2;
// And the most it gets: past eight, the workers wait on the naming thread and on each other
// (a heavy run of 5,786 files of 400 KB took 0.235 s on 8 threads, 0.32 on 6, 0.39 on 11 and
// on 15, its context switches growing from 1,800 to 8,000; 540,000 poses of the small ligand
// 0.222 s on 8 against 0.238 on 15). Only a file of much work each gains from more: 500 C5
// rings of 15,000 atoms took 0.125 s on 11 or 15 threads against 0.141 on 8, still below the
// time of writing their bytes from one buffer.
constexpr int most_file_workers = 8;

// Held log bytes beyond this go out as soon as no pose file before them is still being made.
constexpr size_t held_log_bytes = size_t(1) << 20;

// What accepted poses become: each a file at once, or with --cluster or --top, files for the
// poses chosen once every pose is decided; and the two logs, which this class holds.
//
// The outcome does not depend on --threads, whatever fails, a full disk included. It is that
// of one thread doing, pose after pose: the pose's line into its log; for a pose that gets a
// file, both logs written out, then the file. The logs reach the disk only in that order, and
// each pose file takes its name only once the logs hold its line. The workers write files ahead
// under temporary names; a write that fails among them may have failed only for the room the
// files ahead took, so the run then drops every file not yet named, takes a failed log write
// back, and goes on one file at a time from the first that failed, as one thread would have.
// A run that stops leaves: the first failure in pose order reported (a log counts at the first
// pose whose line did not fit); both logs with the lines of every pose before it, whole, and no
// later one; a file for every accepted pose in them, and no other.
class AcceptedPoses {
 public:
  // `standing`: the pose numbers whose file names stood in the folder when the run began, when
  // the folder could be read.
  AcceptedPoses(const RunOptions& options, const DockingRun& run, const Molecule& ligand, const Molecule& receptor,
                RunResult& result, Progress& progress, std::optional<std::vector<int>> standing)
      : options_(options), run_(run), ligand_(ligand), result_(result), progress_(progress),
        standing_(std::move(standing)), unmoved_(ligand.coords),
        deferred_(options.cluster_given || options.top_given),
        renaming_(options.complex_given && run.layout != layout_ring ? ligand_chain_renaming(receptor, ligand)
                                                                     : ChainRenaming{}),
        file_template_(pose_file_template(options, run, ligand, receptor, renaming_)),
        writers_(static_cast<size_t>(worker_count(options, run) > 0 ? worker_count(options, run) : 1)),
        work_(worker_count(options, run), 4 * worker_count(options, run),
              [this](PoseFileTask& task, int worker) { make_file(task, writers_[static_cast<size_t>(worker)]); },
              first_file_workers) {
    one_at_a_time_ = work_.workers() == 0;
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

  // A run stopped on its own thread (a signal, a restraint that selects no atom) still has a
  // whole file for every pose it logged as accepted, and the lines it logged, as one thread
  // would have left them.
  ~AcceptedPoses() {
    if (failed_) return;
    try {
      write_pending();
      if (logs_) logs_->release_all();
    } catch (...) {
      // The run is already stopping with its own message.
    }
  }

  // The two logs, created now: after every check that needs no file.
  RunLogs& open_logs() {
    logs_.emplace(format_message("%s-acce.log", options_.output_basename),
                  format_message("%s-reje.log", options_.output_basename));
    return *logs_;
  }

  // The line of a pose decided, into its log; an accepted pose's file follows it.
  void decided(int pose, bool accept, const LogLine& line) { decided(pose, accept, line.data(), line.size()); }
  void decided(int pose, bool accept, const char* line, size_t length) {
    logs_->of(accept).add(pose, line, length);
    if (accept) {
      ++result_.accepted_count;
      if (deferred_)
        accepted_.push_back(pose);
      else
        write(pose);
    }
    if (logs_->held() >= held_log_bytes) release_held_lines();
  }

  // Every pose file started so far under its name, then every line logged written out and both
  // logs closed; the first that failed stops the run.
  void close_logs() {
    write_pending();
    try {
      logs_->close();
    } catch (...) {
      failed_ = true;
      throw;
    }
    logs_.reset();
  }

  // The clusters of a --cluster run and their log.
  void cluster() {
    if (!options_.cluster_given) return;
    result_.clusters = cluster_poses(run_, accepted_, moments_, options_.cluster_radius);
    if (options_.cluster_rank_size) rank_clusters_by_size(result_.clusters);
    if (options_.distance_given && !options_.report_given) {
      // Restraints decided the run and no report shows every pose: z-tor and z-off of the
      // centres alone, the only ones the clusters log holds.
      for (const PoseCluster& cluster : result_.clusters) {
        PoseMeasures& measures = result_.poses[static_cast<size_t>(cluster.centre)];
        measures.z_tor = pose_z_tilt(run_, cluster.centre);
        measures.z_off = pose_z_off(run_, cluster.centre);
      }
    }
    write_clusters_log(result_.clusters);
    cluster_count_ = static_cast<int>(result_.clusters.size());
  }

  // The pose files of a deferred run: the cluster centres or the best by score.
  void write_chosen() {
    if (!deferred_) return;
    std::vector<int> chosen;
    if (options_.cluster_given) {
      for (const PoseCluster& cluster : result_.clusters) chosen.push_back(cluster.centre);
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
    write_pending();
  }

  // For the summary line: "498 accepted, 53502 rejected, 94 clusters; 94 pose files written
  // as base-<pose>.pdb".
  std::string summary(int pose_count) const {
    const int accepted = static_cast<int>(result_.accepted_count);
    std::string text =
        format_message("%d poses read, %d accepted, %d rejected", pose_count, accepted, pose_count - accepted);
    if (options_.cluster_given) text += format_message(", %d clusters", cluster_count_);
    text += format_message("; %d %s written as %s-<pose>.pdb", files_written_,
                           files_written_ == 1 ? "pose file" : "pose files", options_.output_basename);
    return text;
  }

 private:
  // One worker per thread beside the run's own, but never more than there are poses, nor more
  // than most_file_workers.
  static int worker_count(const RunOptions& options, const DockingRun& run) {
    if (options.thread_count <= 1) return 0;
    return std::min({options.thread_count, run.pose_count, most_file_workers});
  }

  // The file of one pose, as "%s-%d.pdb": the ligand moved from its unmoved copy into the
  // pose (with the receptor when whole complexes are asked for), or the whole ring of a
  // symmetric run, closed but not yet renamed.
  void make_file(PoseFileTask& task, PoseWriter& writer) const {
    const int points = ligand_.atom_count * (run_.layout == layout_ring ? run_.symmetry_order : 1);
    if (writer.posed.size() != points) writer.posed = CoordinateBlock(points);
    if (run_.layout == layout_ring)
      transform_ring(task.pose, ligand_.atom_count, unmoved_, writer.posed, run_);
    else
      transform_pose(task.pose, ligand_.atom_count, unmoved_, writer.posed, run_);
    file_template_.format(writer.posed, writer.bytes);
    const bool absent = standing_ && !std::binary_search(standing_->begin(), standing_->end(), task.pose + 1);
    task.file.emplace(pose_file_name(options_.output_basename, task.pose).c_str(), absent);
    write_checked(task.file->get(), task.file->path(), writer.bytes.bytes.data(), writer.bytes.bytes.size());
    task.file->close();
  }

  // The logs as they stand (all of them: the line of `pose` is the last one), or none once
  // closed in a deferred run.
  RunLogs::Ends log_ends() const { return logs_ ? logs_->ends() : RunLogs::Ends{}; }

  void write(int pose) {
    if (one_at_a_time_) {
      write_now(pose, log_ends());
      return;
    }
    // A failed file stops the run as soon as it is seen, not a window of poses later.
    while (!one_at_a_time_ && (work_.full() || (work_.taken() < work_.started() && work_.failed())))
      commit_oldest();
    if (one_at_a_time_) {
      write_now(pose, log_ends());
      return;
    }
    PoseFileTask& task = work_.next();
    task.pose = pose;
    task.log_ends = log_ends();
    task.file.reset();
    work_.start();
  }

  void write_pending() {
    while (!one_at_a_time_ && work_.taken() < work_.started()) commit_oldest();
  }

  // Held lines out where no pose file before them is still to be named.
  void release_held_lines() {
    while (!one_at_a_time_ && work_.taken() < work_.started() && logs_->held() >= held_log_bytes) commit_oldest();
    if (one_at_a_time_ || work_.taken() == work_.started()) {
      const RunLogs::Failure failure = logs_->try_release(logs_->ends());
      if (failure.log >= 0) stop(logs_->stop_at(failure));
      logs_->forget_written();
    }
  }

  // One pose on the run's own thread: the logs up to its line, then its file.
  void write_now(int pose, const RunLogs::Ends& ends) {
    if (logs_) {
      const RunLogs::Failure failure = logs_->try_release(ends);
      if (failure.log >= 0) stop(logs_->stop_at(failure));
    }
    PoseFileTask task;
    task.pose = pose;
    try {
      make_file(task, writers_[0]);
      task.file->commit();
    } catch (const FatalError& e) {
      // The failed file's room back before the logs are ended.
      const FatalError failure = e;
      task.file.reset();
      stop(logs_ ? logs_->stop_before(pose, failure) : failure);
    }
    named(task);
  }

  // The oldest file made by a worker under its name, once the logs hold its line. The logs take
  // the lines of the files made after it too, one after another, that are whole already, in
  // one write each (a write a file cost the run's thread a sixth of its time); those files are
  // named at the next calls, each after a new task is handed out. Should that write fail, it is
  // taken back and the files go one at a time, as one thread would have written them.
  void commit_oldest() {
    if (logs_) {
      const long ready = std::max(work_.done_in_a_row(), 1L);
      const RunLogs::Failure failure = logs_->try_release(work_.at(work_.taken() + ready - 1).log_ends);
      if (failure.log >= 0) {
        logs_->undo(failure);
        go_on_one_at_a_time();
        return;
      }
    }
    PoseFileTask* task = nullptr;
    try {
      task = &work_.take();
    } catch (const FatalError&) {
      go_on_one_at_a_time();
      return;
    } catch (const std::bad_alloc&) {
      go_on_one_at_a_time();
      return;
    }
    // A file that is whole but cannot take its name fails as it would on one thread: the
    // rename needs no room.
    try {
      task->file->commit();
    } catch (const FatalError& e) {
      stop(logs_ ? logs_->stop_before(task->pose, e) : e);
    }
    named(*task);
  }

  // A write failed among the workers: every file not yet named is dropped (giving back its
  // room), and the run goes on from the oldest of them on its own thread, one file at a time.
  void go_on_one_at_a_time() {
    work_.drain();
    std::vector<std::pair<int, RunLogs::Ends>> again;
    for (long k = work_.taken(); k < work_.started(); ++k) {
      PoseFileTask& task = work_.at(k);
      again.emplace_back(task.pose, task.log_ends);
      task.file.reset();
    }
    work_.discard();
    one_at_a_time_ = true;
    for (const auto& [pose, ends] : again) write_now(pose, ends);
  }

  // A file named: no pose up to it can stop the run any more, so its lines need no place.
  void named(const PoseFileTask& task) {
    if (logs_) logs_->forget_written(task.pose);
    // So many files are seldom wanted: said once, at the first file past the thousandth.
    if (++files_written_ == 1001 && !options_.top_given)
      progress_.note("more than 1000 pose files; --top N writes only the N best");
    result_.written.push_back(task.pose);
  }

  [[noreturn]] void stop(const FatalError& e) {
    failed_ = true;
    throw e;
  }

  void write_clusters_log(const std::vector<PoseCluster>& clusters) {
    OutputFile log(format_message("%s-clusters.log", options_.output_basename).c_str());
    std::fputs(clusters_header, log.get());
    int rank = 0;
    for (const PoseCluster& cluster : clusters) {
      const int centre = cluster.centre;
      const PoseMeasures& measures = result_.poses[static_cast<size_t>(centre)];
      std::fprintf(log.get(), cluster_line_start, ++rank, centre + 1, static_cast<int>(cluster.members.size()),
                   double(run_.scores[centre]), double(measures.z_tor), measures.z_off);
      for (int member : cluster.members) std::fprintf(log.get(), cluster_member, member + 1);
      std::fputs("\n", log.get());
      log.check();
    }
    log.close();
  }

  const RunOptions& options_;
  const DockingRun& run_;
  const Molecule& ligand_;
  RunResult& result_;  // the clusters and the pose files written go into it
  Progress& progress_;
  const std::optional<std::vector<int>> standing_;
  const CoordinateBlock unmoved_;  // every pose starts from the ligand as read
  const bool deferred_;
  const ChainRenaming renaming_;
  const PoseFileTemplate file_template_;
  PointMoments moments_;
  std::vector<int> accepted_;
  int cluster_count_ = 0, files_written_ = 0;
  bool failed_ = false, one_at_a_time_ = false;
  std::optional<RunLogs> logs_;
  std::vector<PoseWriter> writers_;  // one per worker, each touched by its worker alone
  // Last, so that the workers are joined before anything they use goes. Up to four files per
  // worker wait ahead of their names: accepted poses come in bursts, and the workers stay busy
  // through the gaps between them.
  OrderedWork<PoseFileTask> work_;
};

// The measures of a run of poses and their log lines, worked out ahead of the thread that
// decides and logs them.
constexpr int geometry_block_poses = 1024;
struct PoseGeometryBlock {
  int first = 0, count = 0;
  float z_tor[geometry_block_poses];
  double z_off[geometry_block_poses];
  LogLine lines;                          // the block's lines, one after another
  size_t line_end[geometry_block_poses];  // where each pose's line ends in them
};

// A few workers keep the deciding thread fed: each pose's sines, cosines and arc cosine cost
// about as much as its log line, and the line as much again as deciding and logging it.
constexpr int geometry_workers = 3;

void run_geometric_criterion(const RunOptions& options, const DockingRun& run, AcceptedPoses& poses,
                             RunLogs& logs, Progress& progress, RunResult& result) {
  logs.accepted().add(-1, accepted_geometry_header);
  logs.rejected().add(-1, rejected_geometry_header);
  const std::string name_column = format_message("%-16s    ", options.output_basename);
  const int blocks = (run.pose_count + geometry_block_poses - 1) / geometry_block_poses;
  const int workers = options.thread_count > 1 ? std::min({options.thread_count - 1, geometry_workers, blocks}) : 0;
  // Blocks take the same time each: two per worker keep a worker's next block waiting.
  OrderedWork<PoseGeometryBlock> geometry(workers, 2 * workers, [&run, &name_column](PoseGeometryBlock& block, int) {
    block.lines.clear();
    for (int k = 0; k < block.count; ++k) {
      const int i = block.first + k;
      block.z_tor[k] = pose_z_tilt(run, i);
      block.z_off[k] = pose_z_off(run, i);
      put_geometry_pose_line(block.lines, name_column, i + 1, run.scores[i], block.z_tor[k], block.z_off[k]);
      block.line_end[k] = block.lines.size();
    }
  });
  auto fill = [&run](PoseGeometryBlock& block, long index) {
    block.first = static_cast<int>(index) * geometry_block_poses;
    block.count = std::min(geometry_block_poses, run.pose_count - block.first);
  };
  geometry.feed(blocks, fill, [&](const PoseGeometryBlock& block, long) {
    for (int k = 0; k < block.count; ++k) {
      const int i = block.first + k;
      stop_if_interrupted();
      progress.at(i);
      PoseMeasures& measures = result.poses[static_cast<size_t>(i)];
      measures.z_tor = block.z_tor[k];
      measures.z_off = block.z_off[k];
      // Strict tests; a NaN fails both.
      const bool accept =
          measures.z_tor < options.max_angle && measures.z_off < options.max_offset && measures.failed == 0;
      measures.verdict = accept ? pose_accepted : pose_rejected;
      const size_t start = k == 0 ? 0 : block.line_end[k - 1];
      poses.decided(i, accept, block.lines.data() + start, block.line_end[k] - start);
    }
  });
}

void run_distance_criterion(const RunOptions& options, const DockingRun& run, const Molecule& ligand,
                            const Molecule& target, const char* ligand_file, const char* target_file,
                            AcceptedPoses& poses, RunLogs& logs, Progress& progress, RunResult& result) {
  const std::string first_line = format_message(distance_header_first_line, options.input_file);
  logs.accepted().add(-1, first_line + accepted_distance_header_start);
  logs.rejected().add(-1, first_line + rejected_distance_header_start);
  ConstraintList& list = result.restraints;
  read_distance_constraints(options.distance_file, list, target, ligand, target_file, ligand_file);
  const size_t count = list.constraints.size();
  result.distances.assign(static_cast<size_t>(run.pose_count) * count, NAN);
  // z-tor and z-off of every pose only for the report's figures (the clusters log shows those
  // of the centres, worked out once the clusters are known).
  const bool geometry_shown = options.report_given;
  std::vector<float> limits;
  for (const DistanceConstraint& constraint : list.constraints) limits.push_back(constraint.max_distance);
  LogLine line;
  put_distance_columns(line, limits);
  logs.accepted().add(-1, line.data(), line.size());
  logs.rejected().add(-1, line.data(), line.size());
  const std::string name_column = format_message("%-16s    ", options.output_basename);

  // No pose has been applied to the ligand yet: its coords are the unmoved points.
  const CoordinateBlock target_points = gather_coordinates(target_ordinals(list), target);
  const CoordinateBlock unmoved_points = gather_coordinates(ligand_ordinals(list), ligand);
  CoordinateBlock moved_points(list.count);
  std::vector<float> distances;
  for (int i = 0; i < run.pose_count; ++i) {
    stop_if_interrupted();
    progress.at(i);
    bool accept;
    if (run.layout == layout_ring) {
      accept = measure_ring_constraints(run, i, list, target_points, unmoved_points, distances);
    } else {
      transform_points(i, list.count, unmoved_points, moved_points, run);
      accept = measure_constraints(list, target_points, moved_points, distances);
    }
    PoseMeasures& measures = result.poses[static_cast<size_t>(i)];
    accept = accept && measures.failed == 0;
    measures.verdict = accept ? pose_accepted : pose_rejected;
    if (geometry_shown) {
      measures.z_tor = pose_z_tilt(run, i);
      measures.z_off = pose_z_off(run, i);
    }
    std::copy_n(distances.begin(), std::min(count, distances.size()),
                result.distances.begin() + static_cast<long>(static_cast<size_t>(i) * count));
    line.clear();
    put_distance_pose_line(line, name_column, i + 1, run.scores[i], distances);
    poses.decided(i, accept, line);
  }
}

}  // namespace

void put_geometry_pose_line(LogLine& line, const std::string& name_column, int pose_number, float score,
                            float z_tor, double z_off) {
  line.put_text(name_column);
  line.put_int(pose_number);
  line.put_text("  ", 2);
  line.put_fixed(double(score));
  line.put_text(" ", 1);
  line.put_fixed(double(z_tor));
  line.put_text(" ", 1);
  line.put_fixed(z_off);
  line.put_text("\n", 1);
}

namespace {

// Every file the run may write, against every file it reads: none may be one of them. Gives
// back the numbers of the pose files whose names stand already, when the folder was read.
std::optional<std::vector<int>> refuse_inputs_as_outputs(const RunOptions& options, const DockingRun& run,
                                                         const char* ligand_file, const char* target_file,
                                                         const OtherCriteria& criteria) {
  std::vector<std::string> inputs = {options.input_file, ligand_file, target_file};
  if (options.distance_given) inputs.push_back(options.distance_file);
  std::vector<std::string> outputs;
  criteria.add_files(inputs, outputs);
  for (const std::string& output : outputs) refuse_input_as_output(output, inputs);
  const std::string base = options.output_basename;
  for (const char* log : {"-acce.log", "-reje.log"}) refuse_input_as_output(base + log, inputs);
  if (options.cluster_given) refuse_input_as_output(base + "-clusters.log", inputs);
  if (options.report_given) {
    refuse_input_as_output(options.report_file, inputs);
    refuse_input_as_output(pymol_script_path(options.report_file, options.output_basename), inputs);
  }
  return refuse_numbered_outputs(base + "-", ".pdb", run.pose_count, inputs);
}

}  // namespace

void run_docking_filter(const RunOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  DockingRun run;
  read_docking_output(options.input_file, run, options.thread_count);
  check_ring_options(options, run);
  Molecule ligand, target;
  const char* ligand_file = ligand_path(options, run);
  const char* target_file = receptor_path(options, run);
  read_pdb(ligand_file, ligand, options.thread_count);
  // Read in every run: -d, --complex and the criteria beside the geometry use it.
  read_pdb(target_file, target, options.thread_count);
  const PoseInputs inputs{options, run, ligand, target, ligand_file, target_file};
  OtherCriteria criteria(inputs);
  std::optional<std::vector<int>> standing = refuse_inputs_as_outputs(options, run, ligand_file, target_file, criteria);
  criteria.prepare();
  RunReport report(options, start);
  Progress progress("pose", run.pose_count);
  RunResult result;
  result.poses.resize(static_cast<size_t>(run.pose_count));
  criteria.measure(result);
  AcceptedPoses poses(options, run, ligand, target, result, progress, std::move(standing));
  RunLogs& logs = poses.open_logs();
  if (options.distance_given)
    run_distance_criterion(options, run, ligand, target, ligand_file, target_file, poses, logs, progress, result);
  else
    run_geometric_criterion(options, run, poses, logs, progress, result);
  poses.close_logs();
  poses.cluster();
  criteria.write_logs(result);
  poses.write_chosen();
  report.finish(run, result, target, ligand, target_file, ligand_file);
  progress.summary(poses.summary(run.pose_count) + report.summary());
  for (const std::string& line : criteria.summary(result)) progress.note(line.c_str());
}

}  // namespace ruvo
