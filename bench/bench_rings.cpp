// Symmetric ring runs: a C5 run of 54,000 poses of a 3,000-atom monomer, 500 of them accepted
// and written as whole rings, beside its fwrite floor; clustering all 54,000 rings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "bench_runs.hpp"
#include "bench_support.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"

namespace ruvo::bench {

namespace {

constexpr int ring_poses = 54000, ring_accepted = 500, ring_order = 5, monomer_atoms = 3000;

struct RingInputs {
  std::string monomer, docking;
  int accepted = -1;  // by the program's own measures and default limits
};

// Made once per process, seeded, in a scratch folder of their own: a one-chain monomer of 3,000
// atoms in residues of ten, and a C5 run whose first 500 poses stand nearly upright (θ under
// 0.05 rad and shifts near the axis) and the others tilted past the default -a.
const RingInputs& ring_inputs() {
  static RingInputs inputs = [] {
    RingInputs in;
    const std::string folder = fresh_scratch("ring_inputs");
    in.monomer = folder + "/monomer.pdb";
    in.docking = folder + "/ring.out";
    std::mt19937 random(2105);
    std::uniform_real_distribution<double> offset(-18, 18), angle(-3.1, 3.1), small(0, 0.05), tilted(0.6, 2.5);
    std::uniform_int_distribution<int> near(0, 4), far(0, 80);
    {
      File f = open_or_die(in.monomer.c_str(), "w");
      for (int j = 0; j < monomer_atoms; ++j)
        std::fprintf(f.get(), "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00      PROA C\n", j + 1,
                     j / 10 + 1, 20 + offset(random), -5 + offset(random), offset(random) / 2);
    }
    {
      File f = open_or_die(in.docking.c_str(), "w");
      std::fprintf(f.get(), "81\t1.2\t%d\n0.000000\t0.000000\t0.000000\n%s\t20.000\t-5.000\t0.000\n", ring_order,
                   in.monomer.c_str());
      for (int i = 0; i < ring_poses; ++i) {
        const bool upright = i < ring_accepted;
        std::fprintf(f.get(), "%.6f\t%.6f\t%d\t%d\t%.2f\n", angle(random), upright ? small(random) : tilted(random),
                     upright ? near(random) : far(random), upright ? near(random) : far(random), 100 - i * 0.001);
      }
    }
    DockingRun run;
    read_docking_output(in.docking.c_str(), run);
    const RunOptions defaults;
    in.accepted = 0;
    for (int i = 0; i < run.pose_count; ++i)
      if (pose_z_tilt(run, i) < defaults.max_angle && pose_z_off(run, i) < defaults.max_offset) ++in.accepted;
    return in;
  }();
  return inputs;
}

std::vector<std::string> ring_args(const RingInputs& in) { return {"ruvo", "-z", in.docking, "-s", "ring"}; }

std::uint64_t ring_files_bytes(const RingInputs& in) {
  return std::uint64_t(in.accepted) * ring_order * file_size(in.monomer) + std::uint64_t(ring_poses) * 64;
}

void BM_ring_z_run(benchmark::State& state) {
  const RingInputs& in = ring_inputs();
  WholeRun run;
  if (!enter_scratch(state, "ring_z_run", ring_files_bytes(in), run.folder)) return;
  run.args = ring_args(in);
  std::uint64_t bytes = 0;
  size_t files = 0;
  run.check = [&] {
    bytes = 0;
    files = 0;
    for (const std::string& name : files_in(run.folder)) {
      bytes += file_size(run.folder + "/" + name);
      ++files;
    }
    if (files != size_t(in.accepted) + 2) return format_message("%zu files written, %d expected", files, in.accepted + 2);
    return std::string();
  };
  if (!time_whole_runs(state, run)) return;
  state.SetItemsProcessed(state.iterations() * ring_poses);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["accepted"] = in.accepted;
  state.counters["files"] = static_cast<double>(files);
  state.counters["GB_per_run"] = bytes / 1e9;
}

// The floor of that run: the files it wrote, each back with one fwrite.
void BM_ring_z_run_fwrite_floor(benchmark::State& state) {
  const RingInputs& in = ring_inputs();
  std::string folder;
  if (!enter_scratch(state, "ring_z_floor", ring_files_bytes(in), folder)) return;
  std::string message;
  {
    QuietStdout quiet;
    if (run_ruvo(ring_args(in), message) != exit_ok) {
      state.SkipWithError(("ruvo -z failed: " + message).c_str());
      return;
    }
  }
  struct Written {
    std::string name;
    std::vector<char> bytes;
  };
  std::vector<Written> written;
  std::uint64_t bytes = 0;
  for (std::string& name : files_in(folder)) {
    std::vector<char> content = read_whole_file(name.c_str());
    bytes += content.size();
    written.push_back({std::move(name), std::move(content)});
  }
  clear_folder(folder);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const Written& w : written) {
      File file = open_or_die(w.name.c_str(), "w");
      std::fwrite(w.bytes.data(), 1, w.bytes.size(), file.get());
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    clear_folder(folder);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(written.size());
}

// Every ring accepted and clustered at 4 Å over the monomers' CA atoms; the ten best centres written.
void BM_ring_cluster_run(benchmark::State& state) {
  const RingInputs& in = ring_inputs();
  WholeRun run;
  if (!enter_scratch(state, "ring_cluster_run", 10 * ring_order * file_size(in.monomer) + ring_poses * 128,
                     run.folder))
    return;
  run.args = ring_args(in);
  run.args.insert(run.args.end(), {"-a", "10", "-o", "1e9", "--cluster", "4", "--top", "10"});
  std::uint64_t clusters = 0;
  run.check = [&] {
    clusters = count_lines(run.folder + "/ring-clusters.log") - 1;
    return std::string();
  };
  if (!time_whole_runs(state, run)) return;
  state.SetItemsProcessed(state.iterations() * ring_poses);
  state.counters["clusters"] = static_cast<double>(clusters);
}

BENCHMARK(BM_ring_z_run)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ring_z_run_fwrite_floor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ring_cluster_run)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
