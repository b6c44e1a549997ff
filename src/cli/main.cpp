// The ruvo executable: fatal conditions become their message and exit status here, and only here.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "cli/cli.hpp"

namespace {

// Standard output is checked like every other output: a full disk or a closed pipe must not
// pass for a run that printed its lines.
int checked_exit(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, " (EE) %s: standard output\n", std::strerror(!flushed && error != 0 ? error : EIO));
  return ruvo::exit_bad_input;
}

}  // namespace

int main(int argc, char** argv) {
  ruvo::catch_interrupts();
  // A write past the file-size limit (ulimit -f) fails with "File too large" and stops the run
  // as any failed write does, temporary files removed, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return checked_exit(ruvo::run(argc, argv));
  } catch (const ruvo::FatalError& e) {
    std::fputs(e.what(), e.stream);
    return checked_exit(e.status);
  } catch (const std::bad_alloc&) {
    std::fputs("ruvo: out of memory\n", stderr);
    return checked_exit(ruvo::exit_bad_input);
  }
}
