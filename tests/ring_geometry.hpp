// A ring pose worked out in the tests from the header and the input points alone, in double:
// the axis the docking program builds the ring about, in the frame the ring is written in, and
// each monomer as the input monomer turned about it.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

#include "docking/docking_run.hpp"
#include "rotations.hpp"

namespace ruvo {

using Vec = Point;
using Mat = Matrix;

// v turned by angle about the unit axis u (Rodrigues).
inline Vec turned(const Vec& v, const Vec& u, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const Vec cross = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  Vec out;
  for (int i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + u[i] * dot * (1 - c);
  return out;
}

struct ExpectedRing {
  Vec axis, point;  // the axis in the written frame and a point on it
  double step;      // the turn from one monomer to the next about the axis
};

// The ring worked out from the header alone: R and d as the docking program builds them, and
// the written frame's axis Rᵀ·z through the image c − Rᵀ·d of the docking frame's origin.
inline ExpectedRing expected_ring(const DockingRun& run, int pose) {
  const int n = run.symmetry_order;
  const double beta = 2 * std::numbers::pi / n, alpha = (std::numbers::pi - beta) / 2;
  const double f = 1 / (2 * std::cos(alpha));
  auto wrap = [&run](int t) { return t >= run.grid_size / 2 ? t - run.grid_size : t; };
  const Mat r = product(transposed(euler(run.angle1[pose], run.angle2[pose], 0)),
                        transposed(euler(run.initial_angles[0], run.initial_angles[1], run.initial_angles[2])));
  const Vec d = times(transposed(about_z(alpha)),
                      {run.spacing * f * wrap(run.shift_x[pose]), run.spacing * f * wrap(run.shift_y[pose]), 0});
  const Vec back = times(transposed(r), d);
  ExpectedRing e;
  e.axis = times(transposed(r), {0, 0, 1});
  for (int i = 0; i < 3; ++i) e.point[i] = run.ligand_center[i] - back[i];
  // Monomer k is monomer 0 turned by M(0, 0, kβ)ᵀ: −kβ about z in the docking frame.
  e.step = -beta;
  return e;
}

inline Vec monomer_point(const ExpectedRing& e, const Vec& x, int k) {
  Vec v;
  for (int i = 0; i < 3; ++i) v[i] = x[i] - e.point[i];
  const Vec t = turned(v, e.axis, k * e.step);
  for (int i = 0; i < 3; ++i) v[i] = t[i] + e.point[i];
  return v;
}

}  // namespace ruvo
