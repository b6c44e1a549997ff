// The 20 ambiguous restraints of e2a-hpr on a generated run of 54,000 poses about the known
// complex 1GGR: the --air criterion's measure on one thread and on every core, beside a plain
// per-pose evaluation that builds each posed complex whole and measures it as -p measures a
// listed structure. Both must give the same numbers: the plain run counts the ones that differ.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "base/fatal.hpp"
#include "base/run_options.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/air_criterion.hpp"
#include "filter/ambiguous_restraints.hpp"
#include "filter/run_result.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/restraint_file.hpp"
#include "structure/selection.hpp"

namespace ruvo::bench {

namespace {

constexpr int pose_count = 54000;

std::string data_path(const char* name) { return std::string(RUVO_RESTRAINT_DATA) + "/" + name; }

// The two segments of the complex as partners (written out and read back, as a user would split
// them), the restraints, and a four-line run whose pose of zero angles and shifts is the complex:
// two thirds of the poses near it, the rest anywhere.
struct AirInputs {
  Molecule receptor, ligand;
  DockingRun run;
  RestraintFile file;
  std::vector<ResolvedRestraint> restraints;
  long pairs = 0;  // atom pairs per pose over all restraints
  std::string air_file;
};

const AirInputs& air_inputs() {
  static const AirInputs inputs = [] {
    AirInputs in;
    const std::string folder = fresh_scratch("air");
    std::ifstream complex(data_path("e2a-hpr_1GGR.pdb"));
    std::ofstream a(folder + "/a.pdb"), b(folder + "/b.pdb");
    for (std::string line; std::getline(complex, line);)
      if (line.compare(0, 4, "ATOM") == 0 && line.size() > 72) (line[72] == 'A' ? a : b) << line << "\n";
    a.close();
    b.close();
    read_pdb((folder + "/a.pdb").c_str(), in.receptor);
    read_pdb((folder + "/b.pdb").c_str(), in.ligand);
    in.air_file = data_path("e2a-hpr_air.tbl");
    read_restraint_file(in.air_file.c_str(), in.file);
    in.restraints = resolve_restraints(in.file, in.receptor, in.ligand);
    for (const ResolvedRestraint& r : in.restraints)
      in.pairs += long(r.receptor_ordinals.size()) * long(r.ligand_ordinals.size());
    DockingRun& run = in.run;
    run.grid_size = 128;
    run.spacing = 1.2f;
    for (int i = 0; i < 3; ++i) run.receptor_center[i] = run.ligand_center[i] = float(10 - 7 * i);
    std::mt19937 random(22);
    std::uniform_real_distribution<float> any(-3.1f, 3.1f), small(-0.12f, 0.12f);
    std::uniform_int_distribution<int> small_shift(-2, 2), any_shift(0, 127);
    for (int k = 0; k < pose_count; ++k) {
      const bool near = k % 3 != 0;
      const float a = any(random);
      run.angle1.push_back(a);
      run.angle2.push_back(near ? small(random) : any(random));
      run.angle3.push_back(near ? -a + small(random) : any(random));
      run.shift_x.push_back(near ? (small_shift(random) + 128) % 128 : any_shift(random));
      run.shift_y.push_back(near ? (small_shift(random) + 128) % 128 : any_shift(random));
      run.shift_z.push_back(near ? (small_shift(random) + 128) % 128 : any_shift(random));
      run.scores.push_back(float(pose_count - k));
    }
    run.pose_count = pose_count;
    return in;
  }();
  return inputs;
}

// The criterion's effective distances, as a -z --air run measures them on `threads` threads.
void criterion_measure(const AirInputs& in, int threads, RunResult& result) {
  RunOptions options;
  options.air_given = 1;
  options.air_file = in.air_file.c_str();
  options.thread_count = threads;
  const PoseInputs inputs{options, in.run, in.ligand, in.receptor, "b.pdb", "a.pdb"};
  std::unique_ptr<PoseCriterion> air = make_air_criterion(inputs);
  air->prepare();
  result = RunResult{};
  result.poses.resize(static_cast<size_t>(in.run.pose_count));
  air->measure(result);
}

void BM_AirCriterion(benchmark::State& state) {
  const AirInputs& in = air_inputs();
  const int threads = state.range(0) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
  RunResult result;
  for (auto _ : state) {
    criterion_measure(in, threads, result);
    benchmark::DoNotOptimize(result.air_distances.data());
  }
  long failed = 0;
  for (const PoseMeasures& m : result.poses) failed += m.failed != 0 ? 1 : 0;
  state.counters["threads"] = threads;
  state.counters["restraints"] = double(in.restraints.size());
  state.counters["pairs_per_pose"] = double(in.pairs);
  state.counters["poses_failing"] = double(failed);
  state.counters["pairs_per_s"] =
      benchmark::Counter(double(in.pairs) * pose_count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AirCriterion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Per pose the whole ligand moved into the pose (the complex built: the receptor as read beside
// it), then every restraint's atom pairs summed one after the other, in a plain double loop.
void BM_AirPlainPerComplex(benchmark::State& state) {
  const AirInputs& in = air_inputs();
  const size_t count = in.restraints.size();
  std::vector<float> plain(size_t(pose_count) * count);
  CoordinateBlock posed(in.ligand.atom_count);
  for (auto _ : state) {
    for (int i = 0; i < pose_count; ++i) {
      transform_pose(i, in.ligand.atom_count, in.ligand.coords, posed, in.run);
      for (size_t k = 0; k < count; ++k) {
        double sum = 0;
        for (int r : in.restraints[k].receptor_ordinals)
          for (int l : in.restraints[k].ligand_ordinals) {
            const double dx = double(in.receptor.coords[0][r - 1]) - posed[0][l - 1];
            const double dy = double(in.receptor.coords[1][r - 1]) - posed[1][l - 1];
            const double dz = double(in.receptor.coords[2][r - 1]) - posed[2][l - 1];
            const double r2 = dx * dx + dy * dy + dz * dz;
            sum += 1.0 / (r2 * r2 * r2);
          }
        plain[size_t(i) * count + k] = static_cast<float>(std::pow(sum, -1.0 / 6.0));
      }
    }
    benchmark::DoNotOptimize(plain.data());
  }
  // The criterion's numbers beside these: as floats they may differ in the last bit (the sums
  // are taken in another order), as the log writes them (%.3f) not at all.
  RunResult result;
  criterion_measure(in, int(std::thread::hardware_concurrency()), result);
  long differ_in_bits = 0, differ_as_logged = 0;
  double largest = 0;
  for (size_t k = 0; k < plain.size(); ++k) {
    const float a = plain[k], b = result.air_distances[k];
    differ_in_bits += a == b ? 0 : 1;
    largest = std::max(largest, std::fabs(double(a) - double(b)));
    if (format_message("%7.3f", double(a)) != format_message("%7.3f", double(b))) ++differ_as_logged;
  }
  state.counters["differ_in_bits"] = double(differ_in_bits);
  state.counters["differ_as_logged"] = double(differ_as_logged);
  state.counters["largest_difference"] = largest;
  state.counters["pairs_per_s"] = benchmark::Counter(double(in.pairs) * pose_count,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AirPlainPerComplex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The effective distance of every restraint of the complex itself, summed as the criterion sums
// it (four running sums) and with one sum, each addition waiting on the last: what the four sums
// gain on the pairs alone. Run interleaved (--benchmark_enable_random_interleaving) to pair them.
template <bool four_sums>
void BM_AirKernel(benchmark::State& state) {
  const AirInputs& in = air_inputs();
  std::vector<CoordinateBlock> receptor_sides, ligand_sides;
  for (const ResolvedRestraint& r : in.restraints) {
    receptor_sides.push_back(gather_coordinates(r.receptor_ordinals, in.receptor));
    ligand_sides.push_back(gather_coordinates(r.ligand_ordinals, in.ligand));
  }
  double total = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < in.restraints.size(); ++k) {
      const CoordinateBlock &a = receptor_sides[k], &b = ligand_sides[k];
      if (four_sums) {
        total += effective_distance(a, b);
      } else {
        double sum = 0;
        for (int i = 0; i < a.size(); ++i)
          for (int j = 0; j < b.size(); ++j) {
            const double dx = double(a[0][i]) - b[0][j];
            const double dy = double(a[1][i]) - b[1][j];
            const double dz = double(a[2][i]) - b[2][j];
            const double r2 = dx * dx + dy * dy + dz * dz;
            sum += 1.0 / (r2 * r2 * r2);
          }
        total += std::pow(sum, -1.0 / 6.0);
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["pairs_per_s"] = benchmark::Counter(double(in.pairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_TEMPLATE(BM_AirKernel, true)->Name("BM_AirKernel/four_sums");
BENCHMARK_TEMPLATE(BM_AirKernel, false)->Name("BM_AirKernel/one_sum");

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
