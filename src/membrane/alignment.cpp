// align_to_membrane and run_membrane_alignment: axis and angle from the plane slopes.
#include "membrane/alignment.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "base/kept_until_exit.hpp"
#include "base/ordered_work.hpp"
#include "base/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"

namespace ruvo {

namespace {

struct PlaneAxis {
  float ux, uy, tilt;
};

// Unsigned axis components and the tilt of the plane z = a·x + b·y + c. A horizontal plane
// (a = b = 0) has no axis: it contributes (0, 0).
PlaneAxis plane_axis(float a, float b) {
  if (a == 0 && b == 0) return {0, 0, -0.0f};  // asin of −0
  const double aa = double(a) * a, bb = double(b) * b;
  PlaneAxis p;
  p.ux = static_cast<float>(1 / std::sqrt(aa / bb + 1));
  p.uy = static_cast<float>(1 / std::sqrt(bb / aa + 1));
  p.tilt = static_cast<float>(std::asin(-std::sqrt(aa + bb) / std::sqrt(aa + 1 + bb)));
  return p;
}

}  // namespace

MeanPlane mean_plane(const float plane1[3], const float plane2[3]) {
  double n[3] = {0, 0, 0};
  for (const float* plane : {plane1, plane2}) {
    const double a = plane[0], b = plane[1];
    const double length = std::sqrt(a * a + b * b + 1);
    n[0] += -a / length;
    n[1] += -b / length;
    n[2] += 1 / length;
  }
  return {static_cast<float>(-n[0] / n[2]), static_cast<float>(-n[1] / n[2])};
}

MembraneRotation membrane_rotation(const PlaneFit& plane_fit) {
  MembraneRotation r;
  float ux, uy, angle;
  // The axis carries the signs of the slopes, so that the upward normal (-a, -b, 1) is turned
  // onto z whatever the quadrant of the tilt.
  if (plane_fit.two_planes == 0) {
    const float a1 = plane_fit.plane1[0], b1 = plane_fit.plane1[1];
    const PlaneAxis p1 = plane_axis(a1, b1);
    ux = b1 < 0 ? -p1.ux : p1.ux;
    uy = a1 > 0 ? -p1.uy : p1.uy;
    angle = p1.tilt;
  } else {
    // Two leaflets are levelled on average: both planes give way to the plane whose upward
    // normal is the sum of their unit normals, so that after the turn the two normals lean by
    // equal and opposite amounts about z. (Averaging the two tilts about the summed axes is
    // only right when both leaflets lean the same way.) Two identical planes stay as they are.
    const MeanPlane mean = mean_plane(plane_fit.plane1, plane_fit.plane2);
    const PlaneAxis p = plane_axis(mean.a, mean.b);
    const float ux1 = mean.b > 0 ? -p.ux : p.ux, uy1 = mean.a < 0 ? -p.uy : p.uy;
    ux = static_cast<float>(double(ux1) + ux1);
    uy = static_cast<float>(double(uy1) + uy1);
    const float length = static_cast<float>(std::sqrt(double(ux) * ux + double(uy) * uy));
    if (length != 0) {
      ux = static_cast<float>(double(ux) / length);
      uy = static_cast<float>(double(uy) / length);
    }
    angle = static_cast<float>(-(double(p.tilt) + p.tilt) / 2.0);
  }
  if (ux == 0 && uy == 0) return r;  // level already: no rotation, and no negative zeros
  r.angle = angle;
  r.axis[0] = ux;
  r.axis[1] = uy;
  r.axis[2] = 0;
  return r;
}

namespace {

// The matrix of the turn by angle about axis, each entry computed in double and kept in float.
struct RotationMatrix {
  float m[3][3];
};

RotationMatrix rotation_matrix(float angle, const float axis[3]) {
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  const double ux = axis[0], uy = axis[1], uz = axis[2];
  const float m[3][3] = {
      {static_cast<float>(1 + (1 - c) * (ux * ux - 1)), static_cast<float>((1 - c) * ux * uy - s * uz),
       static_cast<float>((1 - c) * ux * uz + s * uy)},
      {static_cast<float>((1 - c) * ux * uy + s * uz), static_cast<float>(1 + (1 - c) * (uy * uy - 1)),
       static_cast<float>((1 - c) * uy * uz - s * ux)},
      {static_cast<float>((1 - c) * ux * uz - s * uy), static_cast<float>((1 - c) * uy * uz + s * ux),
       static_cast<float>(1 + (1 - c) * (uz * uz - 1))}};
  RotationMatrix r;
  std::memcpy(r.m, m, sizeof r.m);
  return r;
}

void rotate(const RotationMatrix& r, const float in[3], float out[3]) {
  for (int row = 0; row < 3; ++row)
    out[row] = static_cast<float>((double(r.m[row][0]) * in[0] + double(r.m[row][1]) * in[1]) +
                                  double(r.m[row][2]) * in[2]);
}

}  // namespace

void rotate_about_axis(const float in[3], float out[3], float angle, const float axis[3]) {
  rotate(rotation_matrix(angle, axis), in, out);
}

namespace {

// The height at the centroid's x, y of the plane z = a·x + b·y + c turned by m about the
// centroid, in double. The plane's point above the centroid moves by m·(0, 0, dz), its normal
// (−a, −b, 1) turns to m·n, and the turned plane is cut again at the centroid's x, y.
double turned_height(const float plane[3], const RotationMatrix& m, const float centroid[3]) {
  const double dz = double(plane[0]) * centroid[0] + double(plane[1]) * centroid[1] + plane[2] - centroid[2];
  const double n[3] = {-double(plane[0]), -double(plane[1]), 1};
  double turned_n[3];
  for (int row = 0; row < 3; ++row) turned_n[row] = m.m[row][0] * n[0] + m.m[row][1] * n[1] + m.m[row][2] * n[2];
  return centroid[2] + dz * (m.m[2][2] + (turned_n[0] * m.m[0][2] + turned_n[1] * m.m[1][2]) / turned_n[2]);
}

}  // namespace

float midplane_shift(const PlaneFit& plane_fit, const MembraneRotation& r, const float centroid[3]) {
  // With no turn the planes stay as they were: the unit matrix.
  const RotationMatrix m = r.axis[0] == 0 && r.axis[1] == 0
                               ? RotationMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}
                               : rotation_matrix(r.angle, r.axis);
  double height = turned_height(plane_fit.plane1, m, centroid);
  if (plane_fit.two_planes == 1) height = (height + turned_height(plane_fit.plane2, m, centroid)) / 2;
  const float shift = static_cast<float>(-height);
  return shift == 0 ? 0.0f : shift;  // a membrane centred already moves by 0.000, not -0.000
}

namespace {

struct Centroid {
  float at[3];
};

// The mean of the atoms as read, summed in file order, each sum rounded to float at every step.
Centroid centroid_of(const Molecule& molecule) {
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < molecule.atom_count; ++i) {
    sum[0] = static_cast<float>(double(sum[0]) + molecule.xs[i]);
    sum[1] = static_cast<float>(double(sum[1]) + molecule.ys[i]);
    sum[2] = static_cast<float>(double(sum[2]) + molecule.zs[i]);
  }
  Centroid c;
  for (int axis = 0; axis < 3; ++axis) c.at[axis] = static_cast<float>(double(sum[axis]) / molecule.atom_count);
  return c;
}

// Atoms [first, end) turned by the matrix about the centroid, into xs, ys, zs and `turned`.
void turn_atoms(Molecule& molecule, const RotationMatrix& matrix, const Centroid& c, CoordinateBlock& turned,
                int first, int end) {
  const float* centroid = c.at;
  for (int i = first; i < end; ++i) {
    const float d[3] = {static_cast<float>(double(molecule.xs[i]) - centroid[0]),
                        static_cast<float>(double(molecule.ys[i]) - centroid[1]),
                        static_cast<float>(double(molecule.zs[i]) - centroid[2])};
    float rotated[3];
    rotate(matrix, d, rotated);
    molecule.xs[i] = turned[0][i] = static_cast<float>(double(rotated[0]) + centroid[0]);
    molecule.ys[i] = turned[1][i] = static_cast<float>(double(rotated[1]) + centroid[1]);
    molecule.zs[i] = turned[2][i] = static_cast<float>(double(rotated[2]) + centroid[2]);
  }
}

// The molecule turned by r about its centroid c: the per-atom columns xs, ys, zs and the block
// `turned` take the new positions (with no turn, turned takes the coordinates as they are). Each
// atom is turned on its own, so that ranges of atoms may go to several threads.
void turn_molecule(Molecule& molecule, const MembraneRotation& r, const Centroid& c, CoordinateBlock& turned,
                   int threads) {
  if (r.axis[0] == 0 && r.axis[1] == 0) {
    if (&turned != &molecule.coords) turned = molecule.coords;
    return;
  }
  // One matrix for every atom: the same for each, and its sines and cosines were most of the turn's time.
  const RotationMatrix matrix = rotation_matrix(r.angle, r.axis);
  const int n = molecule.atom_count;
  constexpr int atoms_per_thread = 16384;
  const int parts = std::max(1, std::min(threads, n / atoms_per_thread));
  std::vector<std::function<void()>> jobs;
  for (int k = 0; k < parts; ++k)
    jobs.push_back([&, k] {
      turn_atoms(molecule, matrix, c, turned, static_cast<int>(int64_t{n} * k / parts),
                 static_cast<int>(int64_t{n} * (k + 1) / parts));
    });
  JobWorkers(parts > 1 ? parts : 0).run(jobs);
}

std::string angle_text(const MembraneRotation& r) {
  return format_message(angle_line, double(r.angle), double(r.axis[0]), double(r.axis[1]), double(r.axis[2]));
}

// Every atom moved along z by shift, in the per-atom column and in the turned block.
void shift_atoms(Molecule& molecule, CoordinateBlock& turned, float shift) {
  for (int i = 0; i < molecule.atom_count; ++i)
    molecule.zs[i] = turned[2][i] = static_cast<float>(double(molecule.zs[i]) + shift);
}

// On several threads, testpread is written on a thread of its own while the planes are fitted,
// the molecule turned and the -m file written beside it, under a temporary name: on a
// 200,000-atom bilayer system that saves a fifth of the whole run (34 against 44 ms on 15
// threads, 42 against 49 ms on 4, medians of 15 paired runs against the same steps one after
// the other; nothing on 13,500 atoms). What the run reports (the selections' lines, the angle, a
// stop) waits for testpread to be whole, and comes in the order of one thread doing each step in
// turn, as do its stops: testpread's own, then the fit's, a signal's, the -m file's. The -m file
// takes its name only after all of them. On one thread the same steps run in that order.
void run_membrane_alignment_steps(const RunOptions& options, Molecule& molecule) {
  const int threads = options.thread_count;
  const int beside = threads > 1 ? 1 : 0;
  // The two files are written at once, each formatted on half the threads.
  const int file_threads = (threads + 1) / 2;
  struct Task {};
  // With no thread beside, a failed testpread stops the run here, before the fit.
  OrderedWork<Task> testpread(beside, 1,
                              [&](Task&, int) { write_pdb(structure_as_read_file, molecule, file_threads); });
  testpread.start();

  // Until testpread is written, the molecule's coords and hierarchy are its source: the fit
  // reads xs, ys, zs, and the turn writes them and a block of its own.
  std::string echo, angle;
  std::exception_ptr fit_stop, output_stop;
  CoordinateBlock turned;
  std::optional<WholeFile> output;
  // The centroid of the atoms as read is worked out beside the fit, which only reads them too.
  OrderedWork<Centroid> centroid_work(beside, 1, [&molecule](Centroid& c, int) { c = centroid_of(molecule); });
  centroid_work.start();
  try {
    PlaneFit plane_fit;
    fit_membrane_planes(options, molecule, plane_fit, echo);
    const MembraneRotation r = membrane_rotation(plane_fit);
    angle = angle_text(r);
    turned = CoordinateBlock(molecule.atom_count, CoordinateBlock::Unset{});
    const Centroid centroid = centroid_work.take();
    turn_molecule(molecule, r, centroid, turned, threads);
    if (options.center_given) {
      const float shift = midplane_shift(plane_fit, r, centroid.at);
      angle += format_message(shift_line, double(shift));
      shift_atoms(molecule, turned, shift);
    }
  } catch (...) {
    fit_stop = std::current_exception();
  }
  if (!fit_stop && interrupt_signal == 0) {
    try {
      output.emplace(options.align_output);
      put_pdb_records(*output, molecule, turned, file_threads);
    } catch (...) {
      output_stop = std::current_exception();
    }
  }

  // A disk that fills up ends the run as it ends one thread's: testpread first, then the -m
  // file. A write that failed beside the other may have failed only for the room the other
  // took, so it is done again alone: testpread with the -m file's temporary gone, the -m file
  // once testpread stands. On one thread each was alone already.
  bool alone = false;
  try {
    testpread.take();
  } catch (...) {
    output.reset();
    output_stop = nullptr;
    alone = true;
    write_pdb(structure_as_read_file, molecule, file_threads);
  }
  std::fputs(echo.c_str(), stdout);
  if (fit_stop) std::rethrow_exception(fit_stop);
  std::fputs(angle.c_str(), stdout);
  stop_if_interrupted();
  if (output_stop && !beside) std::rethrow_exception(output_stop);
  if (output_stop || alone) {
    output.reset();
    output.emplace(options.align_output);
    put_pdb_records(*output, molecule, turned, file_threads);
  }
  molecule.coords = std::move(turned);
  output->commit();
}

}  // namespace

void align_to_membrane(Molecule& molecule, const PlaneFit& plane_fit) {
  const MembraneRotation r = membrane_rotation(plane_fit);
  std::fputs(angle_text(r).c_str(), stdout);
  turn_molecule(molecule, r, centroid_of(molecule), molecule.coords, 1);
}

void run_membrane_alignment(const RunOptions& options) {
  // Either one pattern split into leaflets or the planes' own patterns, never a mix of both.
  if (options.leaflets_given && (options.selection1_given || options.selection2_given))
    throw FatalError(exit_bad_command_line, "Options --leaflets and -1/-2 exclude each other.\n");
  // The -m file may be the input itself (read whole before the turned structure is renamed
  // into place); testpread may not.
  refuse_input_as_output(structure_as_read_file, {options.align_input});
  Molecule& molecule = kept_until_exit<Molecule>();
  read_pdb(options.align_input, molecule, options.thread_count);
  stop_if_interrupted();
  run_membrane_alignment_steps(options, molecule);
}

}  // namespace ruvo
