// The -z run: every docking pose sorted into an accepted or a rejected log.
#pragma once

#include "base/run_options.hpp"

namespace ruvo {

// Columns: base name left-aligned in 16, pose number, score, z-tor (rad), z-off (Angstrom).
constexpr const char* accepted_geometry_header = "# Accepted solution          Score    z-tor    z-off\n";
constexpr const char* rejected_geometry_header = "# Rejected solution          Score    z-tor    z-off\n";
constexpr const char* geometry_pose_line = "%-16s    %5d  %8.3f %8.3f %8.3f\n";

void run_docking_filter(const RunOptions& options);

}  // namespace ruvo
