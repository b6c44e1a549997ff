// fit_membrane_planes and fit_plane: the normal equations inverted with LAPACK.
#include "membrane/plane_fit.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// Splits the atoms by the plane through a (the point) with normal n: the side n points to is
// upper. Returns whether any atom changed side.
bool split_by_plane(const Selection& all, const Molecule& molecule, const double a[3], const double n[3],
                    std::vector<char>& upper) {
  bool changed = false;
  for (int k = 0; k < all.count; ++k) {
    const int i = all.ordinals[k] - 1;
    const double side = (molecule.xs[i] - a[0]) * n[0] + (molecule.ys[i] - a[1]) * n[1] + (molecule.zs[i] - a[2]) * n[2];
    const char above = side > 0 ? 1 : 0;
    changed = changed || above != upper[k];
    upper[k] = above;
  }
  return changed;
}

Selection side_of(const Selection& all, const std::vector<char>& upper, char which) {
  Selection side;
  for (int k = 0; k < all.count; ++k)
    if (upper[k] == which) side.ordinals.push_back(all.ordinals[k]);
  side.count = static_cast<int>(side.ordinals.size());
  return side;
}

// The plane through every atom of the pattern divides them first: those above it (larger z
// than the plane at their x, y) are the upper leaflet, those on it or below the lower one. A
// bilayer that is tilted, and not much wider than thick, shifts its leaflets sideways against
// each other, and that plane leans towards the shift, far enough to cut through a small patch
// (the 28-lipid POPC patch tilted by 20 degrees). So the split is made again by the leaflets'
// own mean plane (the sum of their unit normals, through the midpoint of their mean points)
// until no atom changes side; a level bilayer keeps its first split. Without a dividing plane
// (fewer than three atoms, or all of them over one line) every atom counts as upper, so that
// the echo lines still add up to the pattern's atoms before the stop.
void split_leaflets(const char* pattern, const Molecule& molecule, PlaneFit& plane_fit, std::string& echo) {
  Selection all;
  match_atoms(pattern, all, molecule);
  Selection& upper = plane_fit.plane1_selection;
  Selection& lower = plane_fit.plane2_selection;
  std::vector<char> above(static_cast<size_t>(all.count), 1);
  auto put_echo = [&] {
    upper = side_of(all, above, 1);
    lower = side_of(all, above, 0);
    echo += format_message("%s (upper leaflet) => %d\n", pattern, upper.count);
    echo += format_message("%s (lower leaflet) => %d\n", pattern, lower.count);
  };
  float divide[3] = {};
  try {
    if (all.count >= 3) fit_selection(all, molecule, divide);
  } catch (const FatalError&) {
    put_echo();
    throw;
  }
  if (all.count >= 3) {
    const double a[3] = {0, 0, divide[2]}, n[3] = {-double(divide[0]), -double(divide[1]), 1};
    split_by_plane(all, molecule, a, n, above);
  }
  // A split that does not settle (it never took more than two rounds on real bilayers) keeps
  // its last round.
  constexpr int most_rounds = 50;
  for (int round = 0; round < most_rounds; ++round) {
    double n[3] = {0, 0, 0}, a[3] = {0, 0, 0};
    bool fitted = true;
    for (const char which : {char(1), char(0)}) {
      const Selection side = side_of(all, above, which);
      if (side.count < 3) {
        fitted = false;
        break;
      }
      float plane[3];
      try {
        fit_selection(side, molecule, plane);
      } catch (const FatalError&) {
        fitted = false;  // the fit of that leaflet stops the run below, after the echo lines
        break;
      }
      const double length = std::sqrt(double(plane[0]) * plane[0] + double(plane[1]) * plane[1] + 1);
      n[0] += -plane[0] / length;
      n[1] += -plane[1] / length;
      n[2] += 1 / length;
      for (int ordinal : side.ordinals) {
        a[0] += molecule.xs[ordinal - 1] / (2.0 * side.count);
        a[1] += molecule.ys[ordinal - 1] / (2.0 * side.count);
        a[2] += molecule.zs[ordinal - 1] / (2.0 * side.count);
      }
    }
    if (!fitted || !split_by_plane(all, molecule, a, n, above)) break;
  }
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
