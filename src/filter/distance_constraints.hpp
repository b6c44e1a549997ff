// Distance constraints: target atom, ligand atom and a limit, read from a distance file.
#pragma once

#include <vector>

#include "structure/molecule.hpp"

namespace ruvo {

constexpr int distance_line_buffer = 1024;  // longer lines are read as 1023-character pieces

struct DistanceConstraint {
  int target_ordinal = 0;
  int ligand_ordinal = 0;
  float max_distance = 0;  // Angstrom
};

struct ConstraintList {
  int count = 0;
  std::vector<DistanceConstraint> constraints;  // in file order
};

// Reads the distance file at path, resolving the first selection of each constraint line
// against target and the second against ligand; target_file and ligand_file name the two
// structures in the progress lines. Returns the number of constraints, or throws (status 98
// for a selection that does not match exactly one atom).
int read_distance_constraints(const char* path, ConstraintList& list, const Molecule& target, const Molecule& ligand,
                              const char* target_file, const char* ligand_file);

}  // namespace ruvo
