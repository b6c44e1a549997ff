// The monomers of a ring pose, each one rigid motion composed in double.
#include "docking/ring_pose.hpp"

#include <cmath>
#include <numbers>

namespace ruvo {

namespace {

// M(0, 0, angle)ᵀ·v: a turn by −angle about z, as the three-angle rotation builds M(0, 0, angle).
void turn_back_about_z(double angle, const double v[3], double out[3]) {
  const double c = std::cos(angle), s = std::sin(angle);
  // out must not be the same array as v, since v[0] is read again for out[1] after out[0] is
  // written.
  out[0] = c * v[0] + s * v[1];
  out[1] = -s * v[0] + c * v[1];
  out[2] = v[2];
}

}  // namespace

// Both the rotation and the offset come from record `pose`, which must be below pose_count. The
// order must be at least 2 for a usable offset: at 1, α is −π/2 and the cosine under f all but
// vanishes.
RingFrame ring_frame(const DockingRun& run, int pose) {
  const EulerRotation m = euler_rotation(run.initial_angles[0], run.initial_angles[1], run.initial_angles[2]);
  const EulerRotation p = euler_rotation(run.angle1[pose], run.angle2[pose], 0);
  RingFrame frame;
  // R = Pᵀ·Mᵀ = (M·P)ᵀ.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      // The sum is element (j, i) of M·P; storing it at [i][j] makes the transpose.
      for (int k = 0; k < 3; ++k) sum += m.r[j][k] * p.r[k][i];
      frame.rotation[i][j] = sum;
    }
  const int n = run.symmetry_order;
  frame.step = 2 * std::numbers::pi / n;
  const double alpha = (std::numbers::pi - frame.step) / 2;
  // cos α equals sin(β/2), so this f makes neighbouring monomer centres lie exactly the shift's
  // length apart. For n = 4, β is 90° and f about 0.707: a shift of 10 Å puts each centre 7.07 Å
  // from the axis and neighbours 10 Å apart.
  const double f = 1 / (2 * std::cos(alpha));
  const double shift[3] = {double(run.spacing) * f * double(wrapped_shift(run.shift_x[pose], run.grid_size)),
                           double(run.spacing) * f * double(wrapped_shift(run.shift_y[pose], run.grid_size)), 0};
  turn_back_about_z(alpha, shift, frame.offset);
  return frame;
}

void ring_motions(const DockingRun& run, int pose, std::vector<PoseMotion>& motions) {
  const int n = run.symmetry_order;
  motions.resize(static_cast<size_t>(n));
  // Needs an order of at least 1. The identity is written out, not composed, because Rᵀ·R would
  // carry rounding errors.
  PoseMotion& first = motions[0];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) first.rotation[i][j] = i == j ? 1 : 0;
    first.offset[i] = 0;
  }
  if (n < 2) return;
  const RingFrame frame = ring_frame(run, pose);
  const double(&r)[3][3] = frame.rotation;
  const double* d = frame.offset;
  const double c[3] = {run.ligand_center[0], run.ligand_center[1], run.ligand_center[2]};
  for (int k = 1; k < n; ++k) {
    // A_k = Rᵀ·Q_kᵀ·R and b_k = Rᵀ·(Q_kᵀ·d − d) + c − A_k·c, with Q_k = M(0, 0, k·β).
    const double angle = k * frame.step;
    // Q_kᵀ·R, built one column of R at a time.
    double qr[3][3];
    for (int j = 0; j < 3; ++j) {
      const double column[3] = {r[0][j], r[1][j], r[2][j]};
      double turned[3];
      turn_back_about_z(angle, column, turned);
      for (int i = 0; i < 3; ++i) qr[i][j] = turned[i];
    }
    double qd[3];
    turn_back_about_z(angle, d, qd);
    PoseMotion& motion = motions[static_cast<size_t>(k)];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int l = 0; l < 3; ++l) sum += r[l][i] * qr[l][j];
        motion.rotation[i][j] = sum;
      }
    // Needs the finished rotation, for A_k·c. The monomer's centre lands at c + moved: with R the
    // identity, n = 2 and d = (5, 0, 0), that is c + (−10, 0, 0).
    for (int i = 0; i < 3; ++i) {
      double moved = 0, turned_c = 0;
      for (int l = 0; l < 3; ++l) {
        moved += r[l][i] * (qd[l] - d[l]);
        turned_c += motion.rotation[i][l] * c[l];
      }
      motion.offset[i] = moved + c[i] - turned_c;
    }
  }
}

void ring_axis(const DockingRun& run, int pose, double axis[3], double point[3]) {
  const RingFrame frame = ring_frame(run, pose);
  for (int i = 0; i < 3; ++i) {
    axis[i] = frame.rotation[2][i];
    double back = 0;
    for (int l = 0; l < 3; ++l) back += frame.rotation[l][i] * frame.offset[l];
    // d has no z part, so this is the point of the axis nearest the monomer's centre.
    point[i] = double(run.ligand_center[i]) - back;
  }
}

void move_points(const PoseMotion& motion, int count, const CoordinateBlock& source, CoordinateBlock& destination,
                 int first) {
  const double(&r)[3][3] = motion.rotation;
  for (int j = 0; j < count; ++j) {
    // The point is copied before anything is written, so with first = 0 both blocks may be one.
    const double x = source[0][j], y = source[1][j], z = source[2][j];
    destination[0][first + j] = static_cast<float>(((r[0][0] * x + r[0][1] * y) + r[0][2] * z) + motion.offset[0]);
    destination[1][first + j] = static_cast<float>(((r[1][0] * x + r[1][1] * y) + r[1][2] * z) + motion.offset[1]);
    destination[2][first + j] = static_cast<float>(((r[2][0] * x + r[2][1] * y) + r[2][2] * z) + motion.offset[2]);
  }
}

void transform_ring(int pose, int count, const CoordinateBlock& source, CoordinateBlock& destination,
                    const DockingRun& run) {
  std::vector<PoseMotion> motions;
  ring_motions(run, pose, motions);
  // The index is an int, so symmetry_order·count must fit in one.
  for (size_t k = 0; k < motions.size(); ++k) move_points(motions[k], count, source, destination, static_cast<int>(k) * count);
}

float ring_z_tor(const DockingRun& run, int pose) {
  // u_z = (Rᵀ·z)_z = R[2][2]; a NaN from the file stays a NaN, an untilted ring an ulp past 1 is 0.
  const double c = std::fabs(ring_frame(run, pose).rotation[2][2]);
  // After fabs only the upper bound needs a clamp; an element of −0.5 gives acos(0.5) = π/3.
  return static_cast<float>(std::acos(c > 1 ? 1.0 : c));
}

double ring_z_off(const DockingRun& run, int pose) {
  std::vector<PoseMotion> motions;
  ring_motions(run, pose, motions);
  const double c[3] = {run.ligand_center[0], run.ligand_center[1], run.ligand_center[2]};
  double largest = 0;
  // Monomer 0 never moves, so it is skipped; a ring of order 1 gives 0.
  for (size_t k = 1; k < motions.size(); ++k) {
    const PoseMotion& m = motions[k];
    const double z = ((m.rotation[2][0] * c[0] + m.rotation[2][1] * c[1]) + m.rotation[2][2] * c[2]) + m.offset[2];
    const double dz = std::fabs(z - c[2]);
    // A broken record must not pass as an unstaggered ring.
    if (std::isnan(dz)) return NAN;
    // This comparison is false for a NaN, which would otherwise drop out unnoticed.
    if (dz > largest) largest = dz;
  }
  return static_cast<float>(largest);
}

}  // namespace ruvo
