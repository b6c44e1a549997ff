// The rings of a symmetric run: each monomer's rigid motion into the frame the rings are written
// in, and the membrane measures of a ring.
#pragma once

#include <vector>

#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "structure/coordinate_block.hpp"

namespace ruvo {

// The ring of pose `pose` as the docking program built it, in double: R = M(φ, θ, 0)ᵀ·M(r0)ᵀ
// turns the monomer about its centre c, d = M(0, 0, α)ᵀ·(s·f·w(tx), s·f·w(ty), 0) puts it off
// the z axis (β = 2π/n, α = (π − β)/2, f = 1/(2·cos α)), and monomer k is d + R·(X − c) turned
// by M(0, 0, k·β)ᵀ about z.
struct RingFrame {
  double rotation[3][3];  // R
  double offset[3];       // d
  double step;            // β
};
RingFrame ring_frame(const DockingRun& run, int pose);

// Every monomer's motion in the written frame, p' = rotation·p + offset: the docking frame
// turned back by monomer 0's motion, Rᵀ·(Y_k − d) + c, so that monomer 0 stays where the
// monomer file has it (its motion is exactly the identity) and the others stand around it.
// motions gets symmetry_order entries, monomer k at k.
void ring_motions(const DockingRun& run, int pose, std::vector<PoseMotion>& motions);

// The ring's axis in the written frame, Rᵀ·(0, 0, 1), and a point on it, c − Rᵀ·d.
void ring_axis(const DockingRun& run, int pose, double axis[3], double point[3]);

// Points [0, count) of source moved by motion into points [first, first + count) of
// destination, each coordinate one double expression rounded to float once.
void move_points(const PoseMotion& motion, int count, const CoordinateBlock& source, CoordinateBlock& destination,
                 int first);

// The whole ring of a pose: monomer k's copy of the count source points at k·count in
// destination, which holds symmetry_order·count points.
void transform_ring(int pose, int count, const CoordinateBlock& source, CoordinateBlock& destination,
                    const DockingRun& run);

// z-tor of a ring: the angle between its axis and the membrane normal, whichever way the axis
// points, so never above π/2.
float ring_z_tor(const DockingRun& run, int pose);
// z-off of a ring: the largest |Δz| between the monomer's centre and its image in any other
// monomer, in the written frame.
double ring_z_off(const DockingRun& run, int pose);

}  // namespace ruvo
