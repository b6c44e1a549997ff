// The error that carries a fatal condition's message, stream and exit status up to main.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace ruvo {

enum ExitStatus : int {
  exit_ok = 0,
  exit_bad_command_line = 1,
  exit_bad_constraint = 98,
  exit_bad_input = 99
};

class FatalError : public std::runtime_error {
 public:
  FatalError(int status, const std::string& message, std::FILE* stream = stderr)
      : std::runtime_error(message), status(status), stream(stream) {}
  int status;
  std::FILE* stream;  // stdout for the usage and the stops that the usage text shares a stream with
};

std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string format_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace ruvo
