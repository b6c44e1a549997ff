// The -z run: every docking pose sorted into an accepted or a rejected log.
#pragma once

#include "cli/run_options.hpp"
#include "docking/docking_run.hpp"

namespace ruvo {

// Columns: base name left-aligned in 16, pose number, score, z-tor (rad), z-off (Angstrom).
constexpr const char* accepted_geometry_header = "# Accepted solution          Score    z-tor    z-off\n";
constexpr const char* rejected_geometry_header = "# Rejected solution          Score    z-tor    z-off\n";
constexpr const char* geometry_pose_line = "%-16s    %5d  %8.3f %8.3f %8.3f\n";

// Distance criterion: a first line naming the docking output, then the header start and one
// " %8.3f " column per limit; each pose line is base name, pose number and score (35
// characters, as the header start) and one column per distance, so distances stand under limits.
constexpr const char* distance_header_first_line = "# Filtering run on %s; distance constraints\n";
constexpr const char* accepted_distance_header_start = "# Accepted solution          Score ";
constexpr const char* rejected_distance_header_start = "# Rejected solution          Score ";
constexpr const char* distance_pose_line_start = "%-16s    %5d  %8.3f";
constexpr const char* distance_column = " %8.3f ";

// Vertical displacement of the ligand centre against the receptor centre in pose `pose`.
float pose_z_offset(const DockingRun& run, int pose);
// Angle between the z axis and the ligand's z axis turned into pose `pose`, radians.
float pose_z_tilt(const DockingRun& run, int pose);

void run_docking_filter(const RunOptions& options);

}  // namespace ruvo
