// The threads kept between works, and how a work finds one.
#include "base/pooled_thread.hpp"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ruvo {

struct PooledThread::Ticket {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
};

namespace {

// One system thread's place: the work it was handed, if any.
struct Seat {
  std::mutex mutex;
  std::condition_variable handed;
  std::shared_ptr<PooledThread::Ticket> ticket;
};

class Pool {
 public:
  void start(const std::shared_ptr<PooledThread::Ticket>& ticket) {
    Seat* seat = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        seat = idle_.back();
        idle_.pop_back();
      }
    }
    if (seat == nullptr) {
      seat = new Seat;  // kept with its thread until the process ends
      seat->ticket = ticket;
      start_system_thread(seat);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(seat->mutex);
      seat->ticket = ticket;
    }
    seat->handed.notify_one();
  }

  int system_threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }

 private:
  void start_system_thread(Seat* seat) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
      std::thread(&Pool::serve, this, seat).detach();
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      delete seat;
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
  }

  // A system thread's life: the work handed to it, then back among the idle to wait for more.
  void serve(Seat* seat) {
    for (;;) {
      std::shared_ptr<PooledThread::Ticket> ticket;
      {
        std::unique_lock<std::mutex> lock(seat->mutex);
        seat->handed.wait(lock, [seat] { return seat->ticket != nullptr; });
        ticket = std::move(seat->ticket);
        seat->ticket = nullptr;
      }
      ticket->work();
      ticket->work = nullptr;
      // Idle again before the work is told ended: a work started right after a join finds it.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(seat);
      }
      {
        std::lock_guard<std::mutex> lock(ticket->mutex);
        ticket->ended = true;
      }
      ticket->ended_cv.notify_all();
    }
  }

  std::mutex mutex_;
  std::vector<Seat*> idle_;
  int made_ = 0;
};

// Never destroyed: its threads wait on it until the process ends.
Pool& pool() {
  static Pool* const the_pool = new Pool;
  return *the_pool;
}

}  // namespace

PooledThread::PooledThread(std::function<void()> work) : ticket_(std::make_shared<Ticket>()) {
  ticket_->work = std::move(work);
  pool().start(ticket_);
}

PooledThread::~PooledThread() {
  if (joinable()) std::terminate();  // as a std::thread not joined
}

void PooledThread::join() {
  std::unique_lock<std::mutex> lock(ticket_->mutex);
  ticket_->ended_cv.wait(lock, [this] { return ticket_->ended; });
  lock.unlock();
  ticket_.reset();
}

int pooled_system_threads() { return pool().system_threads(); }

}  // namespace ruvo
