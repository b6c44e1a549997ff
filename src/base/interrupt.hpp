// SIGINT and SIGTERM stop a run between two poses or structures, never in the middle of a file.
#pragma once

#include <signal.h>

#include <csignal>

#include "base/fatal.hpp"

namespace ruvo {

// The signal that asked the run to stop, or 0.
inline volatile std::sig_atomic_t interrupt_signal = 0;

inline void note_interrupt(int signal) { interrupt_signal = signal; }

// The handlers only set the flag; system calls restart, so that a write is never cut short
// and reported as a failure.
inline void catch_interrupts() {
  struct sigaction action = {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Called before each pose or structure: stops the run by unwinding, so that the logs are
// flushed and closed and temporary files removed, with the status of a process the signal
// ended (130 for SIGINT, 143 for SIGTERM).
inline void stop_if_interrupted() {
  if (interrupt_signal != 0) throw FatalError(128 + interrupt_signal, "");
}

}  // namespace ruvo
