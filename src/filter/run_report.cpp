// The run report's collector: what the run hands it as it goes, and the page and the script
// written whole at its end.
#include "filter/run_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/fatal.hpp"
#include "docking/pose.hpp"
#include "filter/report_view.hpp"

namespace ruvo {

namespace fs = std::filesystem;

using report::pose_accepted;
using report::pose_rejected;
using report::pose_undecided;

namespace {

// The whole text into a file written whole: a failed write names the file and stops the run.
void write_whole(WholeFile& file, const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
    fail_on(file.path(), errno != 0 ? errno : EIO);
  file.commit();
}

}  // namespace

RunReport::RunReport(const RunOptions& options, std::chrono::steady_clock::time_point start)
    : options_(options), start_(start) {
  if (!options.report_given) return;
  const std::string script = pymol_script_path(options.report_file, options.output_basename);
  if (!report::pymol_can_run(fs::path(script).filename().string()))
    throw FatalError(exit_bad_input,
                     format_message("%s: PyMOL would read this name as a command; for --report the last part of "
                                    "-s takes only letters, digits, ._+- and blanks, not a blank first\n",
                                    script.c_str()));
  page_ = std::make_unique<WholeFile>(options.report_file);
  script_ = std::make_unique<WholeFile>(script.c_str());
}

RunReport::~RunReport() = default;

void RunReport::decided(int pose, bool accepted) {
  if (!active()) return;
  if (static_cast<size_t>(pose) >= accepted_.size()) accepted_.resize(static_cast<size_t>(pose) + 1, pose_undecided);
  accepted_[static_cast<size_t>(pose)] = accepted ? pose_accepted : pose_rejected;
}

void RunReport::restraints(const ConstraintList& list, const Molecule& target, const Molecule& ligand) {
  if (!active()) return;
  auto atom = [](const Molecule& m, int ordinal) {
    const size_t k = static_cast<size_t>(ordinal - 1);
    return format_message("/%s/%d/%s %s", m.segment_ids[k], m.residue_numbers[k], m.atom_names[k], m.residue_names[k]);
  };
  for (const DistanceConstraint& c : list.constraints)
    restraints_.push_back({atom(target, c.target_ordinal), atom(ligand, c.ligand_ordinal), c.max_distance});
}

void RunReport::decided(int pose, bool accepted, const std::vector<float>& distances) {
  if (!active()) return;
  decided(pose, accepted);
  const size_t count = restraints_.size(), at = static_cast<size_t>(pose) * count;
  if (distances_.size() < at + count) distances_.resize(at + count, NAN);
  std::copy_n(distances.begin(), std::min(count, distances.size()), distances_.begin() + static_cast<long>(at));
}

void RunReport::clusters(const std::vector<PoseCluster>& clusters) {
  if (active()) clusters_ = clusters;
}

void RunReport::written(int pose, const std::string& path) {
  if (active()) written_.emplace_back(pose, path);
}

void RunReport::finish(const DockingRun& run, const Molecule& target, const char* target_file,
                       const char* ligand_file) {
  if (!active()) return;
  accepted_.resize(static_cast<size_t>(run.pose_count), pose_undecided);
  distances_.resize(static_cast<size_t>(run.pose_count) * restraints_.size(), NAN);
  std::error_code error;
  report::View view{.options = options_,
            .run = run,
            .marks = accepted_,
            .restraints = restraints_,
            .distances = distances_,
            .clusters = clusters_,
            .written = written_,
            .target_file = target_file,
            .ligand_file = ligand_file,
            .folder = fs::absolute(options_.report_file, error).lexically_normal().parent_path().string(),
            .script_path = script_->path(),
            .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count()};
  // The same measures as the geometric criterion's, for every pose: under -d the logs hold none.
  view.z_tor.resize(static_cast<size_t>(run.pose_count));
  view.z_off.resize(static_cast<size_t>(run.pose_count));
  view.file_of.assign(static_cast<size_t>(run.pose_count), -1);
  for (size_t k = 0; k < written_.size(); ++k) {
    view.file_of[static_cast<size_t>(written_[k].first)] = static_cast<int>(k);
    view.ranked.push_back(written_[k].first);
  }
  if (options_.cluster_given) {
    view.ranked.clear();
    for (const PoseCluster& c : clusters_)
      if (view.file_of[static_cast<size_t>(c.centre)] >= 0) view.ranked.push_back(c.centre);
  } else {
    sort_by_score(run, view.ranked);
  }
  view.rank_of.assign(static_cast<size_t>(run.pose_count), 0);
  for (size_t k = 0; k < view.ranked.size(); ++k)
    view.rank_of[static_cast<size_t>(view.ranked[k])] = static_cast<int>(k + 1);
  for (int i = 0; i < run.pose_count; ++i) {
    view.z_tor[static_cast<size_t>(i)] = pose_z_tilt(run, i);
    view.z_off[static_cast<size_t>(i)] = pose_z_off(run, i);
    if (accepted_[static_cast<size_t>(i)] == pose_accepted) ++view.accepted_count;
  }
  write_whole(*page_, report::page(view, options_.report_file));
  write_whole(*script_, report::pymol_script(view, target));
}

std::string RunReport::summary() const {
  if (!active()) return "";
  return format_message("; report in %s", options_.report_file);
}

}  // namespace ruvo
