// The known complex of a -z run: read and paired with the receptor and the ligand before any
// log, then every pose compared with it once the poses are decided and clustered.
#include "filter/native_criterion.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "docking/pose.hpp"
#include "filter/native_poses.hpp"
#include "filter/pose_clusters.hpp"
#include "structure/native_comparison.hpp"
#include "structure/pdb_reader.hpp"

namespace ruvo {

namespace {

// Takes a -z run's poses through a comparison with a complex read from a file. prepare pairs the
// two molecules with that complex and builds comparison_; write_log has it measure each pose,
// writes one log line per pose and fills native_dockq and native_class in the result; summary then
// condenses native_class into one sentence. The calls must come in that order: write_log
// dereferences comparison_ unchecked, and summary indexes what write_log filled.
class NativeCriterion : public PoseCriterion {
 public:
  explicit NativeCriterion(const PoseInputs& inputs)
      : inputs_(inputs), log_path_(format_message("%s-native.log", inputs.options.output_basename)) {}

  // Needs no prepare first: the log's name is already built by the constructor.
  void add_files(std::vector<std::string>& inputs, std::vector<std::string>& outputs) const override {
    inputs.emplace_back(inputs_.options.native_file);
    outputs.push_back(log_path_);
  }

  // The chain lists, the native molecule and the pairing are locals that end with this call, so
  // PoseComparison has to take copies of whatever it measures with later.
  void prepare() override {
    const RunOptions& options = inputs_.options;
    NativeChains chains;
    if (options.native_chains_given) parse_native_chains(options.native_chains, chains);
    Molecule native;
    read_pdb(options.native_file, native);
    const std::vector<ComparedChain> receptor = compared_chains(inputs_.receptor);
    const std::vector<ComparedChain> ligand = compared_chains(inputs_.ligand);
    NativePairing pairing;
    pair_with_native(receptor, ligand, compared_chains(native), chains, inputs_.receptor_file, inputs_.ligand_file,
                     options.native_file, pairing);
    comparison_.emplace(pairing, receptor, ligand);
  }

  void write_log(RunResult& result) override {
    const DockingRun& run = inputs_.run;
    const long count = run.pose_count;
    // Both vectors get their full size before the poses are shared out, so the lambda below
    // assigns by pose index and no vector grows while it runs.
    result.native_dockq.assign(static_cast<size_t>(count), 0.0f);
    result.native_class.assign(static_cast<size_t>(count), native_incorrect);
    // The rank of each accepted pose's cluster, from 1; 0 for none. Only a clustered run needs
    // it: without it the comparison keeps 5 bytes per pose.
    std::vector<int> rank(result.clusters.empty() ? 0 : static_cast<size_t>(count), 0);
    // Ranks follow the order of result.clusters: the members of clusters[0] get 1, those of
    // clusters[1] get 2.
    for (size_t c = 0; c < result.clusters.size(); ++c)
      for (int member : result.clusters[c].members) rank[static_cast<size_t>(member)] = static_cast<int>(c) + 1;
    OutputFile log(log_path_.c_str());
    std::fputs(native_log_header, log.get());
    log.check();
    // Each call handles the poses from first up to but not including end, with its own scratch and
    // line buffer. It writes only those poses' elements of the result; the run, rank and
    // comparison_ are just read.
    write_pose_lines(log, run.pose_count, inputs_.options.thread_count, [&](int first, int end, std::string& text) {
      PoseComparisonScratch scratch;
      char line[256];
      for (int pose = first; pose < end; ++pose) {
        const NativeMeasures m = comparison_->measure(pose_motion(run, pose), scratch);
        result.native_dockq[static_cast<size_t>(pose)] = static_cast<float>(m.dockq);
        // Classed from the double, as measure does for m.quality, so the stored class and the
        // printed name agree. The rounded column can look different: 0.2299 prints as 0.230 but is
        // still incorrect.
        result.native_class[static_cast<size_t>(pose)] = native_class(m.dockq);
        const int cluster = rank.empty() ? 0 : rank[static_cast<size_t>(pose)];
        const std::string cluster_text = cluster > 0 ? std::to_string(cluster) : "-";
        const int length = std::snprintf(line, sizeof line, native_log_line, pose + 1, double(run.scores[pose]),
                                         m.dockq, m.fnat, m.fnonnat, m.irmsd, m.lrmsd, m.clashes, m.quality,
                                         result.accepted(pose) ? "accepted" : "rejected", cluster_text.c_str());
        // snprintf returns the length the whole line would need, which can exceed the buffer; the
        // cap of 255 keeps append inside it.
        text.append(line, static_cast<size_t>(std::min<int>(length, sizeof line - 1)));
      }
    });
    log.close();
  }

  // "nat.pdb: 7 of 54000 poses acceptable or better (3 medium, 1 high); the first at rank 2 of
  // the accepted poses by score, at rank 1 of the clusters' centres".
  void summary(const RunResult& result, std::vector<std::string>& lines) const override {
    long counts[4] = {0, 0, 0, 0};
    // A value outside the four classes counts as incorrect instead of indexing past counts.
    for (unsigned char quality : result.native_class) ++counts[quality < 4 ? quality : 0];
    const long good = counts[native_acceptable] + counts[native_medium] + counts[native_high];
    auto is_good = [&result](int pose) { return result.native_class[static_cast<size_t>(pose)] != native_incorrect; };
    std::vector<int> accepted;
    for (int pose = 0; pose < inputs_.run.pose_count; ++pose)
      if (result.accepted(pose)) accepted.push_back(pose);
    // Collected in pose order, then put in score order, so the first good pose found below is the
    // best-ranked one and its index plus 1 is its rank: index 1 gives rank 2.
    sort_by_score(inputs_.run, accepted);
    const auto first = std::find_if(accepted.begin(), accepted.end(), is_good);
    std::string text = format_message("%s: %ld of %d poses acceptable or better (%ld medium, %ld high); ",
                                      inputs_.options.native_file, good, inputs_.run.pose_count,
                                      counts[native_medium], counts[native_high]);
    text += first == accepted.end()
                ? std::string("none among the accepted poses")
                : format_message("the first at rank %ld of the accepted poses by score",
                                 static_cast<long>(first - accepted.begin()) + 1);
    // Asks the option, not whether clusters exist: a clustered run that formed none still reports
    // "none among the clusters' centres".
    if (inputs_.options.cluster_given) {
      const auto centre = std::find_if(result.clusters.begin(), result.clusters.end(),
                                       [&](const PoseCluster& cluster) { return is_good(cluster.centre); });
      text += centre == result.clusters.end()
                  ? std::string(", none among the clusters' centres")
                  : format_message(", at rank %ld of the clusters' centres",
                                   static_cast<long>(centre - result.clusters.begin()) + 1);
    }
    lines.push_back(text);
  }

 private:
  // Held by reference, so the inputs must outlive the criterion.
  const PoseInputs& inputs_;
  const std::string log_path_;
  // Empty until prepare has run, since the pairing it is built from needs the native file.
  std::optional<PoseComparison> comparison_;
};

}  // namespace

std::unique_ptr<PoseCriterion> native_criterion(const PoseInputs& inputs) {
  if (!inputs.options.native_given) return nullptr;
  return std::make_unique<NativeCriterion>(inputs);
}

}  // namespace ruvo
