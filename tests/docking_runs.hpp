// Docking runs built in memory for the unit tests: a header of one's choosing, poses added one
// by one, and random five-line runs.
#pragma once

#include <random>

#include "docking/docking_run.hpp"

namespace ruvo {

// A four-line run with no pose yet: its grid, its spacing and the receptor centre's z; the other
// centre coordinates and every header angle 0.
inline DockingRun docking_run(int grid_size, float spacing, float receptor_z = 0) {
  DockingRun run;
  run.grid_size = grid_size;
  run.spacing = spacing;
  run.receptor_center[2] = receptor_z;
  return run;
}

// One pose more: its three angles, its three grid shifts and its score.
inline void add_pose(DockingRun& run, float a1, float a2, float a3, int sx, int sy, int sz, float score = 0) {
  run.angle1.push_back(a1);
  run.angle2.push_back(a2);
  run.angle3.push_back(a3);
  run.shift_x.push_back(sx);
  run.shift_y.push_back(sy);
  run.shift_z.push_back(sz);
  run.scores.push_back(score);
  run.pose_count = static_cast<int>(run.scores.size());
}

// A five-line run of the layout given, on a grid of 144 steps of 1.2 A, with random header
// angles and centres (far from the origin, as real ones are) and one random pose.
inline DockingRun random_five_line_run(std::mt19937& random, DockingLayout layout) {
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), center(-60, 60);
  std::uniform_int_distribution<int> shift(0, 143);
  DockingRun run = docking_run(144, 1.2f);
  run.layout = layout;
  for (int i = 0; i < 3; ++i) {
    run.kept_initial_angles[i] = angle(random);
    run.initial_angles[i] = angle(random);
    run.receptor_center[i] = center(random);
    run.ligand_center[i] = center(random);
  }
  const float a1 = angle(random), a2 = angle(random), a3 = angle(random);
  const int sx = shift(random), sy = shift(random), sz = shift(random);
  add_pose(run, a1, a2, a3, sx, sy, sz);
  return run;
}

}  // namespace ruvo
