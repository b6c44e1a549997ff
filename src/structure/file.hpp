// Opening files: every file of the program goes through open_or_die; bulk output through a BufferedWriter.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace ruvo {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens path with fopen's mode, or throws the " (EE) error: path" stop with status 99.
File open_or_die(const char* path, const char* mode);

// Records formatted straight into one buffer, one fwrite per full buffer: a -z run writes
// thousands of files and an export tens of millions of lines. The buffer is left
// uninitialised, since clearing one per file would cost as much as writing it.
class BufferedWriter {
 public:
  BufferedWriter(std::FILE* file, size_t size) : file_(file), size_(size), buffer_(new char[size]), out_(buffer_.get()) {}
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  // Where the next bytes go, with room for at least `bytes` of them (no more than half the buffer).
  char* room(size_t bytes) {
    if (static_cast<size_t>(out_ - buffer_.get()) + bytes > size_) flush();
    return out_;
  }
  // What was written at room() ends at end.
  void advance_to(char* end) { out_ = end; }
  void flush() {
    std::fwrite(buffer_.get(), 1, static_cast<size_t>(out_ - buffer_.get()), file_);
    out_ = buffer_.get();
  }

 private:
  std::FILE* file_;
  size_t size_;
  std::unique_ptr<char[]> buffer_;
  char* out_;
};

}  // namespace ruvo
