// What the docking runs do differently for a ring: the options a ring refuses or ignores, and
// its restraints measured across both interfaces of monomer 0.
#pragma once

#include <vector>

#include "base/run_options.hpp"
#include "docking/docking_run.hpp"
#include "filter/distance_constraints.hpp"
#include "structure/coordinate_block.hpp"

namespace ruvo {

// A ring's -z run refuses --native (status 99); on a terminal, the lines saying that -t plays no part
// and that an -a of π/2 or more passes every ring. Nothing for other layouts.
void check_ring_options(const RunOptions& options, const DockingRun& run);

// The restraints of a ring pose: target points in monomer 0 (the monomer file's own), ligand
// points in its neighbours; each distance the smaller of those to monomer 1 and to monomer n − 1,
// in the written frame. As measure_constraints otherwise.
bool measure_ring_constraints(const DockingRun& run, int pose, const ConstraintList& list,
                              const CoordinateBlock& target_points, const CoordinateBlock& unmoved_points,
                              std::vector<float>& distances);

}  // namespace ruvo
