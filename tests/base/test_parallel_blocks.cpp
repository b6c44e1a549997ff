// run_in_blocks: every index once, whatever the thread count, and the first failure in block order.
#include "base/parallel_blocks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace ruvo {
namespace {

TEST(RunInBlocks, EveryIndexOnceOnAnyThreadCount) {
  struct Case {
    long count, block;
    int threads;
  };
  for (const Case c : {Case{0, 10, 4}, Case{1, 10, 4}, Case{10, 10, 4}, Case{1001, 10, 1}, Case{1001, 10, 15},
                       Case{1001, 1, 3}, Case{7, 0, 2}}) {
    std::vector<std::atomic<int>> seen(static_cast<size_t>(c.count));
    run_in_blocks(c.count, c.threads, c.block, [&](long first, long n) {
      for (long k = first; k < first + n; ++k) ++seen[static_cast<size_t>(k)];
    });
    for (long k = 0; k < c.count; ++k) ASSERT_EQ(seen[static_cast<size_t>(k)].load(), 1) << k << " of " << c.count;
  }
}

TEST(RunInBlocks, TheFailureReportedIsThatOfTheFirstFailingBlock) {
  for (int threads : {1, 2, 8}) {
    try {
      // Blocks 3 and 5 fail; a later block may fail first on its own thread.
      run_in_blocks(100, threads, 10, [](long first, long) {
        if (first == 50) throw FatalError(exit_bad_input, "block 5");
        if (first == 30) {
          volatile double slow = 0;
          for (int k = 0; k < 200000; ++k) slow = slow + k;
          throw FatalError(exit_bad_input, "block 3");
        }
      });
      ADD_FAILURE() << "no failure on " << threads << " threads";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "block 3") << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace ruvo
