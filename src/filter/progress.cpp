// The progress line and the summary, drawn on standard error when it is a terminal.
#include "filter/progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace ruvo {

// start_ is declared before last_ in the class, so last_ can be initialised from it; swapping
// those members would copy an unset time.
Progress::Progress(const char* unit, long total)
    : terminal_(isatty(STDERR_FILENO) == 1), unit_(unit), total_(total), start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { clear(); }

double Progress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::draw(long done) {
  const auto now = std::chrono::steady_clock::now();
  // Nothing is drawn in the first second, then at most ten lines a second, so callers may report
  // every step and some positions, even the last, may not appear.
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const int percent = total_ > 0 ? static_cast<int>(100.0 * double(done) / double(total_)) : 100;
  std::fprintf(stderr, "\rruvo: %s %ld of %ld (%d%%)\033[K", unit_, done, total_, percent);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::clear() {
  // Only a drawn line is erased, so the destructor writes nothing after summary() has cleared it.
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void Progress::note(const char* text) {
  if (!terminal_) return;
  clear();
  std::fprintf(stderr, "ruvo: %s\n", text);
}

void Progress::summary(const std::string& text) {
  if (!terminal_) return;
  clear();
  std::fprintf(stderr, "ruvo: %s (%.1f s)\n", text.c_str(), seconds());
}

}  // namespace ruvo
