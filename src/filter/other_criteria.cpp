// The criteria of a -z run beside the membrane geometry or -d, each asked for by its own option.
#include "filter/other_criteria.hpp"

#include <algorithm>

#include "base/interrupt.hpp"
#include "base/parallel_blocks.hpp"

#include "filter/air_criterion.hpp"
#include "filter/native_criterion.hpp"
#include "filter/slab_criterion.hpp"

namespace ruvo {

void write_pose_lines(OutputFile& log, int pose_count, int threads,
                      const std::function<void(int first, int end, std::string& text)>& put_lines) {
  // printf of every pose's line takes longer than most measures of it on all cores.
  constexpr long block_poses = 256;
  constexpr long stretch_poses = 64 * block_poses;
  std::vector<std::string> pieces(static_cast<size_t>(stretch_poses / block_poses));
  for (long first = 0; first < pose_count; first += stretch_poses) {
    stop_if_interrupted();
    const long n = std::min<long>(stretch_poses, pose_count - first);
    run_in_blocks(n, threads, block_poses, [&](long start, long count) {
      std::string& text = pieces[static_cast<size_t>(start / block_poses)];
      text.clear();
      put_lines(static_cast<int>(first + start), static_cast<int>(first + start + count), text);
    });
    for (long piece = 0; piece * block_poses < n; ++piece) {
      const std::string& text = pieces[static_cast<size_t>(piece)];
      write_checked(log.get(), log.path(), text.data(), text.size());
    }
  }
}

OtherCriteria::OtherCriteria(const PoseInputs& inputs) {
  // Each option's factory adds its criterion here, in the order of their logs.
  auto add = [this](std::unique_ptr<PoseCriterion> criterion) {
    if (criterion) criteria_.push_back(std::move(criterion));
  };
  add(make_air_criterion(inputs));
  add(make_slab_criterion(inputs));
  add(native_criterion(inputs));
}

}  // namespace ruvo
