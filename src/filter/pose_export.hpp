// The -x run: selected receptor and posed ligand coordinates of every pose, for clustering.
#pragma once

#include <cstddef>

#include "base/run_options.hpp"

namespace ruvo {

constexpr const char* export_default_selection = "/*/*/CA";
constexpr const char* export_block_header = "XYZ %d\n";
constexpr const char* export_coordinate_line = "%8.3f%8.3f%8.3f\n";  // no separator: wide values touch

// Room for one line: three "%8.3f" of the widest floats (44 characters each) and the newline.
constexpr size_t coordinate_line_room = 256;

// One export_coordinate_line at out, byte for byte as snprintf writes it; returns its end.
char* put_coordinate_line(char* out, float x, float y, float z);

void export_pose_coordinates(const RunOptions& options);

}  // namespace ruvo
