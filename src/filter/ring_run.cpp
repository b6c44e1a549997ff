// The ring's options and restraints, for the -z and -x runs.
#include "filter/ring_run.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/fatal.hpp"
#include "docking/ring_pose.hpp"

namespace ruvo {

void check_ring_options(const RunOptions& options, const DockingRun& run) {
  if (run.layout != layout_ring) return;
  // -x is the run whatever else was given, and has no use for --native.
  if (options.native_given && !options.export_given)
    throw FatalError(exit_bad_input,
                     format_message("Option --native does not apply to the symmetric run %s\n", options.input_file));
  if (isatty(STDERR_FILENO) != 1) return;
  if (options.target_given)
    std::fprintf(stderr, "ruvo: -t is not used by a symmetric run: the monomer is the file of -l, else %s's\n",
                 options.input_file);
  // A ring's axis has no up or down, so its z-tor is at most π/2. The command line's own hint
  // covers π and more.
  const double a = options.max_angle;
  if (options.mode == mode_docking_filter && !options.distance_given && !options.export_given &&
      a >= std::numbers::pi / 2 && a < std::numbers::pi)
    std::fprintf(stderr, "ruvo: -a %g passes every ring (a ring's z-tor is at most pi/2)\n", a);
}

bool measure_ring_constraints(const DockingRun& run, int pose, const ConstraintList& list,
                              const CoordinateBlock& target_points, const CoordinateBlock& unmoved_points,
                              std::vector<float>& distances) {
  std::vector<PoseMotion> motions;
  ring_motions(run, pose, motions);
  CoordinateBlock next(list.count), previous(list.count);
  move_points(motions[1], list.count, unmoved_points, next, 0);
  move_points(motions.back(), list.count, unmoved_points, previous, 0);
  std::vector<float> other;
  measure_constraints(list, target_points, next, distances);
  measure_constraints(list, target_points, previous, other);
  bool all_satisfied = true;
  for (int k = 0; k < list.count; ++k) {
    // A NaN on one side leaves the other's distance.
    if (other[k] < distances[k] || std::isnan(distances[k])) distances[k] = other[k];
    if (!(distances[k] < list.constraints[k].max_distance)) all_satisfied = false;
  }
  return all_satisfied;
}

}  // namespace ruvo
