// The -i run: the structure turned about its centroid so that the membrane lies in the xy plane.
#pragma once

#include "base/run_options.hpp"
#include "membrane/plane_fit.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

constexpr const char* structure_as_read_file = "testpread";
constexpr const char* angle_line = "Angle:%8.3f; vector: %8.3f, %8.3f, %8.3f\n";

// The rotation derived from the planes: angle in radians and a unit axis with uz = 0, or
// angle 0 and axis (0, 0, 0) when the membrane is already level.
struct MembraneRotation {
  float angle = 0;
  float axis[3] = {};
};
MembraneRotation membrane_rotation(const PlaneFit& plane_fit);

// The slopes a, b of the plane whose upward normal is the sum of the unit upward normals
// (-a, -b, 1) / |(-a, -b, 1)| of the two planes, in double, each rounded to float.
struct MeanPlane {
  float a, b;
};
MeanPlane mean_plane(const float plane1[3], const float plane2[3]);

// The move along z that brings the membrane's midplane to z = 0 once the structure is turned
// by r about centroid: minus the mean height of the two turned planes at the centroid's x, y,
// or of the one turned plane there.
constexpr const char* shift_line = "Shift: %8.3f\n";
float midplane_shift(const PlaneFit& plane_fit, const MembraneRotation& r, const float centroid[3]);

void rotate_about_axis(const float in[3], float out[3], float angle, const float axis[3]);
void align_to_membrane(Molecule& molecule, const PlaneFit& plane_fit);
void run_membrane_alignment(const RunOptions& options);

}  // namespace ruvo
