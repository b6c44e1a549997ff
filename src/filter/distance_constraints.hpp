// Distance constraints: target atom, ligand atom and a limit, read from a distance file.
#pragma once

#include <cstdio>
#include <vector>

#include "filter/log_line.hpp"
#include "structure/coordinate_block.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

constexpr int distance_line_buffer = 1024;  // longer lines are read as 1023-character pieces

// The logs of -z -d: a first line naming the docking output, then the header start and one
// " %8.3f " column per limit; each pose line is base name, pose number and score (35
// characters, as the header start) and one column per distance, so distances stand under limits.
constexpr const char* distance_header_first_line = "# Filtering run on %s; distance constraints\n";
constexpr const char* accepted_distance_header_start = "# Accepted solution          Score ";
constexpr const char* rejected_distance_header_start = "# Rejected solution          Score ";
constexpr const char* distance_pose_line_start = "%-16s    %5d  %8.3f";
constexpr const char* distance_column = " %8.3f ";
// The logs of -p: the structure's name left-aligned in 24 and a blank, then the columns.
constexpr const char* structure_line_start = "%-24s ";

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

// The ordinals of one side of every constraint, in constraint order.
std::vector<int> target_ordinals(const ConstraintList& list);
std::vector<int> ligand_ordinals(const ConstraintList& list);

// Distance k between target point k and ligand point k, each difference and the sum in double,
// stored as a float. True when every distance is strictly under its limit; a NaN satisfies nothing.
bool measure_constraints(const ConstraintList& list, const CoordinateBlock& target_points,
                         const CoordinateBlock& ligand_points, std::vector<float>& distances);

// One distance_column per value, then the end of the line.
void put_distance_columns(LogLine& line, const std::vector<float>& values);

// name_column is the base name as "%-16s    " writes it. The pose line of the distance logs:
// distance_pose_line_start, then the columns.
void put_distance_pose_line(LogLine& line, const std::string& name_column, int pose_number, float score,
                            const std::vector<float>& distances);

// The line of a listed structure: structure_line_start, then the columns.
void put_structure_line(LogLine& line, const char* name, const std::vector<float>& distances);

}  // namespace ruvo
