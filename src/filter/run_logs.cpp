// The held logs of a run and how they end when a write fails.
#include "filter/run_logs.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace ruvo {

HeldLog::HeldLog(const char* path) : file_(path) { std::setvbuf(file_.get(), nullptr, _IONBF, 0); }

void HeldLog::add(int pose, const char* bytes, size_t length) {
  if (length == 0) return;
  lines_.emplace_back(size(), pose);
  held_.append(bytes, length);
}

int HeldLog::release(long end) {
  if (end > size()) end = size();
  const int fd = fileno(file_.get());
  while (written_ < end) {
    const ssize_t n = ::write(fd, held_.data() + released_, static_cast<size_t>(end - written_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    released_ += static_cast<size_t>(n);
    written_ += n;
  }
  // The room of bytes on disk is given back once it is half the buffer.
  if (released_ > 0 && released_ >= held_.size() / 2) {
    held_.erase(0, released_);
    released_ = 0;
  }
  return 0;
}

void HeldLog::forget_written(int last_pose) {
  while (!lines_.empty() && lines_.front().second <= last_pose &&
         (lines_.size() == 1 ? size() : lines_[1].first) <= written_)
    lines_.pop_front();
}

long HeldLog::end_before(int pose) const {
  for (const auto& [start, owner] : lines_)
    if (owner >= pose) return start;
  return size();
}

int HeldLog::first_cut_pose() const {
  for (size_t k = 0; k < lines_.size(); ++k) {
    const long end = k + 1 < lines_.size() ? lines_[k + 1].first : size();
    if (end > written_) return lines_[k].second;
  }
  return INT_MAX;
}

void HeldLog::unwrite(long from) {
  // The bytes of the failed release are still held: they go back to being held only.
  const long back = written_ - from;
  if (back <= 0 || static_cast<size_t>(back) > released_) return;
  const int fd = fileno(file_.get());
  if (ftruncate(fd, from) == 0) lseek(fd, from, SEEK_SET);
  released_ -= static_cast<size_t>(back);
  written_ = from;
}

void HeldLog::cut_back_to(long length) {
  if (length < 0) length = 0;
  if (length < written_) {
    const int fd = fileno(file_.get());
    if (ftruncate(fd, length) == 0) lseek(fd, length, SEEK_SET);
    // What was on disk beyond the cut is gone, and nothing is held any more.
    held_.clear();
    released_ = 0;
    written_ = length;
  } else if (length < size()) {
    held_.resize(released_ + static_cast<size_t>(length - written_));
  }
  while (!lines_.empty() && lines_.back().first >= length) lines_.pop_back();
}

RunLogs::Failure RunLogs::try_release(const Ends& ends) {
  for (int k = 0; k < static_cast<int>(logs_.size()); ++k) {
    const long from = logs_[k].written();
    if (const int error = logs_[k].release(ends.at[k]); error != 0) return {k, error, from};
  }
  return {};
}

FatalError RunLogs::stop_at(const Failure& failure) {
  int log = failure.log, error = failure.error;
  int pose = logs_[log].first_cut_pose();
  // The other logs must hold the lines before that pose too; where one of those does not fit,
  // it is the first that failed.
  const int failed = log;
  for (int k = 0; k < static_cast<int>(logs_.size()); ++k) {
    if (k == failed) continue;
    HeldLog& other = logs_[k];
    if (const int other_error = other.release(other.end_before(pose)); other_error != 0) {
      const int other_pose = other.first_cut_pose();
      if (other_pose < pose) {
        pose = other_pose;
        log = k;
        error = other_error;
      }
    }
  }
  for (HeldLog& l : logs_) l.cut_back_to(l.end_before(pose));
  return FatalError(exit_bad_input, format_message(" (EE) %s: %s\n", std::strerror(error), logs_[log].path().c_str()));
}

FatalError RunLogs::stop_before(int pose, const FatalError& stop) {
  Ends ends;
  for (size_t k = 0; k < logs_.size(); ++k) ends.at[k] = logs_[k].end_before(pose);
  const Failure failure = try_release(ends);
  if (failure.log >= 0) return stop_at(failure);
  for (HeldLog& l : logs_) l.cut_back_to(l.end_before(pose));
  return stop;
}

RunLogs::~RunLogs() {
  if (closed_) return;
  const Failure failure = try_release(ends());
  if (failure.log >= 0) stop_at(failure);
}

void RunLogs::release_all() {
  const Failure failure = try_release(ends());
  if (failure.log >= 0) throw stop_at(failure);
}

void RunLogs::close() {
  release_all();
  closed_ = true;
  for (HeldLog& log : logs_) log.close();
}

}  // namespace ruvo
