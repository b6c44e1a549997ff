// PooledThread: works joined as threads are, the system threads under them kept and handed the
// next works, every signal blocked in them.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "base/pooled_thread.hpp"

namespace ruvo {

// Works running at once each get a system thread of their own; once they are joined, as many
// works again run on the same system threads, none made anew.
TEST(PooledThread, WorksAfterOthersRunOnTheSystemThreadsTheyLeft) {
  constexpr int count = 6;
  auto run_together = [&](std::set<std::thread::id>& ids) {
    std::atomic<int> running{0};
    std::mutex mutex;
    std::vector<PooledThread> threads;
    for (int k = 0; k < count; ++k)
      threads.emplace_back([&] {
        ++running;
        // All six at once: none can have been run on another's system thread.
        for (int wait = 0; running.load() < count && wait < 10000; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(mutex);
        ids.insert(std::this_thread::get_id());
      });
    for (PooledThread& thread : threads) thread.join();
    EXPECT_EQ(running.load(), count);
  };
  std::set<std::thread::id> first, second;
  run_together(first);
  const int made = pooled_system_threads();
  run_together(second);
  EXPECT_EQ(first.size(), size_t(count));
  EXPECT_EQ(pooled_system_threads(), made);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first.count(std::this_thread::get_id()), 0u);
}

// What a work sets before it ends is seen once it is joined, and a work never takes a signal.
TEST(PooledThread, JoinSeesTheWorkWholeAndEverySignalIsBlocked) {
  for (int round = 0; round < 50; ++round) {
    long value = 0;
    bool interrupt_blocked = false, pipe_blocked = false;
    PooledThread thread([&] {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      interrupt_blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
      pipe_blocked = sigismember(&mask, SIGPIPE) == 1;
      value = round * 1000L + 7;
    });
    EXPECT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(value, round * 1000L + 7);
    EXPECT_TRUE(interrupt_blocked);
    EXPECT_TRUE(pipe_blocked);
  }
}

}  // namespace ruvo
