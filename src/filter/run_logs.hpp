// RunLogs: the accepted and rejected logs of a run, held in memory and written out when the run
// lets them go, so that whatever write fails they end with whole lines.
#pragma once

#include <climits>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "base/file.hpp"

namespace ruvo {

// One log: its lines in the order added, each of one pose (or structure; -1 for the header),
// kept until released. The file is written in place (a reader sees it grow) with unbuffered
// writes, so the bytes on disk are exactly those released.
class HeldLog {
 public:
  explicit HeldLog(const char* path);
  const std::string& path() const { return file_.path(); }
  void add(int pose, const char* bytes, size_t length);
  void add(int pose, const std::string& text) { add(pose, text.data(), text.size()); }
  // Every byte added so far, on disk or held; the bytes on disk; the bytes held.
  long size() const { return written_ + static_cast<long>(held_.size() - released_); }
  long written() const { return written_; }
  size_t held() const { return held_.size() - released_; }
  // Writes the held bytes up to offset `end`: 0, or the error of the write that failed, with
  // written() saying how far it got.
  int release(long end);
  // Where the lines of the poses before `pose` end: known for the lines not forgotten.
  long end_before(int pose) const;
  // The lines wholly on disk of the poses up to `last_pose` forgotten: once no pose at or before
  // them can stop the run. (Lines of later poses may be on disk ahead of their files' names.)
  void forget_written(int last_pose = INT_MAX);
  // The first pose whose line is not whole on disk (the header's -1 included); only after a
  // failed release.
  int first_cut_pose() const;
  // The file and the held bytes end at `length` (unchecked: a run does this as it stops).
  void cut_back_to(long length);
  // A failed release taken back: the file ends where it began (`from`), and its bytes are held
  // again (unchecked, as cut_back_to).
  void unwrite(long from);
  void close() { file_.close(); }

 private:
  OutputFile file_;
  std::string held_;
  size_t released_ = 0;  // the held bytes before this offset are on disk
  long written_ = 0;
  std::deque<std::pair<long, int>> lines_;  // start offset and pose of each line not wholly on disk
};

// The two logs, a line of each pose in one of them; and a third that holds a line of every pose
// when the run asks for one (the air log of -p), held, written and cut back with them.
class RunLogs {
 public:
  // The two logs and up to two more (-p's air.log and native.log), a line of each structure in
  // each of those.
  RunLogs(const std::string& accepted, const std::string& rejected, const std::vector<std::string>& more = {}) {
    logs_.reserve(2 + more.size());
    logs_.emplace_back(accepted.c_str());
    logs_.emplace_back(rejected.c_str());
    for (const std::string& path : more) logs_.emplace_back(path.c_str());
  }
  RunLogs(const RunLogs&) = delete;
  RunLogs& operator=(const RunLogs&) = delete;
  // A run that stops keeps the lines it held, written out as far as they fit, whole.
  ~RunLogs();
  HeldLog& accepted() { return logs_[0]; }
  HeldLog& rejected() { return logs_[1]; }
  HeldLog& of(bool accept) { return logs_[accept ? 0 : 1]; }
  HeldLog& more(size_t k) { return logs_[2 + k]; }

  // A place in every log: the sizes after some line.
  struct Ends {
    long at[4] = {0, 0, 0, 0};
  };
  Ends ends() const {
    Ends e;
    for (size_t k = 0; k < logs_.size(); ++k) e.at[k] = logs_[k].size();
    return e;
  }
  size_t held() const {
    size_t bytes = 0;
    for (const HeldLog& log : logs_) bytes += log.held();
    return bytes;
  }
  void forget_written(int last_pose = INT_MAX) {
    for (HeldLog& log : logs_) log.forget_written(last_pose);
  }

  // Every log written up to `ends`. A failure leaves the logs as the failed write left them
  // and is given back: the log and its error.
  struct Failure {
    int log = -1;
    int error = 0;
    long from = 0;  // where that log's failed release began
  };
  Failure try_release(const Ends& ends);
  // Takes a failed release back to where it began, as if it had not been tried.
  void undo(const Failure& failure) { logs_[failure.log].unwrite(failure.from); }
  // What a run that stops at a failed release leaves: the other logs written as far as the
  // first pose whose line did not fit, all cut back to the lines before that pose, and the
  // stop naming the log of that line.
  FatalError stop_at(const Failure& failure);
  // What a run that stops at `pose` for a failure of its own (`stop`, its pose file) leaves:
  // both logs with the lines of the poses before it, written out, and no later line. When those
  // lines do not fit, the first of them that did not is where the run stops instead.
  FatalError stop_before(int pose, const FatalError& stop);

  // Every held byte written (a failure stops the run as stop_at says); once there are more
  // than `bytes`, for a run without pose files to wait for.
  void release_all();
  void release_beyond(size_t bytes) {
    if (held() >= bytes) release_all();
  }
  // All written out and closed, checked.
  void close();

 private:
  std::vector<HeldLog> logs_;
  bool closed_ = false;
};

}  // namespace ruvo
