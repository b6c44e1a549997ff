// Every pose of the real 1KXQ run against a known complex: the fast comparison of -z --native over
// all 54,000 poses on one thread and on every core, beside the plain comparison of built
// complexes, one pose at a time, on a sample of the poses (the same numbers, checked untimed).
//
// The native is made from the run's own inputs, which sit in the bound arrangement: the
// receptor's records as chain A, the ligand's as chain B.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel_blocks.hpp"
#include "bench_support.hpp"
#include "real_1kxq.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/native_poses.hpp"
#include "structure/molecule.hpp"
#include "structure/native_comparison.hpp"
#include "structure/pdb_reader.hpp"

namespace ruvo::bench {

namespace {

struct Setup {
  DockingRun run;
  Molecule receptor, ligand;
  std::vector<ComparedChain> receptor_chains, ligand_chains;
  NativePairing pairing;
};

const Setup& setup_1kxq() {
  static const Setup s = [] {
    Setup s;
    read_docking_output(shared_path("1KXQ.zd3.0.2.fg.fixed.out").c_str(), s.run);
    read_pdb(shared_path("1KXQ_r_u.pdb.ms").c_str(), s.receptor);
    read_pdb(shared_path("1KXQ_l_u.pdb.ms").c_str(), s.ligand);
    const std::string native_path = fresh_scratch("native") + "/native.pdb";
    {
      std::ofstream out(native_path);
      for (const auto& [name, chain] : {std::pair{"1KXQ_r_u.pdb.ms", 'A'}, std::pair{"1KXQ_l_u.pdb.ms", 'B'}}) {
        std::ifstream in(shared_path(name));
        for (std::string line; std::getline(in, line);)
          if ((line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) && line.size() > 21) {
            line[21] = chain;
            out << line << '\n';
          }
        out << "TER\n";
      }
    }
    Molecule native;
    read_pdb(native_path.c_str(), native);
    s.receptor_chains = compared_chains(s.receptor);
    s.ligand_chains = compared_chains(s.ligand);
    pair_with_native(s.receptor_chains, s.ligand_chains, compared_chains(native), NativeChains{}, "receptor",
                     "ligand", "native", s.pairing);
    return s;
  }();
  return s;
}

// All poses as -z --native measures them: the sums worked out once, then every pose on
// `threads` threads in blocks of 256.
void BM_native_fast_1kxq(benchmark::State& state) {
  if (!have_1kxq(state)) return;
  const Setup& s = setup_1kxq();
  const int threads = state.range(0) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
  std::vector<float> dockq(static_cast<size_t>(s.run.pose_count));
  for (auto _ : state) {
    const PoseComparison comparison(s.pairing, s.receptor_chains, s.ligand_chains);
    run_in_blocks(s.run.pose_count, threads, 256, [&](long first, long n) {
      PoseComparisonScratch scratch;
      for (long k = first; k < first + n; ++k)
        dockq[static_cast<size_t>(k)] = float(comparison.measure(pose_motion(s.run, int(k)), scratch).dockq);
    });
    benchmark::DoNotOptimize(dockq.data());
  }
  long good = 0;
  for (float d : dockq) good += d >= 0.23f;
  state.SetItemsProcessed(state.iterations() * s.run.pose_count);
  state.counters["poses"] = s.run.pose_count;
  state.counters["threads"] = threads;
  state.counters["acceptable_or_better"] = double(good);
}

// One pose at a time as a scoring program does it: the complex built (the ligand moved as the
// pose files move it), then compared with the native residue pair by residue pair. Every 500th
// pose; the fast numbers of the same poses must agree within the logs' last digit, or within
// the sample's poses that lie within 0.001 of a cutoff.
void BM_native_plain_1kxq_sample(benchmark::State& state) {
  if (!have_1kxq(state)) return;
  const Setup& s = setup_1kxq();
  std::vector<int> sample;
  for (int pose = 0; pose < s.run.pose_count; pose += 500) sample.push_back(pose);
  std::vector<NativeMeasures> plain(sample.size());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Molecule posed = s.ligand;
    for (size_t k = 0; k < sample.size(); ++k) {
      transform_pose(sample[k], s.ligand.atom_count, s.ligand.coords, posed.coords, s.run);
      plain[k] = compare_with_native(s.pairing, s.receptor_chains, compared_chains(posed));
    }
    benchmark::DoNotOptimize(plain.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const PoseComparison comparison(s.pairing, s.receptor_chains, s.ligand_chains);
  PoseComparisonScratch scratch;
  int differing = 0;
  for (size_t k = 0; k < sample.size(); ++k) {
    const NativeMeasures fast = comparison.measure(pose_motion(s.run, sample[k]), scratch);
    const NativeMeasures& p = plain[k];
    const bool same = std::fabs(fast.irmsd - p.irmsd) < 1e-3 && std::fabs(fast.lrmsd - p.lrmsd) < 1e-3 &&
                      std::fabs(fast.fnat - p.fnat) < 1e-9 && std::fabs(fast.fnonnat - p.fnonnat) < 1e-9 &&
                      fast.clashes == p.clashes;
    if (!same) {
      ++differing;
      std::fprintf(stderr, "pose %d: fast %.4f %.4f %.4f %.4f %d, plain %.4f %.4f %.4f %.4f %d\n", sample[k] + 1,
                   fast.fnat, fast.fnonnat, fast.irmsd, fast.lrmsd, fast.clashes, p.fnat, p.fnonnat, p.irmsd, p.lrmsd,
                   p.clashes);
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sample.size()));
  state.counters["poses"] = double(sample.size());
  state.counters["differing"] = differing;
  state.counters["per_pose_ms"] = 1e3 * seconds / double(state.iterations() * int64_t(sample.size()));
  state.counters["all_poses_s"] = seconds / double(state.iterations() * int64_t(sample.size())) * s.run.pose_count;
}

BENCHMARK(BM_native_fast_1kxq)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_native_plain_1kxq_sample)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
