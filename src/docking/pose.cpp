// The pose transform in its block form and its point form, which give identical floats.
#include "docking/pose.hpp"

#include <cmath>
#include <vector>

namespace ruvo {

namespace {

bool any_initial_rotation(const DockingRun& run) {
  return run.initial_angles[0] != 0 || run.initial_angles[1] != 0 || run.initial_angles[2] != 0;
}

// Each sum in double from the float operands, rounded to float once.
inline float row_times(const float row[3], float x, float y, float z) {
  return static_cast<float>((double(row[0]) * x + double(row[1]) * y) + double(row[2]) * z);
}

// (v − s·spacing) + receptor centre as one double expression, rounded once.
inline float shifted(float v, double shift_times_spacing, float center) {
  return static_cast<float>((double(v) - shift_times_spacing) + double(center));
}

}  // namespace

EulerMatrix euler_matrix(float a, float b, float c) {
  const double ca = std::cos(double(a)), sa = std::sin(double(a));
  const double cb = std::cos(double(b)), sb = std::sin(double(b));
  const double cc = std::cos(double(c)), sc = std::sin(double(c));
  EulerMatrix m;
  m.r[0][0] = static_cast<float>(cc * ca - sc * (cb * sa));
  m.r[0][1] = static_cast<float>(sc * (-ca) - cc * (cb * sa));
  m.r[0][2] = static_cast<float>(sb * sa);
  m.r[1][0] = static_cast<float>(sc * (cb * ca) + cc * sa);
  m.r[1][1] = static_cast<float>(cc * (cb * ca) + sc * (-sa));
  m.r[1][2] = static_cast<float>(sb * (-ca));
  m.r[2][0] = static_cast<float>(sc * sb);
  m.r[2][1] = static_cast<float>(cc * sb);
  m.r[2][2] = static_cast<float>(cb);
  return m;
}

float wrapped_shift(int shift, int grid_size) {
  float s = static_cast<float>(shift);
  const float half = static_cast<float>(grid_size / 2);
  // One wrap only: a negative shift stays, a shift beyond the grid is reduced once.
  if (s >= half) s = static_cast<float>(double(s) - grid_size);
  return s;
}

void rotate_euler(float x, float y, float z, float& out_x, float& out_y, float& out_z, float a, float b,
                  float c) {
  const EulerMatrix m = euler_matrix(a, b, c);
  out_x = row_times(m.r[0], x, y, z);
  out_y = row_times(m.r[1], x, y, z);
  out_z = row_times(m.r[2], x, y, z);
}

void transform_point(float& out_x, float& out_y, float& out_z, const CoordinateBlock& source,
                     const DockingRun& run, int point, int pose) {
  const float cx = static_cast<float>(double(source[0][point]) - run.ligand_center[0]);
  const float cy = static_cast<float>(double(source[1][point]) - run.ligand_center[1]);
  const float cz = static_cast<float>(double(source[2][point]) - run.ligand_center[2]);
  // Always rotated: with three zero angles the matrix is exactly the identity.
  float ux, uy, uz;
  rotate_euler(cx, cy, cz, ux, uy, uz, run.initial_angles[0], run.initial_angles[1], run.initial_angles[2]);
  rotate_euler(ux, uy, uz, out_x, out_y, out_z, run.angle1[pose], run.angle2[pose], run.angle3[pose]);
  const double sx = double(wrapped_shift(run.shift_x[pose], run.grid_size)) * run.spacing;
  const double sy = double(wrapped_shift(run.shift_y[pose], run.grid_size)) * run.spacing;
  const double sz = double(wrapped_shift(run.shift_z[pose], run.grid_size)) * run.spacing;
  out_x = shifted(out_x, sx, run.receptor_center[0]);
  out_y = shifted(out_y, sy, run.receptor_center[1]);
  out_z = shifted(out_z, sz, run.receptor_center[2]);
}

void transform_points(int pose, int count, const CoordinateBlock& source, CoordinateBlock& destination,
                      const DockingRun& run) {
  for (int j = 0; j < count; ++j)
    transform_point(destination[0][j], destination[1][j], destination[2][j], source, run, j, pose);
}

void transform_pose(int pose, int count, const CoordinateBlock& source, CoordinateBlock& destination,
                    const DockingRun& run) {
  if (count <= 0) return;
  const bool initial = any_initial_rotation(run);
  const EulerMatrix m = initial ? euler_matrix(run.initial_angles[0], run.initial_angles[1], run.initial_angles[2])
                                : EulerMatrix{};
  const EulerMatrix p = euler_matrix(run.angle1[pose], run.angle2[pose], run.angle3[pose]);
  const double shift[3] = {double(wrapped_shift(run.shift_x[pose], run.grid_size)) * run.spacing,
                           double(wrapped_shift(run.shift_y[pose], run.grid_size)) * run.spacing,
                           double(wrapped_shift(run.shift_z[pose], run.grid_size)) * run.spacing};

  // The whole source is read into scratch before the destination is written, so that one
  // block may be both.
  CoordinateBlock scratch(count);
  for (int axis = 0; axis < 3; ++axis) {
    const float* in = source[axis];
    float* out = scratch[axis];
    const double center = run.ligand_center[axis];
    for (int j = 0; j < count; ++j) out[j] = static_cast<float>(double(in[j]) - center);
  }
  if (initial) {
    const CoordinateBlock centred = scratch;
    for (int axis = 0; axis < 3; ++axis) {
      float* out = scratch[axis];
      for (int j = 0; j < count; ++j) out[j] = row_times(m.r[axis], centred[0][j], centred[1][j], centred[2][j]);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    float* out = destination[axis];
    const float center = run.receptor_center[axis];
    for (int j = 0; j < count; ++j)
      out[j] = shifted(row_times(p.r[axis], scratch[0][j], scratch[1][j], scratch[2][j]), shift[axis], center);
  }
}

float pose_z_offset(const DockingRun& run, int pose) {
  const float s = wrapped_shift(run.shift_z[pose], run.grid_size);
  const float z = run.receptor_center[2];
  // Both conversions to float through the receptor's z are part of the result.
  const float v = static_cast<float>(double(z) + double(-s) * run.spacing);
  return static_cast<float>(std::fabs(double(v) - z));
}

float pose_z_tilt(const DockingRun& run, int pose) {
  const double i0 = run.initial_angles[0], i1 = run.initial_angles[1];
  const double a2 = run.angle2[pose], a3 = run.angle3[pose];
  // The z-z element of P·M: cos a2·cos i1 − sin a2·sin i1·cos(i0 + a3), in this order of operations.
  const double t1 = ((std::sin(i1) * std::sin(i0)) * std::sin(a3)) * std::sin(a2);
  const double t2 = std::sin(a2) * (std::cos(a3) * (std::cos(i0) * (-std::sin(i1))));
  const double c = std::cos(a2) * std::cos(i1) + (t2 + t1);
  return static_cast<float>(std::acos(c));
}

}  // namespace ruvo
