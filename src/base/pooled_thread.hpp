// PooledThread: a thread of work that runs on a thread kept from an earlier one when one waits.
#pragma once

#include <functional>
#include <memory>

namespace ruvo {

// Started like a std::thread and joined like one, but the system thread under it is kept when
// its work ends and given the next work started, so that a run starting its workers step after
// step (reading the inputs in parts, the logs' lines, the pose files, the output files) makes
// each system thread once. A new system thread blocks every signal, so that the caller's
// thread alone takes SIGINT and SIGTERM (and a write into a closed pipe fails as EPIPE there).
// Starting one may throw std::system_error as std::thread does, when the system gives no more
// threads. The work must not throw.
class PooledThread {
 public:
  PooledThread() = default;
  explicit PooledThread(std::function<void()> work);
  PooledThread(PooledThread&&) noexcept = default;
  PooledThread& operator=(PooledThread&&) noexcept = default;
  // Joined, as a std::thread must be, before it goes.
  ~PooledThread();

  bool joinable() const { return ticket_ != nullptr; }
  // Waits until the work has ended; the system thread goes back to wait for the next.
  void join();

  struct Ticket;

 private:
  std::shared_ptr<Ticket> ticket_;
};

// The system threads made so far, working or waiting: for the tests.
int pooled_system_threads();

}  // namespace ruvo
