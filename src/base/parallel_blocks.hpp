// run_in_blocks: one job over [0, count) cut into blocks, the blocks shared out among threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "base/fatal.hpp"
#include "base/pooled_thread.hpp"

namespace ruvo {

// Calls job(first, n) for every block [first, first + n) of [0, count), on up to `threads`
// threads (the caller's among them). Blocks are taken in order, each once; the job writes only
// what belongs to its own block. A job that throws stops the blocks not yet taken, and the
// failure rethrown on the caller's thread is that of the first failing block in order, so the
// message does not depend on the thread count.
template <class Job>
void run_in_blocks(long count, int threads, long block, Job job) {
  if (count <= 0) return;
  if (block < 1) block = 1;
  const long blocks = (count + block - 1) / block;
  const int helpers = static_cast<int>(std::min<long>(threads > 1 ? threads - 1 : 0, blocks - 1));
  std::atomic<long> next{0};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  long failed_block = blocks;
  std::exception_ptr failure;
  auto work = [&]() {
    for (;;) {
      if (stopped.load(std::memory_order_relaxed)) return;
      const long b = next.fetch_add(1);
      if (b >= blocks) return;
      const long first = b * block;
      try {
        job(first, std::min(block, count - first));
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (b < failed_block) {
          failed_block = b;
          failure = std::current_exception();
        }
        stopped = true;
      }
    }
  };
  // The helpers (pooled threads) leave every signal to the caller's thread, as the run's other
  // workers do.
  std::vector<PooledThread> pool;
  try {
    pool.reserve(static_cast<size_t>(helpers));
    for (int k = 0; k < helpers; ++k) pool.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for: the blocks get done all the same.
  }
  work();
  for (PooledThread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ruvo
