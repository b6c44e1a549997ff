// run_docking_filter with the membrane-geometry criterion: z-tor and z-off under thresholds.
#include "filter/docking_filter.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/fatal.hpp"
#include "docking/pose.hpp"
#include "filter/distance_constraints.hpp"
#include "structure/file.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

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

namespace {

// An accepted pose: the ligand moved from its unmoved copy into the pose, written as "%s-%d.pdb".
void write_accepted_pose(const RunOptions& options, const DockingRun& run, int pose, Molecule& ligand,
                         const CoordinateBlock& unmoved) {
  transform_pose(pose, ligand.atom_count, unmoved, ligand.coords, run);
  write_pdb(format_message("%s-%d.pdb", options.output_basename, pose + 1).c_str(), ligand);
}

void run_geometric_criterion(const RunOptions& options, const DockingRun& run, Molecule& ligand,
                             const CoordinateBlock& unmoved, std::FILE* accepted, std::FILE* rejected) {
  std::fputs(accepted_geometry_header, accepted);
  std::fputs(rejected_geometry_header, rejected);
  const float d0 = static_cast<float>(std::fabs(double(run.receptor_center[2]) - run.ligand_center[2]));
  for (int i = 0; i < run.pose_count; ++i) {
    const float dz = pose_z_offset(run, i);
    const float z_tor = pose_z_tilt(run, i);
    const double z_off = std::fabs(double(d0) - dz);
    // Strict tests; a NaN fails both.
    const bool accept = z_tor < options.max_angle && z_off < options.max_offset;
    std::FILE* log = accept ? accepted : rejected;
    std::fprintf(log, geometry_pose_line, options.output_basename, i + 1, double(run.scores[i]), double(z_tor),
                 z_off);
    if (!accept) continue;
    write_accepted_pose(options, run, i, ligand, unmoved);
  }
}

void run_distance_criterion(const RunOptions& options, const DockingRun& run, Molecule& ligand, const Molecule& target,
                            const char* ligand_file, const char* target_file, const CoordinateBlock& unmoved,
                            std::FILE* accepted, std::FILE* rejected) {
  std::fprintf(accepted, distance_header_first_line, options.input_file);
  std::fputs(accepted_distance_header_start, accepted);
  std::fprintf(rejected, distance_header_first_line, options.input_file);
  std::fputs(rejected_distance_header_start, rejected);
  ConstraintList list;
  const int n = read_distance_constraints(options.distance_file, list, target, ligand, target_file, ligand_file);
  for (const DistanceConstraint& constraint : list.constraints) {
    std::fprintf(accepted, distance_column, double(constraint.max_distance));
    std::fprintf(rejected, distance_column, double(constraint.max_distance));
  }
  std::fputs("\n", accepted);
  std::fputs("\n", rejected);

  CoordinateBlock target_points(n), unmoved_points(n), moved_points(n);
  for (int k = 0; k < n; ++k)
    for (int axis = 0; axis < 3; ++axis) {
      target_points[axis][k] = target.coords[axis][list.constraints[k].target_ordinal - 1];
      unmoved_points[axis][k] = ligand.coords[axis][list.constraints[k].ligand_ordinal - 1];
    }
  std::vector<float> distances(n);
  for (int i = 0; i < run.pose_count; ++i) {
    transform_points(i, n, unmoved_points, moved_points, run);
    int satisfied = 0;
    for (int k = 0; k < n; ++k) {
      const double dx = double(moved_points[0][k]) - target_points[0][k];
      const double dy = double(moved_points[1][k]) - target_points[1][k];
      const double dz = double(moved_points[2][k]) - target_points[2][k];
      distances[k] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
      // Strict; a NaN satisfies nothing.
      if (distances[k] < list.constraints[k].max_distance) ++satisfied;
    }
    const bool accept = satisfied == n;
    std::FILE* log = accept ? accepted : rejected;
    std::fprintf(log, distance_pose_line_start, options.output_basename, i + 1, double(run.scores[i]));
    for (int k = 0; k < n; ++k) std::fprintf(log, distance_column, double(distances[k]));
    std::fputs("\n", log);
    if (!accept) continue;
    write_accepted_pose(options, run, i, ligand, unmoved);
  }
}

}  // namespace

void run_docking_filter(const RunOptions& options) {
  DockingRun run;
  read_docking_output(options.input_file, run);
  Molecule ligand, target;
  const char* ligand_file = options.ligand_given ? options.ligand_name : run.ligand_file.c_str();
  const char* target_file = options.target_given ? options.target_name : run.receptor_file.c_str();
  read_pdb(ligand_file, ligand);
  // Read under both criteria, though only the distance criterion uses it.
  read_pdb(target_file, target);
  File accepted = open_or_die(format_message("%s-acce.log", options.output_basename).c_str(), "w");
  File rejected = open_or_die(format_message("%s-reje.log", options.output_basename).c_str(), "w");
  // Every pose starts from the ligand as read, never from an earlier pose.
  const CoordinateBlock unmoved = ligand.coords;
  if (options.distance_given)
    run_distance_criterion(options, run, ligand, target, ligand_file, target_file, unmoved, accepted.get(),
                           rejected.get());
  else
    run_geometric_criterion(options, run, ligand, unmoved, accepted.get(), rejected.get());
}

}  // namespace ruvo
