// Least-squares membrane planes z = a·x + b·y + c through one or two atom selections.
#pragma once

#include <string>

#include "base/run_options.hpp"
#include "structure/molecule.hpp"
#include "structure/selection.hpp"

namespace ruvo {

struct PlaneFit {
  Selection plane1_selection;
  Selection plane2_selection;  // filled only with a second selection
  float plane1[3] = {};        // a, b, c
  float plane2[3] = {};
  int two_planes = 0;
};

// Fits the plane of selection1 and, when given, of selection2; stops the run (on standard
// output, status 1) when a selection holds fewer than 3 atoms or the fit is singular. With
// leaflets given, the two selections are the upper and lower leaflet of that one pattern.
void fit_membrane_planes(const RunOptions& options, const Molecule& molecule, PlaneFit& plane_fit);
// The same with the selections' echo lines ("pattern => count") appended to echo, not printed:
// a run that prints them later, in their place among its other output.
void fit_membrane_planes(const RunOptions& options, const Molecule& molecule, PlaneFit& plane_fit,
                         std::string& echo);

// Least squares for z as a function of x and y over n points.
void fit_plane(int n, const float* x, const float* y, const float* z, float* a, float* b, float* c);

}  // namespace ruvo
