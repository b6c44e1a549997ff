// The --air criterion of a -z run and its log, BASE-air.log.
#include "filter/air_criterion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "base/interrupt.hpp"
#include "base/parallel_blocks.hpp"
#include "docking/pose.hpp"
#include "docking/ring_pose.hpp"
#include "filter/ambiguous_restraints.hpp"
#include "structure/restraint_file.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

// Poses per block of the measuring threads: enough to keep a block's cost well above the cost
// of taking it.
constexpr long air_block_poses = 64;

class AirCriterion : public PoseCriterion {
 public:
  explicit AirCriterion(const PoseInputs& inputs) : inputs_(inputs) {}

  void add_files(std::vector<std::string>& inputs, std::vector<std::string>& outputs) const override {
    inputs.emplace_back(inputs_.options.air_file);
    outputs.push_back(log_path());
  }

  // The file, --air-min against its count, and every selection on both partners: all that can
  // be refused, before a log is made.
  void prepare() override {
    const RunOptions& options = inputs_.options;
    read_restraint_file(options.air_file, file_);
    const int count = static_cast<int>(file_.restraints.size());
    if (options.air_min_given && options.air_min > count)
      throw FatalError(exit_bad_input, format_message("--air-min %d is more than the %d restraints of %s\n",
                                                      options.air_min, count, options.air_file));
    min_held_ = options.air_min_given ? options.air_min : count;
    // A ring's restraints lie between monomer 0 (which stays where the monomer file has it) and
    // a neighbour: both sides are the monomer's atoms.
    const bool ring = inputs_.run.layout == layout_ring;
    const Molecule& fixed = ring ? inputs_.ligand : inputs_.receptor;
    restraints_ = ring ? resolve_ring_restraints(file_, inputs_.ligand)
                       : resolve_restraints(file_, inputs_.receptor, inputs_.ligand);
    // The receptor side of every restraint never moves; the ligand sides of all of them, one
    // after the other in one block, move together with each pose.
    std::vector<int> ligand_ordinals;
    for (const ResolvedRestraint& r : restraints_) {
      receptor_points_.push_back(gather_coordinates(r.receptor_ordinals, fixed));
      ligand_start_.push_back(static_cast<int>(ligand_ordinals.size()));
      ligand_ordinals.insert(ligand_ordinals.end(), r.ligand_ordinals.begin(), r.ligand_ordinals.end());
    }
    ligand_start_.push_back(static_cast<int>(ligand_ordinals.size()));
    unmoved_ligand_ = gather_coordinates(ligand_ordinals, inputs_.ligand);
  }

  void measure(RunResult& result) override {
    const size_t count = restraints_.size();
    const DockingRun& run = inputs_.run;
    result.air_min_held = min_held_;
    result.air_lower.clear();
    result.air_upper.clear();
    for (const ResolvedRestraint& r : restraints_) {
      result.air_lower.push_back(r.lower);
      result.air_upper.push_back(r.upper);
    }
    result.air_distances.assign(static_cast<size_t>(run.pose_count) * count, NAN);
    run_in_blocks(run.pose_count, inputs_.options.thread_count, air_block_poses, [&](long first, long n) {
      // A signal stops the run between blocks: the measure of a large run takes seconds.
      stop_if_interrupted();
      CoordinateBlock moved(unmoved_ligand_.size());
      std::vector<PoseMotion> ring;
      std::vector<double> nearer(count), other(count);
      auto measure_moved = [&](double* d_eff) {
        for (size_t k = 0; k < count; ++k) {
          const CoordinateBlock& fixed = receptor_points_[k];
          const int start = ligand_start_[k], size = ligand_start_[k + 1] - start;
          d_eff[k] = effective_distance(fixed[0], fixed[1], fixed[2], fixed.size(), moved[0] + start,
                                        moved[1] + start, moved[2] + start, size);
        }
      };
      for (long i = first; i < first + n; ++i) {
        const int pose = static_cast<int>(i);
        float* distances = result.air_distances.data() + static_cast<size_t>(i) * count;
        if (run.layout == layout_ring) {
          // The second selection on monomer 1 and on monomer n - 1: the nearer counts.
          ring_motions(run, pose, ring);
          move_points(ring[1], unmoved_ligand_.size(), unmoved_ligand_, moved, 0);
          measure_moved(nearer.data());
          move_points(ring[static_cast<size_t>(run.symmetry_order - 1)], unmoved_ligand_.size(), unmoved_ligand_,
                      moved, 0);
          measure_moved(other.data());
          for (size_t k = 0; k < count; ++k) distances[k] = static_cast<float>(std::fmin(nearer[k], other[k]));
        } else {
          transform_pose(pose, unmoved_ligand_.size(), unmoved_ligand_, moved, run);
          measure_moved(nearer.data());
          for (size_t k = 0; k < count; ++k) distances[k] = static_cast<float>(nearer[k]);
        }
        if (restraints_held(result, pose) < min_held_) result.poses[static_cast<size_t>(i)].failed |= failed_air;
      }
    });
  }

  void write_log(RunResult& result) override {
    const DockingRun& run = inputs_.run;
    OutputFile log(log_path().c_str());
    std::string header = format_message("# %5s %10s %4s %4s", "Pose", "Score", "Held", "Of");
    for (size_t k = 1; k <= restraints_.size(); ++k) {
      char column[24];
      std::snprintf(column, sizeof column, "R%zu", k);
      header += format_message(" %7s", column);
    }
    header += "\n";
    write_checked(log.get(), log.path(), header.data(), header.size());
    write_pose_lines(log, run.pose_count, inputs_.options.thread_count, [&](int first, int end, std::string& text) {
      for (int pose = first; pose < end; ++pose) put_log_line(result, pose, text);
    });
    log.close();
  }

 private:
  // "  %5d %10.3f %4d %4d" and " %7.3f" per restraint.
  void put_log_line(const RunResult& result, int pose, std::string& text) const {
    const size_t count = restraints_.size();
    char field[64];
    std::snprintf(field, sizeof field, "  %5d %10.3f %4d %4d", pose + 1, double(inputs_.run.scores[pose]),
                  restraints_held(result, pose), static_cast<int>(count));
    text += field;
    const float* distances = result.air_distances.data() + static_cast<size_t>(pose) * count;
    for (size_t k = 0; k < count; ++k) {
      std::snprintf(field, sizeof field, " %7.3f", double(distances[k]));
      text += field;
    }
    text += "\n";
  }

  std::string log_path() const { return format_message("%s-air.log", inputs_.options.output_basename); }

  const PoseInputs inputs_;
  RestraintFile file_;
  std::vector<ResolvedRestraint> restraints_;
  int min_held_ = 0;
  std::vector<CoordinateBlock> receptor_points_;  // restraint k's receptor side
  CoordinateBlock unmoved_ligand_;                // every restraint's ligand side, as read
  std::vector<int> ligand_start_;                 // restraint k's in unmoved_ligand_, and the end
};

}  // namespace

std::unique_ptr<PoseCriterion> make_air_criterion(const PoseInputs& inputs) {
  if (!inputs.options.air_given) return nullptr;
  return std::make_unique<AirCriterion>(inputs);
}

int restraints_held(const RunResult& result, int pose) {
  const size_t count = result.air_lower.size();
  const float* distances = result.air_distances.data() + static_cast<size_t>(pose) * count;
  int held = 0;
  for (size_t k = 0; k < count; ++k)
    held += result.air_lower[k] <= double(distances[k]) && double(distances[k]) <= result.air_upper[k] ? 1 : 0;
  return held;
}

}  // namespace ruvo
