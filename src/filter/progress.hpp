// Lines for a person watching a run: a progress line and a closing summary on standard error,
// only when standard error is a terminal, so that scripted runs see not a byte more.
#pragma once

#include <chrono>
#include <string>

namespace ruvo {

class Progress {
 public:
  // `unit` names what is counted ("pose", "structure"); total is how many there are.
  Progress(const char* unit, long total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // `done` of the total are done. From one second into the run, a line updated in place.
  void at(long done) {
    if (terminal_) draw(done);
  }
  // A line of its own, "ruvo: " + text, above the progress line.
  void note(const char* text);
  // The run's last line, in place of the progress line: "ruvo: " + text + " (S.S s)".
  void summary(const std::string& text);
  double seconds() const;

 private:
  void draw(long done);
  void clear();

  bool terminal_;
  const char* unit_;
  long total_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace ruvo
