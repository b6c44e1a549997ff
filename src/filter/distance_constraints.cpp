// read_distance_constraints: "#" comments and "target:ligand:limit" lines, each side one atom.
#include "filter/distance_constraints.hpp"

#include <cstdio>
#include <cstring>

#include "cli/fatal.hpp"
#include "structure/file.hpp"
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
  // Only a "#" in the first column makes a comment: every other line, an empty one and the
  // last one without a newline included, is a constraint.
  while (std::memset(line, 0, sizeof line), std::fgets(line, sizeof line, file.get()) != nullptr) {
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
    if (target_selection.count != 1 || ligand_selection.count != 1)
      throw FatalError(exit_bad_constraint,
                       format_message("wrong number of atoms (!=1) selected in selection # %d\n", k));
    constraint.target_ordinal = target_selection.ordinals[0];
    constraint.ligand_ordinal = ligand_selection.ordinals[0];
    list.constraints.push_back(constraint);
  }
  list.count = static_cast<int>(list.constraints.size());
  return list.count;
}

}  // namespace ruvo
