// OrderedWork: tasks run on worker threads and taken back by the caller in the order started.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "base/pooled_thread.hpp"

namespace ruvo {

// The caller fills the slot of each task (next), starts it, and takes the tasks back one by one
// in the order they were started, so that what it does with them (a log line, a rename, bytes
// appended to a file) happens exactly as with one thread. At most `window` tasks are started
// and not taken; each slot is reused once its task is taken.
//
// A task that throws FatalError or runs out of memory fails: take() rethrows that on the
// caller's thread when it comes to it, so the failure reported is the first in task order
// whichever worker met its own first. Tasks not yet begun when one fails are skipped; only
// tasks after the failed one can be skipped, and the caller stops at the failure.
//
// With no worker the caller's thread runs each task in start() (failures simply propagate)
// and the window is one task: one thread does everything in order, as it always did.
//
// Most callers have a known number of tasks and run them through feed(); one that starts tasks
// as it goes (the pose files of -z, started only as poses are accepted) drives next, start and
// take itself.
template <class Task>
class OrderedWork {
 public:
  using Run = std::function<void(Task& task, int worker)>;

  // With `first` below `workers`, the pool starts that many workers and adds one, up to
  // `workers`, each time a task is started while more tasks wait than there are sleeping
  // workers to take them, and one more: a caller whose own work per task keeps a few workers
  // busy gets a few (each more would only wait, and share the system's locks with the rest),
  // one that hands out slow tasks gets them all.
  OrderedWork(int workers, int window, Run run, int first = -1)
      : run_(std::move(run)), slot_count_(static_cast<size_t>(window > workers ? window : workers > 0 ? workers : 1)),
        slots_(new Slot[slot_count_]), most_workers_(workers) {
    if (workers > 0) start_workers(first >= 1 && first < workers ? first : workers);
    capacity_ = threads_.empty() ? 1 : static_cast<long>(slot_count_);
  }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // The workers finish what was started (bar what follows a failure) before they are joined,
  // so that a run stopped by a signal or a failure of its own still ends each begun task.
  ~OrderedWork() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    task_ready_.notify_all();
    for (PooledThread& thread : threads_) thread.join();
  }

  int workers() const { return static_cast<int>(threads_.size()); }
  long started() const { return started_; }
  long taken() const { return taken_; }
  bool full() const { return started_ - taken_ >= capacity_; }
  bool failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

  // The slot of the next task, for the caller to fill before start(); not while full().
  Task& next() { return slot(started_).task; }

  void start() {
    Slot& s = slot(started_);
    if (threads_.empty()) {
      run_(s.task, 0);
      s.done = true;
      ++started_;
      return;
    }
    bool grow = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s.done = false;
      s.failure.reset();
      s.out_of_memory = false;
      ++started_;
      // More tasks wait than the sleeping workers can take, and one more.
      grow = started_ - claimed_ >= sleeping_ + 2 && static_cast<int>(threads_.size()) < most_workers_;
      // A worker that is awake takes the task when it is done with its own, and each worker
      // that takes a task wakes a sleeping one for those left: the caller wakes one only when
      // all sleep or a block of tasks waits, so that a burst costs its thread one wake-up, not
      // one a task. take() wakes one before it waits for a task not yet begun.
      if (!grow && sleeping_ < static_cast<int>(threads_.size()) && started_ - claimed_ < hand_over_block) return;
    }
    if (grow)
      start_workers(1);
    else
      task_ready_.notify_one();
  }

  // How many tasks from the oldest not yet taken are done, one after another, none failed: those
  // take() hands back without waiting.
  long done_in_a_row() {
    if (threads_.empty()) return started_ - taken_;
    std::lock_guard<std::mutex> lock(mutex_);
    long k = taken_;
    while (k < started_ && slot(k).done && !slot(k).failure && !slot(k).out_of_memory) ++k;
    return k - taken_;
  }

  // The oldest task not yet taken, once it is done; rethrows its failure, after which the same
  // task is still the oldest. Not when every started task is taken.
  Task& take() {
    Slot& s = slot(taken_);
    if (!threads_.empty()) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!s.done && sleeping_ > 0 && claimed_ < started_) task_ready_.notify_one();
      task_done_.wait(lock, [&s] { return s.done; });
      if (s.failure) throw FatalError(*s.failure);
      if (s.out_of_memory) throw std::bad_alloc();
    }
    ++taken_;
    return s.task;
  }

  // Tasks 0 .. count-1 of a batch: fill(task, index) readies each slot before its task starts,
  // and use(task, index) gets each task back in index order once it is done, the window kept
  // full in between. Every task of the pool's earlier batches must have been taken. A failure
  // rethrown by take() leaves the batch there; the tasks started after it and not begun are
  // skipped, and the pool is not fed again.
  template <class Fill, class Use>
  void feed(long count, Fill&& fill, Use&& use) {
    const long first = started_, end = started_ + count;
    while (taken_ < end) {
      while (started_ < end && !full()) {
        fill(next(), started_ - first);
        start();
      }
      const long index = taken_ - first;
      use(take(), index);
    }
  }

  // The oldest task not yet taken, as it stands: the one whose failure take() just rethrew.
  Task& oldest() { return slot(taken_).task; }

  // Every started task that has not begun is skipped, and those under way are waited for: then
  // no worker touches a task again, and the caller may look at each untaken one (at) before it
  // drops them all (discard). No task is started after that.
  void drain() {
    if (threads_.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    failed_ = true;
    task_ready_.notify_all();
    task_done_.wait(lock, [this] {
      for (long k = taken_; k < started_; ++k)
        if (!slot(k).done) return false;
      return true;
    });
  }
  Task& at(long index) { return slot(index).task; }
  void discard() { taken_ = started_; }

 private:
  struct Slot {
    Task task{};
    bool done = false;
    std::optional<FatalError> failure;
    bool out_of_memory = false;
  };

  Slot& slot(long index) { return slots_[static_cast<size_t>(index) % slot_count_]; }

  // SIGINT and SIGTERM stay with the caller's thread, the only one that looks at the flag
  // their handler sets: a worker (a pooled thread, which blocks every signal) never takes the
  // signal, and its writes are never cut short.
  void start_workers(int workers) {
    threads_.reserve(static_cast<size_t>(most_workers_));
    try {
      for (int w = 0; w < workers; ++w) {
        const int index = static_cast<int>(threads_.size());
        threads_.emplace_back([this, index] { work(index); });
      }
    } catch (const std::system_error&) {
      // The system gives no more threads: the run goes on with those it gave.
      most_workers_ = static_cast<int>(threads_.size());
    }
  }

  void work(int worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (claimed_ == started_ && !closing_) {
        ++sleeping_;
        task_ready_.wait(lock, [this] { return claimed_ < started_ || closing_; });
        --sleeping_;
      }
      if (claimed_ == started_) return;
      Slot& s = slot(claimed_++);
      if (claimed_ < started_ && sleeping_ > 0) task_ready_.notify_one();
      if (failed_) {
        s.done = true;
        task_done_.notify_all();
        continue;
      }
      lock.unlock();
      std::optional<FatalError> failure;
      bool out_of_memory = false;
      try {
        run_(s.task, worker);
      } catch (const FatalError& e) {
        failure.emplace(e);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
      lock.lock();
      if (failure || out_of_memory) failed_ = true;
      s.failure = std::move(failure);
      s.out_of_memory = out_of_memory;
      s.done = true;
      task_done_.notify_all();
    }
  }

  Run run_;
  size_t slot_count_;
  std::unique_ptr<Slot[]> slots_;
  std::vector<PooledThread> threads_;  // started and joined on the caller's thread alone
  int most_workers_;
  long capacity_ = 1;
  // started_ and taken_ are the caller's; workers read started_ under the lock.
  long started_ = 0, taken_ = 0, claimed_ = 0;
  int sleeping_ = 0;  // workers waiting for a task
  static constexpr long hand_over_block = 4;
  bool failed_ = false, closing_ = false;
  std::mutex mutex_;
  std::condition_variable task_ready_, task_done_;
};

// Jobs that need no order of their own, on a pool of workers kept from one batch to the next:
// run() waits for every job of the batch, and the first failure in job order is the one
// rethrown. With no worker the caller's thread runs them.
class JobWorkers {
 public:
  // A batch's jobs are parts of one piece of work cut to about the same size: with two per
  // worker, each worker finds its next job waiting when it finishes one.
  explicit JobWorkers(int workers)
      : work_(workers, 2 * workers, [](std::function<void()>& job, int) { job(); }) {}

  // Returns, or rethrows the first failure in job order, only once no job of the batch runs any
  // more: the jobs may use what the caller holds until then.
  void run(std::vector<std::function<void()>>& jobs) {
    try {
      work_.feed(
          static_cast<long>(jobs.size()),
          [&jobs](std::function<void()>& job, long index) { job = std::move(jobs[static_cast<size_t>(index)]); },
          [](std::function<void()>&, long) {});
    } catch (...) {
      work_.drain();
      throw;
    }
    jobs.clear();
  }

 private:
  OrderedWork<std::function<void()>> work_;
};

}  // namespace ruvo
