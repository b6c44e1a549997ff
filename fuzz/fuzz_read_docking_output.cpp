// Fuzz target: read_docking_output in every layout, held to the fscanf reading of the records,
// then the pose transform and both membrane criteria on what it read.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/docking_filter.hpp"
#include "fuzz_support.hpp"

namespace {

ruvo::fuzz::ScratchFile* input;
ruvo::CoordinateBlock* ligand;

constexpr int ligand_points = 5;

// Each input is also read behind a five-line header of either flag, so that mutated records
// meet those layouts without the fuzzer having to rebuild a header first.
const char* const five_line_headers[] = {
    "72\t1.2\t0\n-2.879793\t0.674054\t1.013609\n2.380392\t2.500101\t-0.120466\n"
    "r.pdb\t-5.357\t-3.523\t13.720\nl.pdb\t12.926\t-3.686\t27.546\n",
    "128\t1.2\t1\n-2.617994\t1.450119\t-2.739050\n2.380392\t2.500101\t-0.120466\n"
    "l.pdb\t-37.470\t-28.981\t-1.051\nr.pdb\t-4.599\t-21.244\t-12.573\n"};

void fail(const char* what, int pose) {
  std::fprintf(ruvo::fuzz::report_stream, "read_docking_output: %s (pose %d)\n", what, pose);
  std::abort();
}

// The block form and the point form give the same floats; only where a non-finite value
// enters may they differ (0 * inf in the point form's identity rotation), so those are skipped.
bool same_float(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

double point_distance(const ruvo::CoordinateBlock& b, int i, int j) {
  const double dx = double(b[0][i]) - b[0][j], dy = double(b[1][i]) - b[1][j], dz = double(b[2][i]) - b[2][j];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void check_rigid(const ruvo::CoordinateBlock& moved, int pose) {
  double largest = 0;
  for (int j = 0; j < ligand_points; ++j)
    for (int axis = 0; axis < 3; ++axis) {
      const double v = std::fabs(double(moved[axis][j]));
      if (!(v < 1e6)) return;
      largest = std::fmax(largest, v);
    }
  for (int i = 0; i < ligand_points; ++i)
    for (int j = i + 1; j < ligand_points; ++j)
      if (std::fabs(point_distance(moved, i, j) - point_distance(*ligand, i, j)) > 1e-3 + 4e-7 * largest) {
        std::fprintf(ruvo::fuzz::report_stream, "points %d and %d: %.9g apart, %.9g in the pose\n", i, j,
                     point_distance(*ligand, i, j), point_distance(moved, i, j));
        fail("five-line pose is not rigid", pose);
      }
}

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
  // A five-line pose is one rigid motion in double: it keeps every distance, up to the one
  // rounding of each coordinate, wherever the numbers stay moderate.
  if (run.layout != ruvo::layout_fixed_receptor) check_rigid(block, pose);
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

namespace {

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The fscanf reading stops with the same message, or reads the same poses bit for bit.
void check_against_fscanf(const char* path, const ruvo::DockingRun* run, const char* message) {
  ruvo::DockingRun reference;
  try {
    ruvo::read_docking_output_reference(path, reference);
  } catch (const ruvo::FatalError& e) {
    if (run != nullptr || std::strcmp(e.what(), message) != 0) {
      std::fprintf(ruvo::fuzz::report_stream, "fscanf: %sscan: %s\n", e.what(), run ? "(read)" : message);
      fail("the records are not read as fscanf reads them", 0);
    }
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  if (run == nullptr) {
    std::fprintf(ruvo::fuzz::report_stream, "scan: %s", message);
    fail("the scan stopped where fscanf read on", reference.pose_count);
  }
  if (run->pose_count != reference.pose_count || !same_bits(run->angle1, reference.angle1) ||
      !same_bits(run->angle2, reference.angle2) || !same_bits(run->angle3, reference.angle3) ||
      !same_bits(run->shift_x, reference.shift_x) || !same_bits(run->shift_y, reference.shift_y) ||
      !same_bits(run->shift_z, reference.shift_z) || !same_bits(run->scores, reference.scores))
    fail("the poses differ from those fscanf reads", reference.pose_count);
}

void read_and_check(const char* path) {
  try {
    ruvo::DockingRun run;
    try {
      ruvo::read_docking_output(path, run);
    } catch (const ruvo::FatalError& e) {
      check_against_fscanf(path, nullptr, e.what());
      throw;
    }
    check_against_fscanf(path, &run, nullptr);
    const size_t n = static_cast<size_t>(run.pose_count);
    if (run.pose_count < 0 || run.angle1.size() != n || run.angle2.size() != n || run.angle3.size() != n ||
        run.shift_x.size() != n || run.shift_y.size() != n || run.shift_z.size() != n || run.scores.size() != n)
      fail("pose columns disagree with the pose count", run.pose_count);
    volatile float sink = 0;
    for (int i = 0; i < run.pose_count; ++i) {
      const float z_tor = ruvo::pose_z_tilt(run, i);
      const double z_off = ruvo::pose_z_off(run, i);
      if (z_tor < 0 || z_tor > 3.1415927f || z_off < 0) fail("z-tor or z-off out of range", i);
      sink = sink + ruvo::pose_z_offset(run, i) + z_tor + static_cast<float>(z_off);
    }
    if (run.pose_count > 0) {
      check_pose(run, 0);
      if (run.pose_count > 2) check_pose(run, run.pose_count / 2);
      if (run.pose_count > 1) check_pose(run, run.pose_count - 1);
    }
  } catch (const ruvo::FatalError& e) {
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_and_check(input->fill(data, size));
  for (const char* header : five_line_headers) {
    std::string text = header;
    text.append(reinterpret_cast<const char*>(data), size);
    read_and_check(input->fill(text));
  }
  return 0;
}
