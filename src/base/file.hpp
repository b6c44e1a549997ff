// Opening files: every file of the program goes through open_or_die, OutputFile or WholeFile,
// and every write is checked.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ruvo {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens path with fopen's mode, or throws the " (EE) error: path" stop with status 99.
File open_or_die(const char* path, const char* mode);

// The " (EE) error: path" stop (status 99) for the system error code `error`.
[[noreturn]] void fail_on(const std::string& path, int error);

// A file written in place, as the logs and the export are: a reader sees it grow. check()
// stops the run at the first write that failed; close() flushes and closes, checked. Opened as
// fopen(path, "w") opens it: through a symbolic link, into a device or a pipe as it is.
class OutputFile {
 public:
  explicit OutputFile(const char* path);
  std::FILE* get() const { return file_.get(); }
  const std::string& path() const { return path_; }
  void check() const;
  void close();
  // A file that cannot be written whole: removed when this run created it under its name,
  // emptied when it is a regular file that stood there before (or stands behind a link), and
  // left as it is otherwise (a device, a pipe). Unchecked: only a run that is already stopping
  // for a failure of its own does that.
  void discard();

 private:
  std::string path_;
  File file_;
  bool created_ = false;  // no name stood there before the run: the run made the file
  bool regular_ = false;  // and what was opened, a regular file of this device and inode
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// A file written whole (a PDB file): built under a hidden temporary name in the same folder
// (".<name>.XXXXXX") and renamed onto its name only once complete and closed, so that no
// half-written file ever stands under the final name. If the run stops first, the temporary
// file is removed. Every stop names the path as given. A name that is a symbolic link is
// written through it: the temporary goes beside the file the links end at and is renamed onto
// it, so the link stays (a dangling link gets its file). A name that stands for no regular file
// (/dev/null, a named pipe) is written into as it is. The stream is unbuffered: what is written
// to it comes in large pieces, each passed to the system at once. Where the system can, a file
// under a name that does not exist yet is made with no name at all in that folder and linked
// under its name once complete: nothing of it is left if the run stops, and threads that make
// such files at once never wait for the folder's lock.
class WholeFile {
 public:
  // `absent`: nothing stood under the name when the run began (the caller read the folder),
  // so that the file is made without looking the name up; what took it since is seen when the
  // file is named.
  explicit WholeFile(const char* path, bool absent = false);
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();
  std::FILE* get() const { return file_.get(); }
  const std::string& path() const { return path_; }
  // Closes the temporary file, checked; commit() closes it if still open and renames it. A
  // file made on one thread may be closed there and committed on another.
  void close();
  void commit();

 private:
  bool open_unnamed(const std::string& folder);
  void link_unnamed();

  std::string path_, target_, temporary_;
  File file_;
  bool unnamed_ = false;  // made with no name, linked under it by commit()
};

// The name a path leads to once its symbolic links are followed (the path itself when it is no
// link), as the system follows them when the path is opened; 0, or the error (ELOOP after 40
// links, as the system gives up). `status`, when given, gets what stands under that name (a
// mode of 0 when nothing does): the lstat that ended the search, one call for a name that is no
// link.
int follow_links(const std::string& path, std::string& target, struct stat* status = nullptr);

// Stops the run with "NAME is also an input of this run" (99) when the output `output` names
// the same file as one of `inputs` (the same device and inode, or for names that do not both
// exist, the same path once links are followed and the path made absolute): writing it would
// destroy an input before or while it is read. Called before the output is opened.
void refuse_input_as_output(const std::string& output, const std::vector<std::string>& inputs);

// The same for the numbered outputs "<prefix><n><suffix>", n = 1 to count (the pose files of a
// run), found among the names of the prefix's folder: only those can be an input. Gives back
// the numbers whose names stand in the folder, in order, or nothing when the folder could not
// be read.
std::optional<std::vector<int>> refuse_numbered_outputs(const std::string& prefix, const std::string& suffix,
                                                        int count, const std::vector<std::string>& inputs);

// length bytes to file, checked: a short write stops the run with the " (EE)" line for path.
void write_checked(std::FILE* file, const std::string& path, const char* bytes, size_t length);

// Bytes made in memory to be written later in one piece (a pose file, a run of export
// blocks). It grows as needed and keeps its room from one use to the next, uninitialised.
class ByteBuffer {
 public:
  // Where the next bytes go, with room for at least `bytes` of them.
  char* room(size_t bytes) {
    if (capacity_ - size_ < bytes) grow(bytes);
    return data_.get() + size_;
  }
  // What was written at room() ends at end.
  void advance_to(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  void append(const char* bytes, size_t length);
  // Room for `bytes` in all, at once: one allocation where growing would take several.
  void reserve(size_t bytes) {
    if (capacity_ < bytes) grow(bytes - size_);
  }
  void clear() { size_ = 0; }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  void grow(size_t bytes);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Records formatted straight into one buffer, one checked fwrite per full buffer: a -z run
// writes thousands of files and an export tens of millions of lines. The buffer is left
// uninitialised, since clearing one per file would cost as much as writing it.
class BufferedWriter {
 public:
  BufferedWriter(std::FILE* file, std::string path, size_t size)
      : file_(file), path_(std::move(path)), size_(size), buffer_(new char[size]), out_(buffer_.get()) {}
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  // Where the next bytes go, with room for at least `bytes` of them (no more than the buffer).
  char* room(size_t bytes) {
    if (static_cast<size_t>(out_ - buffer_.get()) + bytes > size_) flush();
    return out_;
  }
  // What was written at room() ends at end.
  void advance_to(char* end) { out_ = end; }
  void flush();

 private:
  std::FILE* file_;
  std::string path_;
  size_t size_;
  std::unique_ptr<char[]> buffer_;
  char* out_;
};

// `path` (absolute or from the current folder) as seen from `folder` (the same), for the links
// of the run report and the loads of its script: both are read from their own folder.
std::string relative_path(const std::string& path, const std::string& folder);

// Makes room in the process's table of open files for `count` of them (no more than its limit
// allows), opening and closing one, while the process has one thread. Once threads share the
// table, each time it must grow waits for every core to pass a quiescent point (10 to 20 ms
// here), and the pose files waiting ahead of their names take a run of 15 workers past the 64
// a process starts with under most parents (an interactive shell's 256 hide it). Does nothing
// when the system refuses.
void reserve_open_files(int count);

}  // namespace ruvo
