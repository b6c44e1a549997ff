// Fuzz target: read_docking_output, then the pose transform and both membrane criteria on what it read.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/docking_filter.hpp"
#include "fuzz_support.hpp"

namespace {

ruvo::fuzz::ScratchFile* input;
ruvo::CoordinateBlock* ligand;

constexpr int ligand_points = 5;

void fail(const char* what, int pose) {
  std::fprintf(ruvo::fuzz::report_stream, "read_docking_output: %s (pose %d)\n", what, pose);
  std::abort();
}

// The block form and the point form give the same floats; only where a non-finite value
// enters may they differ (0 * inf in the point form's identity rotation), so those are skipped.
bool same_float(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void check_pose(const ruvo::DockingRun& run, int pose) {
  ruvo::CoordinateBlock block(ligand_points), points(ligand_points);
  ruvo::transform_pose(pose, ligand_points, *ligand, block, run);
  ruvo::transform_points(pose, ligand_points, *ligand, points, run);
  for (int j = 0; j < ligand_points; ++j)
    for (int axis = 0; axis < 3; ++axis) {
      const float a = block[axis][j], b = points[axis][j];
      if (std::isfinite(a) && std::isfinite(b) && !same_float(a, b)) {
        std::fprintf(ruvo::fuzz::report_stream, "block %.9g, point %.9g (axis %d, point %d)\n", double(a),
                     double(b), axis, j);
        fail("block and point forms differ", pose);
      }
    }
  // The block form allows one block as source and destination.
  ruvo::CoordinateBlock in_place = *ligand;
  ruvo::transform_pose(pose, ligand_points, in_place, in_place, run);
  for (int j = 0; j < ligand_points; ++j)
    for (int axis = 0; axis < 3; ++axis)
      if (!same_float(in_place[axis][j], block[axis][j])) fail("in-place transform differs", pose);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  input = new ruvo::fuzz::ScratchFile("fuzz_read_docking_output");
  ligand = new ruvo::CoordinateBlock(ligand_points);
  const float points[ligand_points][3] = {
      {0, 0, 0}, {1.5f, -2.25f, 3}, {-22.964f, -11.374f, 0.362f}, {100.125f, 0.001f, -45.5f}, {-0.0f, 7, -7}};
  for (int j = 0; j < ligand_points; ++j)
    for (int axis = 0; axis < 3; ++axis) (*ligand)[axis][j] = points[j][axis];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ruvo::DockingRun run;
    ruvo::read_docking_output(input->fill(data, size), run);
    const size_t n = static_cast<size_t>(run.pose_count);
    if (run.pose_count < 0 || run.angle1.size() != n || run.angle2.size() != n || run.angle3.size() != n ||
        run.shift_x.size() != n || run.shift_y.size() != n || run.shift_z.size() != n || run.scores.size() != n)
      fail("pose columns disagree with the pose count", run.pose_count);
    volatile float sink = 0;
    for (int i = 0; i < run.pose_count; ++i) sink = sink + ruvo::pose_z_offset(run, i) + ruvo::pose_z_tilt(run, i);
    if (run.pose_count > 0) {
      check_pose(run, 0);
      if (run.pose_count > 2) check_pose(run, run.pose_count / 2);
      if (run.pose_count > 1) check_pose(run, run.pose_count - 1);
    }
  } catch (const ruvo::FatalError& e) {
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
