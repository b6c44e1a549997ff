// select_atoms on the 200,000 atoms of large.pdb, for patterns that test each of the three parts.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace ruvo::bench {

namespace {

const Molecule& large_molecule() {
  static const Molecule molecule = [] {
    Molecule m;
    read_pdb(input_path("large.pdb").c_str(), m);
    return m;
  }();
  return molecule;
}

// Atoms per second counts every atom of the structure, matched or not.
void BM_select_atoms(benchmark::State& state, const char* pattern) {
  const Molecule& molecule = large_molecule();
  Selection selection;
  {
    QuietStdout quiet;
    for (auto _ : state) {
      select_atoms(pattern, selection, molecule);
      benchmark::DoNotOptimize(selection.ordinals.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * molecule.atom_count);
  state.counters["selected"] = selection.count;
  state.SetLabel(pattern);
}

// Every residue and atom name tested; one segment's residue numbers; an extended atom-name
// pattern; extended patterns on all three parts.
BENCHMARK_CAPTURE(BM_select_atoms, all_ca, "/*/*/CA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_select_atoms, proa_1xx, "/PROA/1\?\?/*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_select_atoms, ca_or_cb, "/*/*/C@(A|B)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_select_atoms, extended, "/!(SOLV)/@(1|2)+([0-9])/H*")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
