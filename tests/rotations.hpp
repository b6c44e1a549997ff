// Rotations worked out in the tests in double, from the formulas alone: what the program's own
// pose motions are checked against.
#pragma once

#include <array>
#include <cmath>

namespace ruvo {

using Point = std::array<double, 3>;
using Matrix = std::array<Point, 3>;

inline Matrix product(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

inline Matrix transposed(const Matrix& a) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[j][i];
  return m;
}

inline Point times(const Matrix& m, const Point& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

inline Matrix about_z(double t) { return {{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
inline Matrix about_x(double t) { return {{{1, 0, 0}, {0, std::cos(t), -std::sin(t)}, {0, std::sin(t), std::cos(t)}}}; }

// The docking program's three-angle rotation, Rz(a)·Rx(b)·Rz(c): turned by c about z, then by b
// about x, then by a about z.
inline Matrix euler(double a, double b, double c) { return product(product(about_z(a), about_x(b)), about_z(c)); }

}  // namespace ruvo
