// open_or_die, the checked output files and the buffered writer.
#include "structure/file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"

namespace ruvo {

namespace {

// The error of a stream whose error flag is set: errno when the failing call left one.
int stream_error(int saved) { return saved != 0 ? saved : EIO; }

// Flushes and closes a written stream, each checked: an error from the flush (a full disk shows
// only there, when the last buffer goes out) comes first.
void close_checked(File& file, const std::string& path) {
  errno = 0;
  const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
  const int flush_error = errno;
  errno = 0;
  const bool closed = std::fclose(file.release()) == 0;
  if (!flushed) fail_on(path, stream_error(flush_error));
  if (!closed) fail_on(path, stream_error(errno));
}

// What fopen(path, "w") would give a new file: 0666 less the process's umask. Read once
// before main, while the process has one thread: the umask can only be read by setting it,
// and a file another thread created in between would get the wrong mode.
const mode_t new_file_mode = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}();

}  // namespace

File open_or_die(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  // A directory opens for reading on this system and then reads as empty; say what it is.
  struct stat status;
  if (f != nullptr && fstat(fileno(f), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(f);
    f = nullptr;
    errno = EISDIR;
  }
  if (f == nullptr) fail_on(path, errno);
  return File(f);
}

void fail_on(const std::string& path, int error) {
  throw FatalError(exit_bad_input, format_message(" (EE) %s: %s\n", std::strerror(error), path.c_str()));
}

void OutputFile::check() const {
  if (std::ferror(file_.get())) fail_on(path_, stream_error(errno));
}

void OutputFile::close() { close_checked(file_, path_); }

WholeFile::WholeFile(const char* path) : path_(path) {
  // An empty name has no folder to put a temporary file in: it fails as opening it would.
  if (path_.empty()) fail_on(path_, ENOENT);
  // What stands under the name and is no regular file (/dev/null, a pipe, a terminal) is
  // written into as it is: renaming over it would replace the device or the pipe itself.
  struct stat status;
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    file_ = open_or_die(path, "w");
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    return;
  }
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) fail_on(path_, errno);
  temporary_ = pattern;
  if (fchmod(fd, new_file_mode) != 0) {
    const int error = errno;
    ::close(fd);
    fail_on(path_, error);
  }
  std::FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    fail_on(path_, error);
  }
  file_.reset(f);
  std::setvbuf(f, nullptr, _IONBF, 0);
}

WholeFile::~WholeFile() {
  if (temporary_.empty()) return;
  file_.reset();
  std::remove(temporary_.c_str());
}

void WholeFile::close() { close_checked(file_, path_); }

void WholeFile::commit() {
  if (file_ != nullptr) close();
  if (temporary_.empty()) return;  // written in place
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail_on(path_, errno);
  temporary_.clear();
}

long OutputFile::length() const { return std::ftell(file_.get()); }

void OutputFile::cut_back_to(long length) {
  if (std::fflush(file_.get()) == 0 && length >= 0) {
    if (ftruncate(fileno(file_.get()), length) != 0) return;
    std::fseek(file_.get(), length, SEEK_SET);
  }
}

void write_checked(std::FILE* file, const std::string& path, const char* bytes, size_t length) {
  errno = 0;
  if (length > 0 && std::fwrite(bytes, 1, length, file) != length) fail_on(path, stream_error(errno));
}

void ByteBuffer::append(const char* bytes, size_t length) {
  char* out = room(length);
  if (length > 0) std::memcpy(out, bytes, length);
  size_ += length;
}

void ByteBuffer::grow(size_t bytes) {
  size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
  while (capacity - size_ < bytes) capacity *= 2;
  if (capacity_ == 0 && bytes > capacity / 2) capacity = bytes;  // a first reserve() takes what it asks
  std::unique_ptr<char[]> data(new char[capacity]);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void BufferedWriter::flush() {
  const size_t length = static_cast<size_t>(out_ - buffer_.get());
  write_checked(file_, path_, buffer_.get(), length);
  out_ = buffer_.get();
}

}  // namespace ruvo
