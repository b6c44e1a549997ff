// What a -z run may measure of every pose beside the membrane geometry or the restraints of -d:
// ambiguous restraints (--air) and the interface in the membrane slab (--slab), which take part
// in the verdict, and the comparison with a known complex (--native), which does not.
//
// A run goes through them in this order: prepare (files read and every refusal, before any log
// is created), measure (every pose, on every thread, before any pose is decided), the verdicts,
// the clusters, then write_other_logs (their logs, from what measure kept and, for --native,
// worked out then: its lines name each pose's cluster).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "base/run_options.hpp"
#include "docking/docking_run.hpp"
#include "filter/run_result.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

// The inputs every criterion sees. The receptor is the structure held fixed (-t or the
// header's); the ligand is as read, no pose applied.
struct PoseInputs {
  const RunOptions& options;
  const DockingRun& run;
  const Molecule& ligand;
  const Molecule& receptor;
  const char* ligand_file;
  const char* receptor_file;
};

// The bits of PoseMeasures::failed: which of these criteria a pose failed.
enum OtherCriterion : unsigned char { failed_air = 1, failed_slab = 2 };

// One criterion or measure, made by its option's factory (nullptr when not asked for).
class PoseCriterion {
 public:
  virtual ~PoseCriterion() = default;
  // The files it reads and the files it writes, for the run's check that no output is one of
  // its inputs.
  virtual void add_files(std::vector<std::string>& /*inputs*/, std::vector<std::string>& /*outputs*/) const {}
  // Reads what it needs and refuses what it cannot use; before any log exists.
  virtual void prepare() {}
  // Every pose measured; a pose that fails it has its bit set in result.poses[i].failed.
  virtual void measure(RunResult& /*result*/) {}
  // Its log, once the poses are decided and clustered.
  virtual void write_log(RunResult& /*result*/) {}
  // Lines for a terminal after the run's closing line (each without "ruvo: " and newline).
  virtual void summary(const RunResult& /*result*/, std::vector<std::string>& /*lines*/) const {}
};

// The lines of a log of every pose after its header, in pose order: put_lines(first, end, text)
// appends those of poses [first, end) to text. They are made on `threads` threads a stretch of
// poses at a time (so that what is held stays a few megabytes whatever the run) and written to
// the log checked; a signal stops the run between stretches.
void write_pose_lines(OutputFile& log, int pose_count, int threads,
                      const std::function<void(int first, int end, std::string& text)>& put_lines);

// Those the run's options ask for, in the order their logs are written.
class OtherCriteria {
 public:
  explicit OtherCriteria(const PoseInputs& inputs);

  void add_files(std::vector<std::string>& inputs, std::vector<std::string>& outputs) const {
    for (const auto& criterion : criteria_) criterion->add_files(inputs, outputs);
  }
  void prepare() {
    for (const auto& criterion : criteria_) criterion->prepare();
  }
  void measure(RunResult& result) {
    for (const auto& criterion : criteria_) criterion->measure(result);
  }
  void write_logs(RunResult& result) {
    for (const auto& criterion : criteria_) criterion->write_log(result);
  }
  std::vector<std::string> summary(const RunResult& result) const {
    std::vector<std::string> lines;
    for (const auto& criterion : criteria_) criterion->summary(result, lines);
    return lines;
  }

 private:
  std::vector<std::unique_ptr<PoseCriterion>> criteria_;
};

}  // namespace ruvo
