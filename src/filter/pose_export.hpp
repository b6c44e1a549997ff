// The -x run: selected receptor and posed ligand coordinates of every pose, for clustering.
#pragma once

#include "cli/run_options.hpp"

namespace ruvo {

constexpr const char* export_default_selection = "/*/*/CA";
constexpr const char* export_block_header = "XYZ %d\n";
constexpr const char* export_coordinate_line = "%8.3f%8.3f%8.3f\n";  // no separator: wide values touch

void export_pose_coordinates(const RunOptions& options);

}  // namespace ruvo
