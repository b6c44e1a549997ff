// read_docking_output: the docking output file into a DockingRun.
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

// Skips white space; false when nothing else is left in the stream.
bool more_than_white_space(std::FILE* f) {
  int c;
  do c = std::fgetc(f);
  while (c != EOF && std::isspace(c));
  if (c == EOF) return false;
  std::ungetc(c, f);
  return true;
}

// True when the first line holds something after the grid size and the spacing: the
// five-line header of a run without a fixed receptor, or a multimer run's symmetry.
bool third_token_on_first_line(std::FILE* f) {
  int c;
  do c = std::fgetc(f);
  while (c != EOF && c != '\n' && std::isspace(c));
  return c != EOF && c != '\n';
}

}  // namespace

void read_docking_output(const char* path, DockingRun& run) {
  File file = open_or_die(path, "r");
  std::FILE* f = file.get();
  DockingRun r;
  auto malformed_header = [path] {
    return FatalError(exit_bad_input, format_message("Malformed header in %s\n", path));
  };
  if (std::fscanf(f, "%d %f", &r.grid_size, &r.spacing) != 2) throw malformed_header();
  if (third_token_on_first_line(f))
    throw FatalError(exit_bad_input,
                     format_message("Unsupported docking output header in %s: only the four-line header "
                                    "of a fixed-receptor run is read\n",
                                    path));
  if (std::fscanf(f, "%f%f%f", &r.initial_angles[0], &r.initial_angles[1], &r.initial_angles[2]) != 3)
    throw malformed_header();
  if (!read_name_and_center(f, r.receptor_file, r.receptor_center)) throw malformed_header();
  if (!read_name_and_center(f, r.ligand_file, r.ligand_center)) throw malformed_header();

  // Count complete records, not newlines: a blank line must not become a pose of zeros,
  // and a last record without a newline is a pose like the others.
  while (more_than_white_space(f)) {
    float a1, a2, a3, score;
    int sx, sy, sz;
    if (std::fscanf(f, "%f%f%f%d%d%d%f", &a1, &a2, &a3, &sx, &sy, &sz, &score) != 7)
      throw FatalError(exit_bad_input, format_message("Malformed pose record #%d in %s\n",
                                                      static_cast<int>(r.scores.size()) + 1, path));
    r.angle1.push_back(a1);
    r.angle2.push_back(a2);
    r.angle3.push_back(a3);
    r.shift_x.push_back(sx);
    r.shift_y.push_back(sy);
    r.shift_z.push_back(sz);
    r.scores.push_back(score);
  }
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
