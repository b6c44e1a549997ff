// read_distance_constraints: "#" comments and "target:ligand:limit" lines, each side one atom.
#include "filter/distance_constraints.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

constexpr const char* constraint_format = "%[^:]:%[^:]:%f";
constexpr int selection_text_size = 2048;  // room for any piece of a distance line

}  // namespace

int read_distance_constraints(const char* path, ConstraintList& list, const Molecule& target, const Molecule& ligand,
                              const char* target_file, const char* ligand_file) {
  File file = open_or_die(path, "r");
  list = ConstraintList{};
  char line[distance_line_buffer];
  char target_text[selection_text_size], ligand_text[selection_text_size];
  int k = 0;
  // The file's own line of each piece read, for a person on a terminal: a long line comes in
  // several pieces.
  int file_line = 0;
  bool line_ended = true;
  // Only a "#" in the first column makes a comment: every other line, an empty one and the
  // last one without a newline included, is a constraint.
  while (std::memset(line, 0, sizeof line), std::fgets(line, sizeof line, file.get()) != nullptr) {
    if (line_ended) ++file_line;
    line_ended = std::strchr(line, '\n') != nullptr;
    if (line[0] == '#') continue;
    ++k;
    DistanceConstraint constraint;
    std::memset(target_text, 0, sizeof target_text);
    std::memset(ligand_text, 0, sizeof ligand_text);
    std::sscanf(line, constraint_format, target_text, ligand_text, &constraint.max_distance);
    Selection target_selection, ligand_selection;
    select_atoms(target_text, target_selection, target);
    select_atoms(ligand_text, ligand_selection, ligand);
    std::printf("Got atom #%d for %s in %s\n", target_selection.count > 0 ? target_selection.ordinals[0] : 0,
                target_text, target_file);
    std::printf("Got atom #%d for %s in %s\n", ligand_selection.count > 0 ? ligand_selection.ordinals[0] : 0,
                ligand_text, ligand_file);
    if (target_selection.count != 1 || ligand_selection.count != 1) {
      std::string message = format_message("wrong number of atoms (!=1) selected in selection # %d\n", k);
      // The specified line names neither the file's line nor the pattern; a person reading it
      // gets both, and what the pattern found. A script reading standard error gets the line alone.
      if (isatty(STDERR_FILENO) == 1) {
        std::string which;
        auto name = [&which](const char* text, const Selection& selection, const char* structure) {
          if (selection.count == 1) return;
          // The pattern of a line's last field holds its newline: one line is shown.
          const std::string pattern(text, std::strcspn(text, "\r\n"));
          which += format_message("%spattern `%s' selects %d atoms in %s", which.empty() ? "" : ", ",
                                  pattern.c_str(), selection.count, structure);
        };
        name(target_text, target_selection, target_file);
        name(ligand_text, ligand_selection, ligand_file);
        message += format_message("ruvo: %s line %d: %s\n", path, file_line, which.c_str());
      }
      throw FatalError(exit_bad_constraint, message);
    }
    constraint.target_ordinal = target_selection.ordinals[0];
    constraint.ligand_ordinal = ligand_selection.ordinals[0];
    list.constraints.push_back(constraint);
  }
  list.count = static_cast<int>(list.constraints.size());
  return list.count;
}

std::vector<int> target_ordinals(const ConstraintList& list) {
  std::vector<int> ordinals;
  for (const DistanceConstraint& constraint : list.constraints) ordinals.push_back(constraint.target_ordinal);
  return ordinals;
}

std::vector<int> ligand_ordinals(const ConstraintList& list) {
  std::vector<int> ordinals;
  for (const DistanceConstraint& constraint : list.constraints) ordinals.push_back(constraint.ligand_ordinal);
  return ordinals;
}

bool measure_constraints(const ConstraintList& list, const CoordinateBlock& target_points,
                         const CoordinateBlock& ligand_points, std::vector<float>& distances) {
  distances.resize(static_cast<size_t>(list.count));
  bool all_satisfied = true;
  for (int k = 0; k < list.count; ++k) {
    const double dx = double(ligand_points[0][k]) - target_points[0][k];
    const double dy = double(ligand_points[1][k]) - target_points[1][k];
    const double dz = double(ligand_points[2][k]) - target_points[2][k];
    distances[k] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (!(distances[k] < list.constraints[k].max_distance)) all_satisfied = false;
  }
  return all_satisfied;
}

void put_distance_columns(LogLine& line, const std::vector<float>& values) {
  for (float value : values) {
    line.put_text(" ", 1);
    line.put_fixed(double(value));
    line.put_text(" ", 1);
  }
  line.put_text("\n", 1);
}

void put_distance_pose_line(LogLine& line, const std::string& name_column, int pose_number, float score,
                            const std::vector<float>& distances) {
  line.put_text(name_column);
  line.put_int(pose_number);
  line.put_text("  ", 2);
  line.put_fixed(double(score));
  put_distance_columns(line, distances);
}

void put_structure_line(LogLine& line, const char* name, const std::vector<float>& distances) {
  line.put_left_aligned(name, 24);
  line.put_text(" ", 1);
  put_distance_columns(line, distances);
}

}  // namespace ruvo
