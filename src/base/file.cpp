// open_or_die, the checked output files and the buffered writer.
#include "base/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

OutputFile::OutputFile(const char* path) : path_(path) {
  // Made anew when nothing stands under the name (not even a dangling link); otherwise opened
  // as fopen(path, "w") opens it, which also gives the message of a name that cannot be opened.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    std::FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
      const int error = errno;
      ::close(fd);
      ::unlink(path);
      fail_on(path_, error);
    }
    file_.reset(f);
    created_ = true;
  } else {
    file_ = open_or_die(path, "w");
  }
  struct stat status;
  if (fstat(fileno(file_.get()), &status) == 0 && S_ISREG(status.st_mode)) {
    regular_ = true;
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }
}

void OutputFile::discard() {
  if (!regular_) return;
  if (file_ != nullptr) std::fflush(file_.get());
  // Only the file this run made, and only while the name is still that file: never what
  // another program put there since, and never a link.
  struct stat named;
  if (created_ && lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_) {
    file_.reset();
    ::unlink(path_.c_str());
    return;
  }
  if (file_ != nullptr) {
    if (ftruncate(fileno(file_.get()), 0) == 0) std::fseek(file_.get(), 0, SEEK_SET);
  } else if (stat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_) {
    if (truncate(path_.c_str(), 0) != 0) return;
  }
}

void OutputFile::check() const {
  if (std::ferror(file_.get())) fail_on(path_, stream_error(errno));
}

void OutputFile::close() { close_checked(file_, path_); }

WholeFile::WholeFile(const char* path, bool absent) : path_(path) {
  // An empty name has no folder to put a temporary file in: it fails as opening it would.
  if (path_.empty()) fail_on(path_, ENOENT);
  // A link is written through: renaming onto the link itself would replace it by a file.
  struct stat status;
  status.st_mode = 0;
  // Looking up a name not yet made takes its folder's lock, which every file named in it
  // waits for: a run of many pose files spared 4 to 11 % of its time.
  if (absent)
    target_ = path_;
  else if (const int error = follow_links(path_, target_, &status); error != 0)
    fail_on(path_, error);
  // What stands under the name and is no regular file (/dev/null, a pipe, a terminal) is
  // written into as it is: renaming over it would replace the device or the pipe itself.
  if (status.st_mode != 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    file_ = open_or_die(path, "w");
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    return;
  }
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (status.st_mode == 0 && open_unnamed(folder)) return;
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

// The unnamed file is named through its descriptor's entry under /proc, which needs no
// privilege; without /proc mounted every file is made under a temporary name instead.
bool WholeFile::open_unnamed(const std::string& folder) {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  if (!linkable) return false;
  // Any failure (a file system without unnamed files, a missing folder) goes on to the
  // temporary name, whose failure is the one reported.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file_mode);
  if (fd < 0) return false;
  std::FILE* f = fchmod(fd, new_file_mode) == 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    ::close(fd);
    return false;
  }
  file_.reset(f);
  std::setvbuf(f, nullptr, _IONBF, 0);
  unnamed_ = true;
  return true;
}

void WholeFile::link_unnamed() {
  // Straight from the descriptor where the system allows it (it spares the walk through
  // /proc), else through /proc.
  const int fd = fileno(file_.get());
  if (linkat(fd, "", AT_FDCWD, target_.c_str(), AT_EMPTY_PATH) == 0) return;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (errno != EEXIST && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) fail_on(path_, errno);
  // Something took the name since the file was opened. A regular file is replaced, as a
  // rename replaces it, from a hidden name of the file's own; a link is written through to
  // what it leads to; anything else (a device, a pipe, a folder) is left as it stands and the
  // file fails as "File exists".
  struct stat status;
  std::string now;
  if (const int error = follow_links(target_, now, &status); error != 0) fail_on(path_, error);
  if (status.st_mode != 0 && !S_ISREG(status.st_mode)) fail_on(path_, EEXIST);
  target_ = now;
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (int attempt = 0;; ++attempt) {
    const std::string hidden =
        format_message("%s.%s.%ld.%d", folder.c_str(), name.c_str(), static_cast<long>(getpid()), attempt);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (std::rename(hidden.c_str(), target_.c_str()) == 0) return;
      const int error = errno;
      ::unlink(hidden.c_str());
      fail_on(path_, error);
    }
    if (errno != EEXIST || attempt == 100) fail_on(path_, errno);
  }
}

// An unnamed file stays open until it is named: closing it would free it.
void WholeFile::close() {
  if (!unnamed_) {
    close_checked(file_, path_);
    return;
  }
  errno = 0;
  if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) fail_on(path_, stream_error(errno));
}

void WholeFile::commit() {
  if (unnamed_) {
    close();
    link_unnamed();
    unnamed_ = false;
    close_checked(file_, path_);
    return;
  }
  if (file_ != nullptr) close();
  if (temporary_.empty()) return;  // written in place
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail_on(path_, errno);
  temporary_.clear();
}

int follow_links(const std::string& path, std::string& target, struct stat* found) {
  target = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0) {
      if (found != nullptr) found->st_mode = 0;
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      if (found != nullptr) *found = status;
      return 0;
    }
    if (links == 40) return ELOOP;
    std::string text(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    ssize_t length;
    // A link may change between the two calls: read it again into more room.
    while ((length = readlink(target.c_str(), text.data(), text.size())) == static_cast<ssize_t>(text.size()))
      text.resize(2 * text.size());
    if (length < 0) return errno;
    text.resize(static_cast<size_t>(length));
    // A relative link is read from the link's own folder; ".." is left to the system, which
    // takes it from where that folder really is.
    const size_t slash = target.rfind('/');
    target = text[0] == '/' || slash == std::string::npos ? text : target.substr(0, slash + 1) + text;
  }
  return ELOOP;
}

namespace {

// The path a name leads to, made absolute with its links followed as far as they exist.
std::string resolved_path(const std::string& path) {
  std::string target;
  if (follow_links(path, target) != 0) target = path;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(target, error), error);
  if (error) return std::filesystem::absolute(target, error).lexically_normal().string();
  return resolved.string();
}

[[noreturn]] void refuse_output(const std::string& output) {
  throw FatalError(exit_bad_input, format_message("%s is also an input of this run\n", output.c_str()));
}

}  // namespace

void refuse_input_as_output(const std::string& output, const std::vector<std::string>& inputs) {
  // The output looked at once: a list of a hundred thousand structures costs a stat each.
  struct stat out;
  const bool exists = stat(output.c_str(), &out) == 0;
  const bool missing = !exists && errno == ENOENT;
  std::string resolved_output;
  for (const std::string& input : inputs) {
    struct stat in;
    const bool found = stat(input.c_str(), &in) == 0;
    if (exists && found) {
      if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) refuse_output(output);
      continue;
    }
    // One name that exists and one that does not are two files.
    if ((exists && !found && errno == ENOENT) || (missing && found)) continue;
    if (resolved_output.empty()) resolved_output = resolved_path(output);
    if (resolved_path(input) == resolved_output) refuse_output(output);
  }
}

std::optional<std::vector<int>> refuse_numbered_outputs(const std::string& prefix, const std::string& suffix,
                                                        int count, const std::vector<std::string>& inputs) {
  const size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  // The number of a name of the form, or 0: written by "%d", so no sign and no leading zero.
  auto number_of = [&](const std::string& name) -> long {
    if (name.size() <= stem.size() + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      return 0;
    const std::string digits = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
    if (digits.size() > 10 || digits[0] < '1' || digits[0] > '9') return 0;
    long n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      n = 10 * n + (c - '0');
    }
    return n <= count ? n : 0;
  };
  // An input named as one of the outputs, whether or not it exists yet.
  const std::string resolved_folder = resolved_path(folder);
  for (const std::string& input : inputs) {
    const std::filesystem::path resolved(resolved_path(input));
    if (resolved.parent_path().string() == resolved_folder && number_of(resolved.filename().string()) > 0)
      refuse_output(prefix + resolved.filename().string().substr(stem.size()));
  }
  // A name in the folder that is, or leads to, an input.
  std::vector<struct stat> input_files;
  for (const std::string& input : inputs) {
    struct stat status;
    if (stat(input.c_str(), &status) == 0) input_files.push_back(status);
  }
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::string found;
  std::vector<int> standing;
  while (const struct dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    const long number = number_of(name);
    if (number == 0) continue;
    standing.push_back(static_cast<int>(number));
    if (input_files.empty()) continue;
    struct stat status;
    if (fstatat(dirfd(directory), entry->d_name, &status, 0) != 0) continue;
    for (const struct stat& input : input_files)
      if (input.st_dev == status.st_dev && input.st_ino == status.st_ino) found = name;
    if (!found.empty()) break;
  }
  closedir(directory);
  if (!found.empty()) refuse_output(prefix + found.substr(stem.size()));
  std::sort(standing.begin(), standing.end());
  return standing;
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

std::string relative_path(const std::string& path, const std::string& folder) {
  std::error_code error;
  namespace fs = std::filesystem;
  const fs::path from = fs::absolute(folder.empty() ? "." : folder, error).lexically_normal();
  const fs::path to = fs::absolute(path, error).lexically_normal();
  if (error) return path;
  const fs::path relative = to.lexically_relative(from);
  return relative.empty() ? to.string() : relative.string();
}

void reserve_open_files(int count) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(count) > limit.rlim_cur)
    count = static_cast<int>(limit.rlim_cur);
  if (count < 2) return;
  // The table grows to hold the highest number taken; closing it leaves the table as it is.
  const int any = open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  const int highest = fcntl(any, F_DUPFD_CLOEXEC, count - 1);
  if (highest >= 0) close(highest);
  close(any);
}

}  // namespace ruvo
