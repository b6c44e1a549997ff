// The run report: its files opened at the start of the run, and at its end the view of what the
// run found (the restraints named, the pose files ranked) from which the page and the script
// are written whole.
#include "filter/run_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/fatal.hpp"
#include "filter/report_view.hpp"

namespace ruvo {

namespace fs = std::filesystem;

namespace {

// The whole text into a file written whole: a failed write names the file and stops the run.
void write_whole(WholeFile& file, const std::string& text) {
  // fwrite need not set errno, so it is cleared first: a stale value can't be reported as the
  // cause, and a short write that leaves it 0 counts as EIO.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
    fail_on(file.path(), errno != 0 ? errno : EIO);
  file.commit();
}

}  // namespace

RunReport::RunReport(const RunOptions& options, std::chrono::steady_clock::time_point start)
    : options_(options), start_(start) {
  // Returning here leaves page_ null, which is what active() tests, so finish() and summary() do
  // nothing either.
  if (!options.report_given) return;
  const std::string script = pymol_script_path(options.report_file, options.output_basename);
  // The name is checked before either file is opened, and only its last part: the folder is not
  // tested.
  if (!report::pymol_can_run(fs::path(script).filename().string()))
    throw FatalError(exit_bad_input,
                     format_message("%s: PyMOL would read this name as a command; for --report the last part of "
                                    "-s takes only letters, digits, ._+- and blanks, not a blank first\n",
                                    script.c_str()));
  page_ = std::make_unique<WholeFile>(options.report_file);
  script_ = std::make_unique<WholeFile>(script.c_str());
}

RunReport::~RunReport() = default;

void RunReport::finish(const DockingRun& run, const RunResult& result, const Molecule& target,
                       const Molecule& ligand, const char* target_file, const char* ligand_file) {
  if (!active()) return;
  // Ordinals count from 1 and the molecule's arrays from 0, so ordinal 1 reads element 0; an
  // ordinal below 1 must not get here.
  auto atom = [](const Molecule& m, int ordinal) {
    const size_t k = static_cast<size_t>(ordinal - 1);
    return format_message("/%s/%d/%s %s", m.segment_ids[k], m.residue_numbers[k], m.atom_names[k], m.residue_names[k]);
  };
  // The view keeps a reference to this vector, so it has to live until both texts are written.
  std::vector<Restraint> restraints;
  for (const DistanceConstraint& c : result.restraints.constraints)
    restraints.push_back({atom(target, c.target_ordinal), atom(ligand, c.ligand_ordinal), c.max_distance});
  std::error_code error;
  report::View view{.options = options_,
                    .run = run,
                    .result = result,
                    .restraints = restraints,
                    .clusters = result.clusters,
                    .written = result.written,
                    .target_file = target_file,
                    .ligand_file = ligand_file,
                    .folder = fs::absolute(options_.report_file, error).lexically_normal().parent_path().string(),
                    .script_path = script_->path(),
                    .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count()};
  // Files were written in any pose order, while written_pose() and the rank loop below search
  // by_pose by bisection, so it must be sorted by pose first.
  for (int pose : result.written) view.by_pose.push_back({.pose = pose, .rank = 0});
  std::sort(view.by_pose.begin(), view.by_pose.end(),
            [](const report::View::WrittenPose& a, const report::View::WrittenPose& b) { return a.pose < b.pose; });
  // With clusters, only centres that have a file are ranked, in cluster order. Other written poses
  // keep rank 0, which colour_of() shows in grey.
  if (options_.cluster_given) {
    for (const PoseCluster& c : result.clusters)
      if (view.written_pose(c.centre) != nullptr) view.ranked.push_back(c.centre);
  } else {
    view.ranked = result.written;
    sort_by_score(run, view.ranked);
  }
  // Each ranked pose was taken from the written ones, so the search finds it and needs no check.
  // With ranked 12, 3, 7, pose 12 gets rank 1, pose 3 rank 2 and pose 7 rank 3.
  for (size_t k = 0; k < view.ranked.size(); ++k) {
    auto at = std::lower_bound(view.by_pose.begin(), view.by_pose.end(), view.ranked[k],
                               [](const report::View::WrittenPose& w, int pose) { return w.pose < pose; });
    at->rank = static_cast<int>(k + 1);
  }
  // The ranks must be complete by now, as colours come from them. The page is committed before the
  // script is built, so a failure in the script leaves the new page in place.
  write_whole(*page_, report::page(view, options_.report_file));
  write_whole(*script_, report::pymol_script(view, target));
}

std::string RunReport::summary() const {
  if (!active()) return "";
  return format_message("; report in %s", options_.report_file);
}

}  // namespace ruvo
