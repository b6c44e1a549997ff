// The -z run: every docking pose sorted into an accepted or a rejected log.
#pragma once

#include <string>

#include "base/run_options.hpp"
#include "filter/log_line.hpp"

namespace ruvo {

// Columns: base name left-aligned in 16, pose number, score, z-tor (rad), z-off (Angstrom).
constexpr const char* accepted_geometry_header = "# Accepted solution          Score    z-tor    z-off\n";
constexpr const char* rejected_geometry_header = "# Rejected solution          Score    z-tor    z-off\n";
constexpr const char* geometry_pose_line = "%-16s    %5d  %8.3f %8.3f %8.3f\n";

// name_column is the base name as "%-16s    " writes it; the line is geometry_pose_line's.
void put_geometry_pose_line(LogLine& line, const std::string& name_column, int pose_number, float score,
                            float z_tor, double z_off);

void run_docking_filter(const RunOptions& options);

}  // namespace ruvo
