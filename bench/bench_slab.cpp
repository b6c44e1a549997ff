// The interface in the membrane slab of every pose: the real 1KXQ run (54,000 poses, a 3,908-atom
// receptor and a 916-atom ligand) and the generated 5,000-atom pair, on every core and on one;
// and whole -z runs of 1KXQ with and without --slab.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <string>
#include <vector>

#include "bench_runs.hpp"
#include "bench_support.hpp"
#include "real_1kxq.hpp"
#include "base/parallel_blocks.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/slab_criterion.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"

namespace ruvo::bench {

namespace {

struct SlabInputs {
  DockingRun run;
  Molecule receptor, ligand;
};

bool read_inputs(benchmark::State& state, const std::string& docking, const std::string& receptor,
                 const std::string& ligand, SlabInputs& inputs) {
  for (const std::string& name : {docking, receptor, ligand})
    if (file_size(name) == 0) {
      state.SkipWithError(("missing input: " + name).c_str());
      return false;
    }
  read_docking_output(docking.c_str(), inputs.run);
  read_pdb(receptor.c_str(), inputs.receptor);
  read_pdb(ligand.c_str(), inputs.ligand);
  return true;
}

// What the run's --slab measure does: the interface built once, then every pose in blocks over
// `threads` threads (0: every core the process may run on).
void measure_all(benchmark::State& state, const SlabInputs& in, int threads) {
  if (threads == 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  std::vector<SlabCounts> counts(static_cast<size_t>(in.run.pose_count));
  long interface = 0;
  for (auto _ : state) {
    const SlabInterface slab(in.receptor, in.ligand, 15.0f);
    run_in_blocks(in.run.pose_count, threads, 256, [&](long first, long count) {
      SlabInterface::Scratch scratch;
      for (long i = first; i < first + count; ++i)
        slab.measure(pose_motion(in.run, static_cast<int>(i)), scratch, counts[static_cast<size_t>(i)]);
    });
    benchmark::DoNotOptimize(counts.data());
  }
  for (const SlabCounts& c : counts) interface += c.interface;
  state.SetItemsProcessed(state.iterations() * int64_t(in.run.pose_count));
  state.counters["threads"] = threads;
  state.counters["mean_interface"] = double(interface) / in.run.pose_count;
}

const SlabInputs* inputs_1kxq(benchmark::State& state) {
  static SlabInputs inputs;
  static bool read = false, ok = false;
  if (!read) {
    read = true;
    ok = read_inputs(state, shared_path("1KXQ.zd3.0.2.fg.fixed.out"), shared_path("1KXQ_r_u.pdb.ms"),
                     shared_path("1KXQ_l_u.pdb.ms"), inputs);
  }
  if (!ok) state.SkipWithError("the 1KXQ run is not there");
  return ok ? &inputs : nullptr;
}

const SlabInputs* inputs_generated(benchmark::State& state) {
  static SlabInputs inputs;
  static bool read = false, ok = false;
  if (!read) {
    read = true;
    ok = read_inputs(state, input_path("docking.out"), input_path("receptor.pdb"), input_path("ligand.pdb"), inputs);
  }
  if (!ok) state.SkipWithError("the generated inputs are not there");
  return ok ? &inputs : nullptr;
}

void BM_slab_1kxq(benchmark::State& state) {
  if (const SlabInputs* in = inputs_1kxq(state)) measure_all(state, *in, static_cast<int>(state.range(0)));
}
void BM_slab_generated(benchmark::State& state) {
  if (const SlabInputs* in = inputs_generated(state)) measure_all(state, *in, static_cast<int>(state.range(0)));
}

// `ruvo -z 1KXQ… --top 1`, with `--slab=15` or without: what the slab adds to a whole run.
void z_run_1kxq(benchmark::State& state, bool slab) {
  if (inputs_1kxq(state) == nullptr) return;
  WholeRun run;
  if (!enter_scratch(state, slab ? "z_slab_run" : "z_run_no_slab", 64u << 20, run.folder)) return;
  run.args = {"ruvo", "-z", shared_path("1KXQ.zd3.0.2.fg.fixed.out"), "-t", shared_path("1KXQ_r_u.pdb.ms"),
              "-l", shared_path("1KXQ_l_u.pdb.ms"), "--top", "1", "-s", "bench"};
  if (slab) run.args.push_back("--slab=15");
  if (!time_whole_runs(state, run)) return;
  state.SetItemsProcessed(state.iterations() * 54000);
}
void BM_z_run_1kxq_slab(benchmark::State& state) { z_run_1kxq(state, true); }
void BM_z_run_1kxq_no_slab(benchmark::State& state) { z_run_1kxq(state, false); }

}  // namespace

BENCHMARK(BM_slab_1kxq)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_slab_generated)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_z_run_1kxq_slab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_z_run_1kxq_no_slab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
