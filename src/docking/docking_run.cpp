// read_docking_output: the docking output file, in any of its header layouts, into a DockingRun.
#include "docking/docking_run.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/fatal.hpp"
#include "structure/file.hpp"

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
// fixed receptor; 2 for any other whole integer (a multimer run's symmetry); -1 when it is no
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

void read_pose_records(std::FILE* f, const char* path, DockingRun& r) {
  // Count complete records, not newlines: a blank line must not become a pose of zeros,
  // and a last record without a newline is a pose like the others.
  while (more_than_white_space(f)) {
    float a1, a2, a3, score;
    int sx, sy, sz;
    if (std::fscanf(f, "%f%f%f%d%d%d%f", &a1, &a2, &a3, &sx, &sy, &sz, &score) != 7)
      throw FatalError(exit_bad_input, format_message("Malformed pose record #%d in %s\n",
                                                      static_cast<int>(r.scores.size()) + 1, path));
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

}  // namespace

void read_docking_output(const char* path, DockingRun& run) {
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
    read_pose_records(f, path, r);
    r.pose_count = static_cast<int>(r.scores.size());
    run = std::move(r);
    return;
  }

  const int kind = third_number_kind(field(line, 2));
  if (kind < 0) throw malformed_header();
  if (kind == 2) {
    // A multimer header is three lines, its records five fields: line 4 tells it from a
    // malformed file.
    std::string angles, structure;
    read_line(f, angles);
    read_line(f, structure);
    if (next_line_with_fields(f, line) && field_count(line) == 5)
      throw FatalError(exit_bad_input, format_message("Unsupported docking output header in %s: symmetric "
                                                      "multimer runs are not read\n",
                                                      path));
    throw malformed_header();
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
  read_pose_records(f, path, r);
  r.pose_count = static_cast<int>(r.scores.size());
  run = std::move(r);
}

const char* receptor_path(const RunOptions& options, const DockingRun& run) {
  return options.target_given ? options.target_name : run.receptor_file.c_str();
}

const char* ligand_path(const RunOptions& options, const DockingRun& run) {
  return options.ligand_given ? options.ligand_name : run.ligand_file.c_str();
}

}  // namespace ruvo
