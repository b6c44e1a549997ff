// transform_pose on the 5,000 points of the ligand, cycling through the poses of the docking output.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"

namespace ruvo::bench {

namespace {

// Each iteration moves the whole ligand by one pose into a separate block, so every pose starts
// from the unmoved coordinates and no rounding error builds up. Parsing and allocation stay
// outside the timed loop.
void BM_transform_pose(benchmark::State& state) {
  DockingRun run;
  read_docking_output(input_path("docking.out").c_str(), run);
  Molecule ligand;
  read_pdb(input_path("ligand.pdb").c_str(), ligand);
  const int count = ligand.atom_count;
  CoordinateBlock moved(count);
  int pose = 0;
  for (auto _ : state) {
    transform_pose(pose, count, ligand.coords, moved, run);
    benchmark::DoNotOptimize(moved[0]);
    benchmark::ClobberMemory();
    // Wraps after the last pose: with 3 poses the iterations use 0, 1, 2, 0. The equality test
    // needs at least one pose in the run.
    if (++pose == run.pose_count) pose = 0;
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["points"] = count;
}

BENCHMARK(BM_transform_pose)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
