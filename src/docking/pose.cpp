// The pose transform in its block form and its point form, which give identical floats.
#include "docking/pose.hpp"

#include <cmath>
#include <vector>

#include "docking/ring_pose.hpp"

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

bool five_line(const DockingRun& run) { return run.layout != layout_fixed_receptor; }

// a·b or aᵀ·b of two 3×3 matrices in double.
enum Transposed { plain, left_transposed };
void multiply(const double a[3][3], const double b[3][3], Transposed which, double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) {
        const double left = which == left_transposed ? a[k][i] : a[i][k];
        sum += left * b[k][j];
      }
      out[i][j] = sum;
    }
}

// m·v, or mᵀ·v.
void apply(const double m[3][3], const double v[3], bool transposed, double out[3]) {
  for (int i = 0; i < 3; ++i) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += (transposed ? m[k][i] : m[i][k]) * v[k];
    out[i] = sum;
  }
}

// The one expression both forms use for a five-line run, rounded to float once per axis.
inline void move_point(const PoseMotion& motion, float x, float y, float z, float& out_x, float& out_y,
                       float& out_z) {
  const double(&r)[3][3] = motion.rotation;
  out_x = static_cast<float>(((r[0][0] * x + r[0][1] * y) + r[0][2] * z) + motion.offset[0]);
  out_y = static_cast<float>(((r[1][0] * x + r[1][1] * y) + r[1][2] * z) + motion.offset[1]);
  out_z = static_cast<float>(((r[2][0] * x + r[2][1] * y) + r[2][2] * z) + motion.offset[2]);
}

// The receptor's and the ligand's centres as they stand in the input files: the docking
// program wrote the centre of the structure it kept after turning it by G.
void input_centres(const DockingRun& run, double receptor[3], double ligand[3]) {
  const EulerRotation g = euler_rotation(run.kept_initial_angles[0], run.kept_initial_angles[1],
                                         run.kept_initial_angles[2]);
  const double rc[3] = {run.receptor_center[0], run.receptor_center[1], run.receptor_center[2]};
  const double lc[3] = {run.ligand_center[0], run.ligand_center[1], run.ligand_center[2]};
  const bool switched = run.layout == layout_rotated_switched;
  if (switched) {
    for (int i = 0; i < 3; ++i) receptor[i] = rc[i];
    apply(g.r, lc, true, ligand);
  } else {
    apply(g.r, rc, true, receptor);
    for (int i = 0; i < 3; ++i) ligand[i] = lc[i];
  }
}

}  // namespace

EulerRotation euler_rotation(float a, float b, float c) {
  const double ca = std::cos(double(a)), sa = std::sin(double(a));
  const double cb = std::cos(double(b)), sb = std::sin(double(b));
  const double cc = std::cos(double(c)), sc = std::sin(double(c));
  EulerRotation m;
  m.r[0][0] = cc * ca - sc * (cb * sa);
  m.r[0][1] = sc * (-ca) - cc * (cb * sa);
  m.r[0][2] = sb * sa;
  m.r[1][0] = sc * (cb * ca) + cc * sa;
  m.r[1][1] = cc * (cb * ca) + sc * (-sa);
  m.r[1][2] = sb * (-ca);
  m.r[2][0] = sc * sb;
  m.r[2][1] = cc * sb;
  m.r[2][2] = cb;
  return m;
}

EulerMatrix euler_matrix(float a, float b, float c) {
  // The same double elements, each rounded to float.
  const EulerRotation d = euler_rotation(a, b, c);
  EulerMatrix m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.r[i][j] = static_cast<float>(d.r[i][j]);
  return m;
}

float wrapped_shift(int shift, int grid_size) {
  float s = static_cast<float>(shift);
  const float half = static_cast<float>(grid_size / 2);
  // One wrap only: a negative shift stays, a shift beyond the grid is reduced once.
  if (s >= half) s = static_cast<float>(double(s) - grid_size);
  return s;
}

PoseMotion pose_motion(const DockingRun& run, int pose) {
  const EulerRotation g = euler_rotation(run.kept_initial_angles[0], run.kept_initial_angles[1],
                                         run.kept_initial_angles[2]);
  const EulerRotation m = euler_rotation(run.initial_angles[0], run.initial_angles[1], run.initial_angles[2]);
  const EulerRotation p = euler_rotation(run.angle1[pose], run.angle2[pose], run.angle3[pose]);
  const double t[3] = {double(wrapped_shift(run.shift_x[pose], run.grid_size)) * run.spacing,
                       double(wrapped_shift(run.shift_y[pose], run.grid_size)) * run.spacing,
                       double(wrapped_shift(run.shift_z[pose], run.grid_size)) * run.spacing};
  const double rc[3] = {run.receptor_center[0], run.receptor_center[1], run.receptor_center[2]};
  const double lc[3] = {run.ligand_center[0], run.ligand_center[1], run.ligand_center[2]};
  PoseMotion motion;
  double pm[3][3], v[3], w[3];
  if (run.layout == layout_rotated_switched) {
    // Mᵀ·Pᵀ·G, and Mᵀ·Pᵀ·(t − ligand centre) + receptor centre.
    multiply(p.r, m.r, plain, pm);
    multiply(pm, g.r, left_transposed, motion.rotation);
    for (int i = 0; i < 3; ++i) v[i] = t[i] - lc[i];
    apply(pm, v, true, w);
    for (int i = 0; i < 3; ++i) motion.offset[i] = w[i] + rc[i];
  } else {
    // Gᵀ·P·M, and Gᵀ·(receptor centre − t) − Gᵀ·P·M·ligand centre.
    multiply(p.r, m.r, plain, pm);
    multiply(g.r, pm, left_transposed, motion.rotation);
    for (int i = 0; i < 3; ++i) v[i] = rc[i] - t[i];
    apply(g.r, v, true, w);
    double moved_center[3];
    apply(motion.rotation, lc, false, moved_center);
    for (int i = 0; i < 3; ++i) motion.offset[i] = w[i] - moved_center[i];
  }
  return motion;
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
  if (five_line(run)) {
    move_point(pose_motion(run, pose), source[0][point], source[1][point], source[2][point], out_x, out_y, out_z);
    return;
  }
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
  if (five_line(run)) {
    const PoseMotion motion = pose_motion(run, pose);
    // Each point is read whole before it is written, so that one block may be both.
    for (int j = 0; j < count; ++j)
      move_point(motion, source[0][j], source[1][j], source[2][j], destination[0][j], destination[1][j],
                 destination[2][j]);
    return;
  }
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
  if (run.layout == layout_ring) return ring_z_tor(run, pose);
  if (five_line(run)) {
    // Three rotations composed may put the z-z element an ulp beyond 1 for an untilted pose;
    // that pose has tilt 0, not no tilt at all. A NaN from the file stays a NaN.
    const double c = pose_motion(run, pose).rotation[2][2];
    return static_cast<float>(std::acos(c > 1 ? 1.0 : c < -1 ? -1.0 : c));
  }
  const double i0 = run.initial_angles[0], i1 = run.initial_angles[1];
  const double a2 = run.angle2[pose], a3 = run.angle3[pose];
  // The z-z element of P·M: cos a2·cos i1 − sin a2·sin i1·cos(i0 + a3), in this order of operations.
  const double t1 = ((std::sin(i1) * std::sin(i0)) * std::sin(a3)) * std::sin(a2);
  const double t2 = std::sin(a2) * (std::cos(a3) * (std::cos(i0) * (-std::sin(i1))));
  const double c = std::cos(a2) * std::cos(i1) + (t2 + t1);
  return static_cast<float>(std::acos(c));
}

double pose_z_off(const DockingRun& run, int pose) {
  if (run.layout == layout_ring) return ring_z_off(run, pose);
  if (!five_line(run)) {
    const float d0 = static_cast<float>(std::fabs(double(run.receptor_center[2]) - run.ligand_center[2]));
    return std::fabs(double(d0) - pose_z_offset(run, pose));
  }
  double receptor[3], ligand[3], moved[3];
  input_centres(run, receptor, ligand);
  const PoseMotion motion = pose_motion(run, pose);
  apply(motion.rotation, ligand, false, moved);
  const double input_dz = receptor[2] - ligand[2];
  const double pose_dz = receptor[2] - (moved[2] + motion.offset[2]);
  return static_cast<float>(std::fabs(std::fabs(input_dz) - std::fabs(pose_dz)));
}

}  // namespace ruvo
