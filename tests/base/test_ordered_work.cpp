// OrderedWork's contract: tasks back in start order, the first failure in task order, nothing
// begun after a failure, drain/at/discard, workers that never take SIGINT or SIGTERM, and no
// worker at all running each task inline.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "base/fatal.hpp"
#include "base/ordered_work.hpp"

namespace ruvo {

namespace {

// A task's own delay, scrambled so that later tasks often finish before earlier ones.
std::chrono::microseconds delay_of(long index) { return std::chrono::microseconds((index * 7919) % 13 * 150); }

struct Numbered {
  long index = -1;
  long square = 0;
};

}  // namespace

TEST(OrderedWork, TasksComeBackInStartOrderWhateverTheirTiming) {
  struct Case {
    int workers, window;
  } cases[] = {{0, 0}, {0, 5}, {1, 1}, {1, 4}, {3, 2}, {3, 6}, {8, 16}, {4, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, window " << c.window);
    OrderedWork<Numbered> work(c.workers, c.window, [](Numbered& task, int) {
      std::this_thread::sleep_for(delay_of(task.index));
      task.square = task.index * task.index;
    });
    // No worker: the window is one task, whatever was asked.
    const long window = c.workers == 0 ? 1 : std::max(c.window, c.workers);
    std::vector<long> used;
    work.feed(
        30,
        [&](Numbered& task, long index) {
          EXPECT_LT(work.started() - work.taken(), window);
          task.index = index;
        },
        [&](const Numbered& task, long index) {
          EXPECT_EQ(task.index, index);
          EXPECT_EQ(task.square, index * index);
          used.push_back(index);
        });
    ASSERT_EQ(used.size(), 30u);
    for (long k = 0; k < 30; ++k) EXPECT_EQ(used[static_cast<size_t>(k)], k);
    EXPECT_EQ(work.started(), 30);
    EXPECT_EQ(work.taken(), 30);
  }
}

// The caller wakes a worker only when every worker sleeps; the workers wake each other for the
// rest. A burst of tasks must still reach every worker: each task here waits (up to 10 s) until
// all of the burst run at once, which they cannot if the burst stays with the worker woken.
TEST(OrderedWork, ABurstOfTasksReachesEveryWorker) {
  for (int round = 0; round < 3; ++round) {
    for (int workers : {2, 4, 7}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, round " << round);
      std::atomic<int> running{0}, met{0};
      OrderedWork<Numbered> work(workers, 2 * workers, [&](Numbered& task, int) {
        ++running;
        for (int wait = 0; running.load() < workers && wait < 10000; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (running.load() >= workers) ++met;
        task.square = task.index * task.index;
      });
      // All asleep before the burst, as between the sparse accepted poses of a run.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int k = 0; k < workers; ++k) {
        work.next().index = k;
        work.start();
        // The rest come while the first worker is busy and every other sleeps.
        for (int wait = 0; k == 0 && running.load() == 0 && wait < 10000; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      for (int k = 0; k < workers; ++k) EXPECT_EQ(work.take().square, long(k) * k);
      EXPECT_EQ(met.load(), workers);
    }
  }
}

// A pool that starts with fewer workers than it may have adds one only when a task is started
// while every worker is busy and another already waits, and never more than its most.
TEST(OrderedWork, APoolThatStartsSmallGrowsOnlyWhileTasksWait) {
  std::atomic<bool> open{true};
  std::atomic<int> busy{0};
  OrderedWork<Numbered> work(
      4, 16,
      [&](Numbered& task, int) {
        ++busy;
        for (int wait = 0; !open.load() && wait < 10000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --busy;
        task.square = task.index * task.index;
      },
      1);
  EXPECT_EQ(work.workers(), 1);
  // One task at a time, each taken back before the next: never a task waiting.
  for (long k = 0; k < 50; ++k) {
    work.next().index = k;
    work.start();
    EXPECT_EQ(work.take().square, k * k);
  }
  EXPECT_EQ(work.workers(), 1);
  // Tasks that hold their workers: the tasks behind them wait, and the pool grows to its most.
  open = false;
  for (long k = 0; k < 8; ++k) {
    work.next().index = k;
    work.start();
  }
  EXPECT_EQ(work.workers(), 4);
  for (int wait = 0; busy.load() < 4 && wait < 10000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(busy.load(), 4);
  open = true;
  for (long k = 0; k < 8; ++k) EXPECT_EQ(work.take().square, k * k);
}

TEST(OrderedWork, TheFirstFailureInTaskOrderIsRethrownEvenWhenALaterOneFailsFirst) {
  for (int workers : {0, 2, 5}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::atomic<bool> later_failed{false};
    OrderedWork<Numbered> work(workers, 8, [&](Numbered& task, int) {
      if (task.index == 2) {
        // Task 6 fails first when it can run beside this one.
        for (int wait = 0; workers > 2 && !later_failed && wait < 2000; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw FatalError(exit_bad_input, "task 2");
      }
      if (task.index == 6) {
        later_failed = true;
        throw FatalError(exit_bad_constraint, "task 6");
      }
    });
    std::vector<long> used;
    try {
      work.feed(
          8, [](Numbered& task, long index) { task.index = index; },
          [&](const Numbered&, long index) { used.push_back(index); });
      ADD_FAILURE() << "no failure rethrown";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "task 2");
      EXPECT_EQ(e.status, exit_bad_input);
    }
    // The tasks before the failed one were handed back, and the failed one is still the oldest.
    EXPECT_EQ(used, (std::vector<long>{0, 1}));
    EXPECT_EQ(work.taken(), 2);
    EXPECT_EQ(work.oldest().index, 2);
    if (workers > 2) {
      EXPECT_TRUE(later_failed);
    }
  }
}

TEST(OrderedWork, RunningOutOfMemoryIsAFailureLikeAnyOther) {
  for (int workers : {0, 3}) {
    OrderedWork<Numbered> work(workers, 4, [](Numbered& task, int) {
      if (task.index == 1) throw std::bad_alloc();
    });
    EXPECT_THROW(work.feed(
                     4, [](Numbered& task, long index) { task.index = index; }, [](const Numbered&, long) {}),
                 std::bad_alloc)
        << workers << " workers";
  }
}

TEST(OrderedWork, TasksNotBegunWhenOneFailsAreSkipped) {
  // Task 0 fails at once; the tasks already under way on the other workers wait for the failure
  // to be seen, so every task a worker claims after them comes after the failure.
  for (int workers : {1, 3}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::atomic<int> ran[12] = {};
    OrderedWork<Numbered>* pool = nullptr;
    OrderedWork<Numbered> work(workers, 12, [&](Numbered& task, int) {
      ++ran[task.index];
      if (task.index == 0) throw FatalError(exit_bad_input, "task 0");
      for (int wait = 0; !pool->failed() && wait < 2000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    pool = &work;
    EXPECT_THROW(work.feed(
                     12, [](Numbered& task, long index) { task.index = index; }, [](const Numbered&, long) {}),
                 FatalError);
    EXPECT_EQ(work.started(), 12);
    work.drain();
    EXPECT_EQ(ran[0], 1);
    // At most the tasks the other workers had claimed before the failure ran.
    for (int k = workers; k < 12; ++k) EXPECT_EQ(ran[k], 0) << "task " << k;
  }
}

TEST(OrderedWork, DrainWaitsForTheTasksUnderWayAndDiscardDropsTheRest) {
  struct Task {
    long index = -1;
    std::atomic<bool> begun{false}, ended{false};
  };
  OrderedWork<Task> work(3, 6, [](Task& task, int) {
    task.begun = true;
    if (task.index == 0) throw FatalError(exit_bad_input, "task 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    task.ended = true;
  });
  for (long k = 0; k < 6; ++k) {
    ASSERT_FALSE(work.full());
    work.next().index = k;
    work.start();
  }
  EXPECT_TRUE(work.full());
  EXPECT_THROW(work.take(), FatalError);
  EXPECT_EQ(&work.oldest(), &work.at(0));
  work.drain();
  EXPECT_TRUE(work.failed());
  // Each untaken task stands as its worker left it: begun ones ended, the others not touched.
  for (long k = work.taken(); k < work.started(); ++k) {
    Task& task = work.at(k);
    EXPECT_EQ(task.index, k);
    if (k > 0) {
      EXPECT_EQ(task.begun.load(), task.ended.load()) << "task " << k;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (long k = 1; k < work.started(); ++k) EXPECT_EQ(work.at(k).begun.load(), work.at(k).ended.load());
  work.discard();
  EXPECT_EQ(work.taken(), 6);
  EXPECT_FALSE(work.full());
}

namespace {

std::atomic<pthread_t> handler_thread;
std::atomic<int> handled_signal{0};

void note_thread(int signal) {
  handler_thread = pthread_self();
  handled_signal = signal;
}

}  // namespace

TEST(OrderedWork, NoWorkerTakesAnInterrupt) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(testing::Message() << "signal " << signal);
    struct sigaction action = {}, previous = {};
    action.sa_handler = note_thread;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(signal, &action, &previous), 0);
    handled_signal = 0;
    const pthread_t caller = pthread_self();
    std::atomic<int> unmasked{0};
    {
      OrderedWork<Numbered> work(4, 8, [&](Numbered&, int) {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (!sigismember(&mask, SIGINT) || !sigismember(&mask, SIGTERM)) ++unmasked;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      });
      // The caller's own mask is as it was: it is the thread that takes the signal.
      sigset_t mine;
      pthread_sigmask(SIG_BLOCK, nullptr, &mine);
      EXPECT_FALSE(sigismember(&mine, signal));
      // Sent while the caller holds it off and the workers are busy: a worker that let it in
      // would take it then; held by every thread, it waits for the caller to let it in.
      bool sent = false;
      work.feed(
          16, [](Numbered& task, long index) { task.index = index; },
          [&](const Numbered&, long) {
            if (sent) return;
            sent = true;
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signal);
            pthread_sigmask(SIG_BLOCK, &only, nullptr);
            kill(getpid(), signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(handled_signal, 0);
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
          });
    }
    for (int wait = 0; handled_signal == 0 && wait < 2000; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sigaction(signal, &previous, nullptr);
    EXPECT_EQ(unmasked, 0);
    ASSERT_EQ(handled_signal, signal);
    EXPECT_TRUE(pthread_equal(handler_thread.load(), caller));
  }
}

TEST(OrderedWork, NoWorkerRunsEachTaskInlineInStart) {
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  OrderedWork<Numbered> work(0, 8, [&](Numbered& task, int worker) {
    elsewhere |= std::this_thread::get_id() != caller || worker != 0;
    task.square = task.index * task.index;
  });
  EXPECT_EQ(work.workers(), 0);
  work.next().index = 7;
  work.start();
  // Done before start() returned, and the window is full at one task.
  EXPECT_EQ(work.oldest().square, 49);
  EXPECT_TRUE(work.full());
  EXPECT_EQ(work.take().square, 49);
  // A failure simply propagates out of start().
  OrderedWork<Numbered> failing(0, 8, [](Numbered&, int) { throw FatalError(exit_bad_input, "inline"); });
  EXPECT_THROW(failing.start(), FatalError);
  EXPECT_FALSE(elsewhere);
}

TEST(JobWorkers, RunsEveryJobOfEachBatchAndRethrowsTheFirstFailureInJobOrder) {
  for (int workers : {0, 1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    JobWorkers pool(workers);
    // Batches one after another on the same workers.
    for (int batch = 0; batch < 3; ++batch) {
      std::vector<std::atomic<int>> runs(20);
      std::vector<std::function<void()>> jobs;
      for (int k = 0; k < 20; ++k)
        jobs.push_back([&runs, k] {
          std::this_thread::sleep_for(delay_of(k));
          ++runs[static_cast<size_t>(k)];
        });
      pool.run(jobs);
      EXPECT_TRUE(jobs.empty());
      for (int k = 0; k < 20; ++k) EXPECT_EQ(runs[static_cast<size_t>(k)], 1) << "batch " << batch << " job " << k;
    }
    JobWorkers failing(workers);
    std::vector<std::function<void()>> jobs;
    for (int k = 0; k < 6; ++k)
      jobs.push_back([k, workers] {
        if (k == 1) {
          std::this_thread::sleep_for(std::chrono::milliseconds(workers > 1 ? 30 : 0));
          throw FatalError(exit_bad_input, "job 1");
        }
        if (k == 3) throw FatalError(exit_bad_input, "job 3");
      });
    try {
      failing.run(jobs);
      ADD_FAILURE() << "no failure rethrown";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "job 1");
    }
  }
}

// A job that fails (here out of memory) while another of its batch still runs: run rethrows only
// once that one has ended, since it may use what the caller holds until run returns.
TEST(JobWorkers, AFailureIsRethrownOnlyOnceTheJobsUnderWayHaveEnded) {
  JobWorkers pool(2);
  std::atomic<bool> started{false}, ended{false};
  std::vector<std::function<void()>> jobs;
  jobs.push_back([&started] {
    for (int wait = 0; !started.load() && wait < 10000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    throw std::bad_alloc();
  });
  jobs.push_back([&started, &ended] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ended = true;
  });
  EXPECT_THROW(pool.run(jobs), std::bad_alloc);
  EXPECT_TRUE(ended.load());
}

}  // namespace ruvo
