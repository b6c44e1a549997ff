// What every fuzz target shares: a scratch file for the input, quiet standard output, the fatal-error check.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fatal.hpp"

namespace ruvo::fuzz {

// The readers take a path, so each input becomes a file. An in-memory file costs no disk
// traffic and cannot be left behind; /proc/self/fd/N opens it afresh from offset 0.
class ScratchFile {
 public:
  explicit ScratchFile(const char* name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { close(fd_); }

  // Replaces the file's content and returns its path.
  const char* fill(const void* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) {
      std::perror("ftruncate");
      std::abort();
    }
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, bytes + done, size - done, static_cast<off_t>(done));
      if (n <= 0) {
        std::perror("pwrite");
        std::abort();
      }
      done += static_cast<size_t>(n);
    }
    return path_.c_str();
  }
  const char* fill(const std::string& text) { return fill(text.data(), text.size()); }

 private:
  int fd_;
  std::string path_;
};

// The stream standard error was at start: where a target's own complaints go, even after the
// parse_options target has pointed the C stream stderr elsewhere.
inline std::FILE* const report_stream = stderr;

// The readers print progress lines; the fuzzer's own report goes to standard error.
inline void silence_stdout() {
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
    std::perror("/dev/null");
    std::abort();
  }
  close(null);
}

// A fatal stop is a normal outcome, but it must be one main can print: a documented status
// and a message that ends its line (or none, for the usage stop, which printed the usage itself).
inline void check_fatal(const FatalError& e) {
  const bool known_status = e.status == exit_ok || e.status == exit_bad_command_line ||
                            e.status == exit_bad_constraint || e.status == exit_bad_input;
  const std::string message = e.what();
  const bool whole_line = !message.empty() && message.back() == '\n';
  const bool printed_stop = message.empty() && e.status == exit_ok && e.stream == stdout;
  if (!known_status || !(whole_line || printed_stop) || (e.stream != stdout && e.stream != stderr)) {
    std::fprintf(report_stream, "unexpected fatal stop: status %d, message \"%s\"\n", e.status, message.c_str());
    std::abort();
  }
}

}  // namespace ruvo::fuzz
