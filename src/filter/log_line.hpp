// LogLine: one line of a log built in memory, field by field as the log's printf format would
// write it, then handed to the stream at once; a run logs tens of thousands of such lines. Its
// numbers are written without snprintf, which on the 1KXQ run's 54,000 lines costs about 30 ms,
// a third or more of the whole -z run: 77 against 108 ms on one thread and 62 against 96 ms on
// 15 (writing the 498 pose files), 24 against 51 ms with --cluster 4 --top 5; medians of 15
// paired runs.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "text/fixed_columns.hpp"

namespace ruvo {

class LogLine {
 public:
  LogLine() : bytes_(256) {}

  void clear() { size_ = 0; }

  void put_text(const char* text, size_t n) {
    char* out = room(n);
    std::memcpy(out, text, n);
    size_ += n;
  }
  void put_text(const std::string& text) { put_text(text.data(), text.size()); }

  // "%-<width>s".
  void put_left_aligned(const char* text, size_t width) {
    const size_t n = std::strlen(text);
    put_text(text, n);
    if (n < width) {
      std::memset(room(width - n), ' ', width - n);
      size_ += width - n;
    }
  }

  // "%5d".
  void put_int(int value) { size_ = static_cast<size_t>(put_int_5(room(16), value) - bytes_.data()); }

  // "%8.3f".
  void put_fixed(double value) {
    size_ = static_cast<size_t>(put_fixed_8_3(room(fixed_text_room), value) - bytes_.data());
  }

  const char* data() const { return bytes_.data(); }
  size_t size() const { return size_; }

  // The line so far to the stream (its errors are the stream's: the caller checks it).
  void write_to(std::FILE* stream) const { std::fwrite(bytes_.data(), 1, size_, stream); }

 private:
  // Where n more bytes go.
  char* room(size_t n) {
    if (bytes_.size() - size_ < n) bytes_.resize(2 * (size_ + n));
    return bytes_.data() + size_;
  }

  std::vector<char> bytes_;
  size_t size_ = 0;
};

}  // namespace ruvo
