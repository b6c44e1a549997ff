// read_docking_output: the docking output file, in any of its header layouts, into a DockingRun.
#include "docking/docking_run.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "base/ordered_work.hpp"
#include "text/decimal_scan.hpp"

namespace ruvo {

namespace {

// Reads one "%ms%f%f%f" header line: a file name of any length and a centre.
bool read_name_and_center(std::FILE* f, std::string& name, float center[3]) {
  char* token = nullptr;
  int assigned = std::fscanf(f, "%ms%f%f%f", &token, &center[0], &center[1], &center[2]);
  if (token != nullptr) {
    name = token;
    std::free(token);
  }
  return assigned == 4;
}

bool read_angles(std::FILE* f, float angles[3]) {
  return std::fscanf(f, "%f%f%f", &angles[0], &angles[1], &angles[2]) == 3;
}

// Skips white space; false when nothing else is left in the stream.
bool more_than_white_space(std::FILE* f) {
  int c;
  do c = std::fgetc(f);
  while (c != EOF && std::isspace(c));
  if (c == EOF) return false;
  std::ungetc(c, f);
  return true;
}

// The rest of the current line, without its newline, NUL bytes included; false at the end of
// the file when nothing was left.
bool read_line(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
  return c != EOF || !line.empty();
}

// Fields are what lies between blanks; a carriage return is a blank too.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int field_count(const std::string& line) {
  int count = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (!blank(line[i]) && (i == 0 || blank(line[i - 1]))) ++count;
  return count;
}

// Field k (0-based) of a line that holds more than k fields.
std::string field(const std::string& line, int k) {
  size_t i = 0;
  for (;;) {
    while (blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (k-- == 0) return line.substr(start, i - start);
  }
}

// The next line that holds a field, into line; false when only white space is left.
bool next_line_with_fields(std::FILE* f, std::string& line) {
  while (read_line(f, line))
    if (field_count(line) > 0) return true;
  return false;
}

// What the third number on the first line says: 0 or 1, the switch flag of a run without a
// fixed receptor; 2 for any other whole integer (a ring run's symmetry order); -1 when it is no
// integer at all. Judged on the text, so that no value overflows.
int third_number_kind(const std::string& text) {
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return -1;
  for (size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return -1;
  while (i + 1 < text.size() && text[i] == '0') ++i;
  if (text.compare(i, std::string::npos, "0") == 0) return 0;
  if (text.compare(i, std::string::npos, "1") == 0 && text[0] != '-') return 1;
  return 2;
}

void append_pose(DockingRun& r, float a1, float a2, float a3, int sx, int sy, int sz, float score) {
  r.angle1.push_back(a1);
  r.angle2.push_back(a2);
  r.angle3.push_back(a3);
  r.shift_x.push_back(sx);
  r.shift_y.push_back(sy);
  r.shift_z.push_back(sz);
  r.scores.push_back(score);
}

FatalError malformed_record(const char* path, const DockingRun& r) {
  return FatalError(exit_bad_input, format_message("Malformed pose record #%d in %s\n",
                                                   static_cast<int>(r.scores.size()) + 1, path));
}

// The records as fscanf reads them, one "%f%f%f%d%d%d%f" after another.
void read_pose_records_by_fscanf(std::FILE* f, const char* path, DockingRun& r) {
  // Count complete records, not newlines: a blank line must not become a pose of zeros,
  // and a last record without a newline is a pose like the others.
  while (more_than_white_space(f)) {
    float a1, a2, a3, score;
    int sx, sy, sz;
    if (std::fscanf(f, "%f%f%f%d%d%d%f", &a1, &a2, &a3, &sx, &sy, &sz, &score) != 7) throw malformed_record(path, r);
    append_pose(r, a1, a2, a3, sx, sy, sz, score);
  }
}

// The white space of fscanf's conversions (isspace in the C locale).
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The same without a branch, for loops over every byte.
bool is_space_at(const char* p) { return (*p == ' ') | (static_cast<unsigned char>(*p - '\t') <= '\r' - '\t'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number of the plain form: a sign, then digits with at most one point among them, read by
// hand up to the first character that is neither.
struct PlainNumber {
  const char* end;  // where the scan stopped
  uint32_t digits = 0;  // wraps past 9 digits, where the plain form ends
  int digit_count = 0, decimals = 0;
  bool negative = false, point = false;

  // Within these bounds one float division of two exact values rounds as strtof rounds the
  // decimal, and an integer below 10^9 converts to the float strtof gives.
  bool is_float() const { return digit_count > 0 && digit_count <= 9 && (!point || digits <= (uint32_t{1} << 24)); }
  bool is_int() const { return !point && digit_count > 0 && digit_count <= 9; }
  float as_float() const { return plain_decimal(digits, decimals, negative); }
  int as_int() const { return negative ? -static_cast<int>(digits) : static_cast<int>(digits); }
};

int append_digits(const char*& p, const char* end, uint32_t& value) {
  const char* const first = p;
  while (p < end && is_digit(*p)) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
  return static_cast<int>(p - first);
}

inline PlainNumber scan_plain(const char* p, const char* end) {
  PlainNumber n;
  n.negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  n.digit_count = append_digits(p, end, n.digits);
  n.point = p < end && *p == '.';
  if (n.point) {
    ++p;
    n.decimals = append_digits(p, end, n.digits);
    n.digit_count += n.decimals;
  }
  n.end = p;
  return n;
}

// The records scanned from blocks of the stream, each conversion exactly as fscanf makes it:
// white space skipped, then the number at the start of the word that follows. A word of the
// plain form (a sign, at most 9 digits with a point somewhere, nothing after) is read by hand;
// any other goes to sscanf of the word alone, which makes of it what fscanf makes of the same
// characters (a number never runs on over white space), and the scan goes on where it stopped.
// Against fscanf alone it saves about 30 ms of every 54,000-pose run, a third to a half of a
// whole -z run on them: 74 against 101 ms on one thread and 57 against 87 ms on 15 (the 1KXQ
// run of tests/data, writing its 498 pose files), 29 against 61 ms with --cluster 4 --top 5;
// medians of 15 paired runs.
class RecordScanner {
 public:
  explicit RecordScanner(std::FILE* file) : file_(file), bytes_(block_size) {}

  // Skips white space; false when nothing else is left.
  bool skip_space() {
    for (;;) {
      while (begin_ < end_ && is_space(bytes_[begin_])) ++begin_;
      if (begin_ < end_) return true;
      if (at_end_) return false;
      refill();
    }
  }

  bool take_float(float& out) {
    if (!skip_space()) return false;
    const char* const word = near_word();  // which may move the buffer
    const PlainNumber n = scan_plain(word, bytes_.data() + end_);
    if (!ends_word(n.end) || !n.is_float()) return take_by_sscanf("%f%n", &out);
    out = n.as_float();
    begin_ = static_cast<size_t>(n.end - bytes_.data());
    return true;
  }

  bool take_int(int& out) {
    if (!skip_space()) return false;
    const char* const word = near_word();  // which may move the buffer
    const PlainNumber n = scan_plain(word, bytes_.data() + end_);
    if (!ends_word(n.end) || !n.is_int()) return take_by_sscanf("%d%n", &out);
    out = n.as_int();
    begin_ = static_cast<size_t>(n.end - bytes_.data());
    return true;
  }

 private:
  // The word at begin_ with at least word_room bytes after it in the buffer, or the rest of
  // the file: a word of the plain form is shorter than that.
  static constexpr size_t word_room = 32;
  const char* near_word() {
    if (end_ - begin_ < word_room && !at_end_) refill();
    return bytes_.data() + begin_;
  }

  // Whether the word read by hand ends at p: white space follows, or the end of the file. A
  // word that runs on to the end of the buffer is longer than the plain form.
  bool ends_word(const char* p) const {
    return p < bytes_.data() + end_ ? is_space(*p) : at_end_;
  }

  template <class T>
  bool take_by_sscanf(const char* format, T* out) {
    const size_t word_end = end_of_word();
    const std::string word(bytes_.data() + begin_, word_end - begin_);
    int consumed = 0;
    if (std::sscanf(word.c_str(), format, out, &consumed) != 1) return false;
    begin_ += static_cast<size_t>(consumed);
    return true;
  }

  // Where the word at begin_ ends (white space or the end of the file), read in whole.
  size_t end_of_word() {
    size_t i = begin_;
    for (;;) {
      while (i < end_ && !is_space(bytes_[i])) ++i;
      if (i < end_ || at_end_) return i;
      const size_t offset = i - begin_;
      refill();
      i = begin_ + offset;
    }
  }

  // The unscanned bytes moved to the front, and as much more of the file as the buffer holds;
  // it grows only for a word longer than a block.
  void refill() {
    std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (bytes_.size() - end_ < block_size) bytes_.resize(2 * bytes_.size());
    const size_t wanted = bytes_.size() - end_;
    const size_t got = std::fread(bytes_.data() + end_, 1, wanted, file_);
    end_ += got;
    // fread comes back short only at the end of the file or on an error, where fscanf stops too.
    if (got < wanted) at_end_ = true;
  }

  static constexpr size_t block_size = 64 * 1024;
  std::FILE* file_;
  std::vector<char> bytes_;
  size_t begin_ = 0, end_ = 0;
  bool at_end_ = false;
};

// The records of a regular file read in parts on several threads, for when every word of them
// is a number of the plain form, one per field: then the scan above takes each word whole as
// one field, and the n-th word of the records is field n % 7 of record n / 7, whichever part
// it lies in. A first pass counts the words each part starts; a second reads them into their
// places. Anything else (a word of another form or in a field of the other kind, a word longer
// than the parts' overlap, a last record cut short, a failed read) leaves the columns as they
// were and returns false: the scan on one thread then reads the same records, with its messages.
class RecordParts {
 public:
  RecordParts(int fd, long begin, long end, size_t part_bytes)
      : fd_(fd), begin_(begin), end_(end), part_(static_cast<long>(part_bytes)),
        parts_((end - begin + part_ - 1) / part_) {}

  long parts() const { return parts_; }

  bool read(DockingRun& r, int threads) {
    std::vector<long> words(static_cast<size_t>(parts_));
    std::atomic<bool> failed{false};
    // One pool of threads for the three steps, each thread taking the next part until none is
    // left, and a thread for every four parts at most (a megabyte): starting one costs about
    // what reading a quarter of a megabyte does (54,000 records, 2.4 MB, took 5 ms on 4
    // threads and 7-10 ms on 15).
    const int workers = static_cast<int>(std::clamp<long>(parts_ / 4, 1, threads));
    JobWorkers pool(workers);
    // A room for each worker's parts, kept through the three steps.
    std::vector<std::unique_ptr<PartRoom>> rooms;
    for (int w = 0; w < workers; ++w) rooms.push_back(std::make_unique<PartRoom>(room_bytes()));
    auto each = [&pool, &rooms, workers](long count, const std::function<void(long, const PartRoom&)>& job) {
      std::atomic<long> next{0};
      std::vector<std::function<void()>> jobs;
      for (int w = 0; w < workers; ++w)
        jobs.emplace_back([&, w] {
          for (long k; (k = next.fetch_add(1)) < count;) job(k, *rooms[static_cast<size_t>(w)]);
        });
      pool.run(jobs);
    };
    each(parts_, [&](long k, const PartRoom& room) {
      if (!count_words(k, room, words[static_cast<size_t>(k)])) failed = true;
    });
    if (failed) return false;
    std::vector<long> before(static_cast<size_t>(parts_) + 1, 0);
    for (size_t k = 0; k < words.size(); ++k) before[k + 1] = before[k] + words[k];
    const long total = before.back();
    if (total % 7 != 0) return false;
    const size_t had = r.scores.size(), records = had + static_cast<size_t>(total / 7);
    std::vector<float>* floats[] = {&r.angle1, &r.angle2, &r.angle3, &r.scores};
    std::vector<int>* ints[] = {&r.shift_x, &r.shift_y, &r.shift_z};
    // Each column made on a thread of its own: the first touch of its pages is most of the time.
    each(7, [&](long k, const PartRoom&) {
      if (k < 4) floats[k]->resize(records);
      else ints[k - 4]->resize(records);
    });
    each(parts_, [&](long k, const PartRoom& room) {
      long n = before[static_cast<size_t>(k)];
      const long last = before[static_cast<size_t>(k) + 1];
      int field = static_cast<int>(n % 7);
      size_t record = had + static_cast<size_t>(n / 7);
      bool plain = true;
      const bool whole = !failed.load(std::memory_order_relaxed) && each_word(k, room, [&](const char* p, const char* stop) {
        // n reaching the count of the first pass: the file changed between the passes.
        const PlainNumber number = scan_plain(p, stop);
        if (n++ >= last) return static_cast<const char*>(nullptr);
        // A word of another form is not converted: the scan on one thread reads it.
        if (field >= 3 && field <= 5) {
          if (number.is_int())
            (*ints[field - 3])[record] = number.as_int();
          else
            plain = false;
        } else if (number.is_float()) {
          (*floats[field < 3 ? field : 3])[record] = number.as_float();
        } else {
          plain = false;
        }
        if (++field == 7) {
          field = 0;
          ++record;
        }
        return number.end;
      });
      if (!whole || !plain || n != last) failed = true;
    });
    if (failed) {
      for (std::vector<float>* column : floats) column->resize(had);
      for (std::vector<int>* column : ints) column->resize(had);
      return false;
    }
    return true;
  }

 private:
  static constexpr long overlap = 64;  // bytes read past a part's end, for its last word

  // The bytes of part k, with the one before it (when there is one) and the overlap after it.
  // Room for one part, one per worker, mapped and unmapped whole: the room of the parts goes
  // back to the system when the reading ends (from the heap, each thread's would stay with it,
  // a quarter of a megabyte per thread in the peak memory of every run).
  class PartRoom {
   public:
    explicit PartRoom(size_t size) : size_(size) {
      void* bytes = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      bytes_ = bytes == MAP_FAILED ? nullptr : static_cast<char*>(bytes);
    }
    PartRoom(const PartRoom&) = delete;
    PartRoom& operator=(const PartRoom&) = delete;
    ~PartRoom() {
      if (bytes_ != nullptr) munmap(bytes_, size_);
    }
    char* bytes() const { return bytes_; }

   private:
    size_t size_;
    char* bytes_;
  };
  size_t room_bytes() const { return static_cast<size_t>(part_ + overlap + 1); }

  struct Part {
    const char *own, *own_end, *stop;  // the part's own bytes, and the end of those read
    bool at_file_end = false;          // the bytes read end at the end of the file
  };
  bool load(long k, const PartRoom& room, Part& part) const {
    const long ahead = k > 0 ? 1 : 0;
    const long from = begin_ + k * part_ - ahead;
    const long to = std::min(end_, begin_ + (k + 1) * part_ + overlap);
    const size_t size = static_cast<size_t>(to - from);
    char* const bytes = room.bytes();
    if (bytes == nullptr) return false;
    for (size_t got = 0; got < size;) {
      const ssize_t n = ::pread(fd_, bytes + got, size - got, from + static_cast<long>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    part.own = bytes + ahead;
    part.own_end = bytes + std::min<long>(static_cast<long>(size), ahead + part_);
    part.stop = bytes + size;
    part.at_file_end = to == end_;
    return true;
  }

  // The words that start in part k: after white space, or at the first byte of the records.
  // False where the last of them runs on past the overlap, or where the read failed.
  bool count_words(long k, const PartRoom& room, long& count) const {
    Part part;
    if (!load(k, room, part)) return false;
    long n = 0;
    const char* p = part.own;
    if (k == 0 && p < part.own_end) n += !is_space(*p++);
    // Without a branch on each byte.
    for (; p < part.own_end; ++p) n += static_cast<long>(!is_space_at(p) & is_space_at(p - 1));
    count = n;
    for (p = part.own_end; p > part.own && p < part.stop && !is_space(p[-1]) && !is_space(*p);) ++p;
    return p < part.stop || part.at_file_end;
  }

  // Calls take(word, end of the bytes) for each word that starts in part k, in order; take
  // returns where its word ends, or null to stop. False where it stopped, where a word it took
  // runs on past that end (white space or the end of the file must follow), or where a read
  // failed.
  template <class Take>
  bool each_word(long k, const PartRoom& room, Take take) const {
    Part part;
    if (!load(k, room, part)) return false;
    const char* p = part.own;
    const char* const own_end = part.own_end;
    const char* const stop = part.stop;
    const bool at_file_end = part.at_file_end;
    // A word under way at the part's first byte is the previous part's.
    if (k > 0 && !is_space(p[-1]))
      while (p < own_end && !is_space(*p)) ++p;
    for (;;) {
      while (p < own_end && is_space(*p)) ++p;
      if (p >= own_end) return true;
      p = take(p, stop);
      if (p == nullptr || (p < stop ? !is_space(*p) : !at_file_end)) return false;
    }
  }

  const int fd_;
  const long begin_, end_, part_, parts_;
};

// Room for as many records as the rest of a regular file could hold (seven one-character
// fields and their blanks each): the columns never move as they grow, and the room no record
// takes is never touched, so it costs no memory.
void reserve_records(std::FILE* f, DockingRun& r) {
  struct stat status;
  const long at = std::ftell(f);
  if (fstat(fileno(f), &status) != 0 || !S_ISREG(status.st_mode) || at < 0 || status.st_size <= at) return;
  const size_t most = r.scores.size() + static_cast<size_t>((status.st_size - at) / 13 + 1);
  for (std::vector<float>* column : {&r.angle1, &r.angle2, &r.angle3, &r.scores}) column->reserve(most);
  for (std::vector<int>* column : {&r.shift_x, &r.shift_y, &r.shift_z}) column->reserve(most);
}

// Records of a file this size or more are read in parts of it on several threads.
constexpr size_t record_part_bytes = 256 * 1024;

// The records in parts when the file and `threads` allow; true when they were read so.
bool read_pose_records_in_parts(std::FILE* f, DockingRun& r, int threads, size_t part_bytes) {
  struct stat status;
  const long at = std::ftell(f);
  if (threads <= 1 || fstat(fileno(f), &status) != 0 || !S_ISREG(status.st_mode) || at < 0 ||
      status.st_size - at <= static_cast<long>(part_bytes))
    return false;
  RecordParts parts(fileno(f), at, status.st_size, part_bytes);
  return parts.read(r, threads);
}

void read_pose_records(std::FILE* f, const char* path, DockingRun& r, bool by_fscanf, int threads,
                       size_t part_bytes) {
  if (!by_fscanf && numbers_use_a_point() && read_pose_records_in_parts(f, r, threads, part_bytes)) return;
  reserve_records(f, r);
  if (by_fscanf || !numbers_use_a_point()) {
    read_pose_records_by_fscanf(f, path, r);
    return;
  }
  RecordScanner scanner(f);
  while (scanner.skip_space()) {
    float a1, a2, a3, score;
    int sx, sy, sz;
    if (!scanner.take_float(a1) || !scanner.take_float(a2) || !scanner.take_float(a3) || !scanner.take_int(sx) ||
        !scanner.take_int(sy) || !scanner.take_int(sz) || !scanner.take_float(score))
      throw malformed_record(path, r);
    append_pose(r, a1, a2, a3, sx, sy, sz, score);
  }
}

// A five-line file's first record is judged as a line: a multimer's five-field records, or a
// four-line header mistaken for five lines, must not be read as shifted seven-field ones.
void read_first_record_line(std::FILE* f, const char* path, DockingRun& r) {
  std::string line;
  if (!next_line_with_fields(f, line)) return;
  float a1, a2, a3, score;
  int sx, sy, sz, end = 0;
  if (field_count(line) != 7 ||
      std::sscanf(line.c_str(), "%f%f%f%d%d%d%f%n", &a1, &a2, &a3, &sx, &sy, &sz, &score, &end) != 7 ||
      field_count(line.substr(static_cast<size_t>(end))) != 0)
    throw FatalError(exit_bad_input, format_message("Malformed pose record #1 in %s\n", path));
  append_pose(r, a1, a2, a3, sx, sy, sz, score);
}

// The symmetry order of a ring header, from the text of its third number: a whole number of
// at least 2 that an int holds; 0 for anything else.
int symmetry_order_of(const std::string& text) {
  size_t i = text[0] == '+' ? 1 : 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    value = value * 10 + (text[i] - '0');
    if (value > 0x7fffffff) return 0;
  }
  return value >= 2 ? static_cast<int>(value) : 0;
}

// The fields of line from `first` on as floats, each whole: "1.5x" is no number.
bool whole_floats(const std::string& line, int first, int count, float* out) {
  for (int k = 0; k < count; ++k) {
    const std::string text = field(line, first + k);
    int end = 0;
    if (std::sscanf(text.c_str(), "%f%n", &out[k], &end) != 1 || static_cast<size_t>(end) != text.size()) return false;
  }
  return true;
}

// A ring run: the monomer's angles (two or three) on line 2, its file and centre on line 3,
// then one line per pose, "phi theta tx ty score". Each record is judged as a line, so that
// a record short of a field cannot borrow one from the next line.
void read_ring(std::FILE* f, const char* path, const std::string& order, DockingRun& r) {
  auto malformed_header = [path] {
    return FatalError(exit_bad_input, format_message("Malformed header in %s\n", path));
  };
  r.layout = layout_ring;
  r.symmetry_order = symmetry_order_of(order);
  if (r.symmetry_order == 0) throw malformed_header();
  std::string line;
  if (!next_line_with_fields(f, line)) throw malformed_header();
  const int angles = field_count(line);
  if (angles < 2 || angles > 3 || !whole_floats(line, 0, angles, r.initial_angles)) throw malformed_header();
  if (!next_line_with_fields(f, line) || field_count(line) != 4 || !whole_floats(line, 1, 3, r.ligand_center))
    throw malformed_header();
  r.ligand_file = field(line, 0);
  r.receptor_file = r.ligand_file;
  for (int i = 0; i < 3; ++i) r.receptor_center[i] = r.ligand_center[i];
  while (next_line_with_fields(f, line)) {
    float phi, theta, score;
    int tx, ty, end = 0;
    if (field_count(line) != 5 ||
        std::sscanf(line.c_str(), "%f%f%d%d%f%n", &phi, &theta, &tx, &ty, &score, &end) != 5 ||
        field_count(line.substr(static_cast<size_t>(end))) != 0)
      throw malformed_record(path, r);
    append_pose(r, phi, theta, 0, tx, ty, 0, score);
  }
  r.pose_count = static_cast<int>(r.scores.size());
}

void read_docking_output_with(const char* path, DockingRun& run, bool records_by_fscanf, int threads,
                              size_t part_bytes) {
  File file = open_or_die(path, "r");
  std::FILE* f = file.get();
  DockingRun r;
  auto malformed_header = [path] {
    return FatalError(exit_bad_input, format_message("Malformed header in %s\n", path));
  };
  // The layout is told by the first line's fields before anything else is read: a five-line
  // header read as four lines would give wrong poses without a word.
  std::string line;
  if (!next_line_with_fields(f, line)) throw malformed_header();
  const int fields = field_count(line);
  int end = 0;
  if (fields < 2 || fields > 3 || std::sscanf(line.c_str(), "%d %f%n", &r.grid_size, &r.spacing, &end) != 2 ||
      (static_cast<size_t>(end) != line.size() && !blank(line[static_cast<size_t>(end)])))
    throw malformed_header();

  if (fields == 2) {
    if (!read_angles(f, r.initial_angles)) throw malformed_header();
    if (!read_name_and_center(f, r.receptor_file, r.receptor_center)) throw malformed_header();
    if (!read_name_and_center(f, r.ligand_file, r.ligand_center)) throw malformed_header();
    read_pose_records(f, path, r, records_by_fscanf, threads, part_bytes);
    r.pose_count = static_cast<int>(r.scores.size());
    run = std::move(r);
    return;
  }

  const int kind = third_number_kind(field(line, 2));
  if (kind < 0) throw malformed_header();
  if (kind == 2) {
    read_ring(f, path, field(line, 2), r);
    run = std::move(r);
    return;
  }

  // A switched run names the user's ligand on line 4 and the receptor on line 5; the angles of
  // line 2 belong to whichever structure the docking program kept in place.
  r.layout = kind == 0 ? layout_receptor_rotated : layout_rotated_switched;
  const bool switched = kind == 1;
  if (!read_angles(f, r.kept_initial_angles)) throw malformed_header();
  if (!read_angles(f, r.initial_angles)) throw malformed_header();
  std::string& line4_file = switched ? r.ligand_file : r.receptor_file;
  float* line4_center = switched ? r.ligand_center : r.receptor_center;
  std::string& line5_file = switched ? r.receptor_file : r.ligand_file;
  float* line5_center = switched ? r.receptor_center : r.ligand_center;
  if (!read_name_and_center(f, line4_file, line4_center)) throw malformed_header();
  if (!read_name_and_center(f, line5_file, line5_center)) throw malformed_header();
  read_line(f, line);
  if (field_count(line) != 0) throw malformed_header();
  read_first_record_line(f, path, r);
  read_pose_records(f, path, r, records_by_fscanf, threads, part_bytes);
  r.pose_count = static_cast<int>(r.scores.size());
  run = std::move(r);
}

}  // namespace

void read_docking_output(const char* path, DockingRun& run, int threads) {
  read_docking_output_with(path, run, false, threads, record_part_bytes);
}

void read_docking_output_in_parts(const char* path, DockingRun& run, int threads, size_t part_bytes) {
  read_docking_output_with(path, run, false, threads, part_bytes);
}

void read_docking_output_reference(const char* path, DockingRun& run) {
  read_docking_output_with(path, run, true, 1, record_part_bytes);
}

const char* receptor_path(const RunOptions& options, const DockingRun& run) {
  if (run.layout == layout_ring) return ligand_path(options, run);
  return options.target_given ? options.target_name : run.receptor_file.c_str();
}

const char* ligand_path(const RunOptions& options, const DockingRun& run) {
  return options.ligand_given ? options.ligand_name : run.ligand_file.c_str();
}

}  // namespace ruvo
