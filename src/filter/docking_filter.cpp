// run_docking_filter with the membrane-geometry criterion: z-tor and z-off under thresholds.
#include "filter/docking_filter.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "docking/pose.hpp"
#include "filter/distance_constraints.hpp"
#include "structure/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

// An accepted pose: the ligand moved from its unmoved copy into the pose, written as "%s-%d.pdb".
void write_accepted_pose(const RunOptions& options, const DockingRun& run, int pose, Molecule& ligand,
                         const CoordinateBlock& unmoved) {
  transform_pose(pose, ligand.atom_count, unmoved, ligand.coords, run);
  write_pdb(format_message("%s-%d.pdb", options.output_basename, pose + 1).c_str(), ligand);
}

void run_geometric_criterion(const RunOptions& options, const DockingRun& run, Molecule& ligand,
                             const CoordinateBlock& unmoved, OutputFile& accepted, OutputFile& rejected) {
  std::fputs(accepted_geometry_header, accepted.get());
  std::fputs(rejected_geometry_header, rejected.get());
  for (int i = 0; i < run.pose_count; ++i) {
    stop_if_interrupted();
    const float z_tor = pose_z_tilt(run, i);
    const double z_off = pose_z_off(run, i);
    // Strict tests; a NaN fails both.
    const bool accept = z_tor < options.max_angle && z_off < options.max_offset;
    OutputFile& log = accept ? accepted : rejected;
    std::fprintf(log.get(), geometry_pose_line, options.output_basename, i + 1, double(run.scores[i]),
                 double(z_tor), z_off);
    log.check();
    if (!accept) continue;
    write_accepted_pose(options, run, i, ligand, unmoved);
  }
}

void run_distance_criterion(const RunOptions& options, const DockingRun& run, Molecule& ligand, const Molecule& target,
                            const char* ligand_file, const char* target_file, const CoordinateBlock& unmoved,
                            OutputFile& accepted, OutputFile& rejected) {
  std::fprintf(accepted.get(), distance_header_first_line, options.input_file);
  std::fputs(accepted_distance_header_start, accepted.get());
  std::fprintf(rejected.get(), distance_header_first_line, options.input_file);
  std::fputs(rejected_distance_header_start, rejected.get());
  ConstraintList list;
  read_distance_constraints(options.distance_file, list, target, ligand, target_file, ligand_file);
  std::vector<float> limits;
  for (const DistanceConstraint& constraint : list.constraints) limits.push_back(constraint.max_distance);
  write_distance_columns(accepted.get(), limits);
  write_distance_columns(rejected.get(), limits);

  // No pose has been applied to the ligand yet: its coords are the unmoved points.
  const CoordinateBlock target_points = gather_coordinates(target_ordinals(list), target);
  const CoordinateBlock unmoved_points = gather_coordinates(ligand_ordinals(list), ligand);
  CoordinateBlock moved_points(list.count);
  std::vector<float> distances;
  for (int i = 0; i < run.pose_count; ++i) {
    stop_if_interrupted();
    transform_points(i, list.count, unmoved_points, moved_points, run);
    const bool accept = measure_constraints(list, target_points, moved_points, distances);
    OutputFile& log = accept ? accepted : rejected;
    std::fprintf(log.get(), distance_pose_line_start, options.output_basename, i + 1, double(run.scores[i]));
    write_distance_columns(log.get(), distances);
    log.check();
    if (!accept) continue;
    write_accepted_pose(options, run, i, ligand, unmoved);
  }
}

}  // namespace

void run_docking_filter(const RunOptions& options) {
  DockingRun run;
  read_docking_output(options.input_file, run);
  Molecule ligand, target;
  const char* ligand_file = ligand_path(options, run);
  const char* target_file = receptor_path(options, run);
  read_pdb(ligand_file, ligand);
  // Read under both criteria, though only the distance criterion uses it.
  read_pdb(target_file, target);
  OutputFile accepted(format_message("%s-acce.log", options.output_basename).c_str());
  OutputFile rejected(format_message("%s-reje.log", options.output_basename).c_str());
  // Every pose starts from the ligand as read, never from an earlier pose.
  const CoordinateBlock unmoved = ligand.coords;
  if (options.distance_given)
    run_distance_criterion(options, run, ligand, target, ligand_file, target_file, unmoved, accepted, rejected);
  else
    run_geometric_criterion(options, run, ligand, unmoved, accepted, rejected);
  accepted.close();
  rejected.close();
}

}  // namespace ruvo
