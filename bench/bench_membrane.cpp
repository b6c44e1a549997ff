// The -i alignment of a 200,000-atom bilayer system by the planes through its two leaflets' phosphorus atoms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_runs.hpp"
#include "bench_support.hpp"
#include "base/fatal.hpp"
#include "membrane/plane_fit.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace ruvo::bench {

namespace {

// make_inputs.py numbers the upper leaflet's lipids from 1001 and the lower one's from 2001.
constexpr const char* upper_leaflet = "/MEMB/1+([0-9])/P";
constexpr const char* lower_leaflet = "/MEMB/2+([0-9])/P";
constexpr const char* aligned_name = "aligned.pdb";

// The tilt of the mean of the two leaflet planes of path, radians. Each leaflet alone stays
// tilted by its own noise, the two by about a thousandth in opposite directions.
double membrane_tilt(const std::string& path) {
  QuietStdout quiet;
  Molecule m;
  read_pdb(path.c_str(), m);
  double slope_x = 0, slope_y = 0;
  for (const char* pattern : {upper_leaflet, lower_leaflet}) {
    Selection s;
    select_atoms(pattern, s, m);
    std::vector<float> x, y, z;
    for (int ordinal : s.ordinals) {
      x.push_back(m.xs[ordinal - 1]);
      y.push_back(m.ys[ordinal - 1]);
      z.push_back(m.zs[ordinal - 1]);
    }
    float a, b, c;
    fit_plane(s.count, x.data(), y.data(), z.data(), &a, &b, &c);
    slope_x += a / 2.0;
    slope_y += b / 2.0;
  }
  return std::atan(std::hypot(slope_x, slope_y));
}

// A run that left the leaflets tilted would time the wrong thing: the check wants them level
// to a thousandth of a radian.
void BM_i_run(benchmark::State& state) {
  const std::string input = input_path("membrane.pdb");
  WholeRun run;
  if (!enter_scratch(state, "i_run", 3 * file_size(input), run.folder)) return;
  run.args = {"ruvo", "-i", input, "-m", aligned_name, "-1", upper_leaflet, "-2", lower_leaflet};
  double before = membrane_tilt(input), after = 0;
  run.check = [&] {
    after = membrane_tilt(run.folder + "/" + aligned_name);
    if (!(after < 1e-3)) return format_message("-i left the membrane tilted by %.4f rad", after);
    return std::string();
  };
  if (!time_whole_runs(state, run)) return;
  Molecule m;
  read_pdb(input.c_str(), m);
  state.SetItemsProcessed(state.iterations() * m.atom_count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file_size(input)));
  state.counters["atoms"] = m.atom_count;
  state.counters["tilt_before"] = before;
  state.counters["tilt_after"] = after;
}

BENCHMARK(BM_i_run)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
