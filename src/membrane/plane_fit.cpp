// fit_membrane_planes and fit_plane: the normal equations inverted with LAPACK.
#include "membrane/plane_fit.hpp"

#include <cstdio>
#include <string>

#include "base/fatal.hpp"

extern "C" {
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetri_(const int* n, float* a, const int* lda, const int* ipiv, float* work, const int* lwork, int* info);
}

namespace ruvo {

void fit_plane(int n, const float* x, const float* y, const float* z, float* a, float* b, float* c) {
  // Each step in double, each sum kept in float.
  float sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0;
  for (int i = 0; i < n; ++i) {
    sx = static_cast<float>(double(sx) + x[i]);
    sy = static_cast<float>(double(sy) + y[i]);
    sz = static_cast<float>(double(sz) + z[i]);
    sxx = static_cast<float>(double(sxx) + double(x[i]) * x[i]);
    syy = static_cast<float>(double(syy) + double(y[i]) * y[i]);
    sxy = static_cast<float>(double(sxy) + double(x[i]) * y[i]);
    sxz = static_cast<float>(double(sxz) + double(x[i]) * z[i]);
    syz = static_cast<float>(double(syz) + double(y[i]) * z[i]);
  }
  // Column-major with leading dimension 3; symmetric, so row order is the same array.
  float matrix[9] = {sxx, sxy, sx, sxy, syy, sy, sx, sy, static_cast<float>(n)};
  const int three = 3;
  int pivots[3] = {};
  int info = 0;
  sgetrf_(&three, &three, matrix, &three, pivots, &info);
  if (info != 0) throw FatalError(exit_bad_command_line, "Error in matrix inverse - step 1\n", stdout);
  float work[3] = {};
  sgetri_(&three, matrix, &three, pivots, work, &three, &info);
  if (info != 0) throw FatalError(exit_bad_command_line, "Error in matrix inverse - step 2\n", stdout);
  auto inverse = [&matrix](int row, int column) { return double(matrix[(column - 1) * 3 + (row - 1)]); };
  *a = static_cast<float>(inverse(1, 1) * sxz + inverse(1, 2) * syz + inverse(1, 3) * sz);
  *b = static_cast<float>(inverse(2, 1) * sxz + inverse(2, 2) * syz + inverse(2, 3) * sz);
  *c = static_cast<float>(inverse(3, 1) * sxz + inverse(3, 2) * syz + inverse(3, 3) * sz);
}

namespace {

// The fit reads the per-atom columns as read, not coords.
void fit_selection(const Selection& selection, const Molecule& molecule, float plane[3]) {
  const CoordinateBlock points =
      gather_coordinates(selection.ordinals, molecule.xs.data(), molecule.ys.data(), molecule.zs.data());
  fit_plane(selection.count, points[0], points[1], points[2], &plane[0], &plane[1], &plane[2]);
}

// The plane through every atom of the pattern divides them: those above it (larger z than the
// plane at their x, y) are the upper leaflet, those on it or below the lower one. Without a
// dividing plane (fewer than three atoms, or all of them over one line) every atom counts as
// upper, so that the echo lines still add up to the pattern's atoms before the stop.
void split_leaflets(const char* pattern, const Molecule& molecule, PlaneFit& plane_fit, std::string& echo) {
  Selection all;
  match_atoms(pattern, all, molecule);
  Selection& upper = plane_fit.plane1_selection;
  Selection& lower = plane_fit.plane2_selection;
  upper = Selection();
  lower = Selection();
  auto put_echo = [&] {
    echo += format_message("%s (upper leaflet) => %d\n", pattern, upper.count);
    echo += format_message("%s (lower leaflet) => %d\n", pattern, lower.count);
  };
  float divide[3] = {};
  try {
    if (all.count >= 3) fit_selection(all, molecule, divide);
  } catch (const FatalError&) {
    upper.ordinals = all.ordinals;
    upper.count = all.count;
    put_echo();
    throw;
  }
  for (int ordinal : all.ordinals) {
    const int i = ordinal - 1;
    const double height = double(divide[0]) * molecule.xs[i] + double(divide[1]) * molecule.ys[i] + divide[2];
    const bool above = all.count < 3 || double(molecule.zs[i]) > height;
    (above ? upper : lower).ordinals.push_back(ordinal);
  }
  upper.count = static_cast<int>(upper.ordinals.size());
  lower.count = static_cast<int>(lower.ordinals.size());
  put_echo();
}

}  // namespace

void fit_membrane_planes(const RunOptions& options, const Molecule& molecule, PlaneFit& plane_fit) {
  std::string echo;
  try {
    fit_membrane_planes(options, molecule, plane_fit, echo);
  } catch (...) {
    std::fputs(echo.c_str(), stdout);
    throw;
  }
  std::fputs(echo.c_str(), stdout);
}

void fit_membrane_planes(const RunOptions& options, const Molecule& molecule, PlaneFit& plane_fit,
                         std::string& echo) {
  plane_fit.two_planes = 0;
  if (options.leaflets_given) {
    // The upper leaflet stands for -1, the lower for -2, and each is refused as they are.
    split_leaflets(options.leaflets, molecule, plane_fit, echo);
    if (plane_fit.plane1_selection.count < 3) {
      const int count = plane_fit.plane1_selection.count;
      throw FatalError(exit_bad_command_line,
                       format_message("Not enough atoms to define a plan (%d)\nNot enough atoms to define a plan (%d)\n",
                                      count, count),
                       stdout);
    }
    if (plane_fit.plane2_selection.count < 3)
      throw FatalError(exit_bad_command_line, "Not enough atoms to define a plan\n", stdout);
    fit_selection(plane_fit.plane1_selection, molecule, plane_fit.plane1);
    fit_selection(plane_fit.plane2_selection, molecule, plane_fit.plane2);
    plane_fit.two_planes = 1;
    return;
  }
  // The first selection is echoed twice, as when it was evaluated twice (a selection gives the
  // same atoms every time); every echo comes before any count is tested.
  auto select = [&](const char* pattern, Selection& selection) {
    match_atoms(pattern, selection, molecule);
    echo += format_message("%s => %d\n", pattern, selection.count);
  };
  select(options.selection1, plane_fit.plane1_selection);
  const Selection& scratch = plane_fit.plane1_selection;
  echo += format_message("%s => %d\n", options.selection1, scratch.count);
  if (options.selection2_given) select(options.selection2, plane_fit.plane2_selection);
  if (plane_fit.plane1_selection.count < 3) {
    std::string message = format_message("Not enough atoms to define a plan (%d)\n", scratch.count);
    message += format_message("Not enough atoms to define a plan (%d)\n", plane_fit.plane1_selection.count);
    throw FatalError(exit_bad_command_line, message, stdout);
  }
  if (options.selection2_given && plane_fit.plane2_selection.count < 3)
    throw FatalError(exit_bad_command_line, "Not enough atoms to define a plan\n", stdout);
  fit_selection(plane_fit.plane1_selection, molecule, plane_fit.plane1);
  if (options.selection2_given) {
    fit_selection(plane_fit.plane2_selection, molecule, plane_fit.plane2);
    plane_fit.two_planes = 1;
  }
}

}  // namespace ruvo
