// The -x export of 54,000 poses with 600 atoms each, against fprintf of the same lines and the fwrite floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_runs.hpp"
#include "bench_support.hpp"
#include "base/fatal.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/pose_export.hpp"
#include "base/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace ruvo::bench {

namespace {

// The backbone CA atoms: 295 in receptor.pdb and 305 in ligand.pdb, 600 lines per pose.
constexpr const char* pattern = "/*/*/CA";
constexpr const char* output_name = "bench.xyz";

std::vector<std::string> export_args(const std::string& path) {
  return {"ruvo", "-x", path, "-z", input_path("docking.out"), "-t", input_path("receptor.pdb"),
          "-l", input_path("ligand.pdb"), "-f", pattern};
}

struct Shape {
  int poses = 0;
  int atoms = 0;  // per pose
  std::uint64_t lines() const { return std::uint64_t(poses) * atoms; }
  std::uint64_t bytes() const { return lines() * 25 + std::uint64_t(poses) * 12; }  // near enough for df
};

Shape export_shape() {
  QuietStdout quiet;
  DockingRun run;
  read_docking_output(input_path("docking.out").c_str(), run);
  Molecule receptor, ligand;
  read_pdb(input_path("receptor.pdb").c_str(), receptor);
  read_pdb(input_path("ligand.pdb").c_str(), ligand);
  Selection r, l;
  select_atoms(pattern, r, receptor);
  select_atoms(pattern, l, ligand);
  return {run.pose_count, r.count + l.count};
}

// The export's whole work with fprintf for its lines: the same inputs read, the same atoms
// selected, the same posed floats from transform_pose, the same formats.
void fprintf_export(const char* path) {
  File file = open_or_die(path, "w");
  DockingRun run;
  read_docking_output(input_path("docking.out").c_str(), run);
  Molecule ligand, receptor;
  read_pdb(input_path("ligand.pdb").c_str(), ligand);
  read_pdb(input_path("receptor.pdb").c_str(), receptor);
  Selection ligand_selection, receptor_selection;
  select_atoms(pattern, ligand_selection, ligand);
  select_atoms(pattern, receptor_selection, receptor);
  const CoordinateBlock ligand_source = gather_coordinates(ligand_selection.ordinals, ligand);
  const CoordinateBlock receptor_points = gather_coordinates(receptor_selection.ordinals, receptor);
  CoordinateBlock posed(ligand_selection.count);
  std::FILE* f = file.get();
  for (int p = 0; p < run.pose_count; ++p) {
    transform_pose(p, ligand_selection.count, ligand_source, posed, run);
    std::fprintf(f, export_block_header, p + 1);
    for (int j = 0; j < receptor_selection.count; ++j)
      std::fprintf(f, export_coordinate_line, double(receptor_points[0][j]), double(receptor_points[1][j]),
                   double(receptor_points[2][j]));
    for (int j = 0; j < ligand_selection.count; ++j)
      std::fprintf(f, export_coordinate_line, double(posed[0][j]), double(posed[1][j]), double(posed[2][j]));
  }
}

void report(benchmark::State& state, const Shape& shape, std::uint64_t bytes) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shape.lines()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["poses"] = shape.poses;
  state.counters["atoms_per_pose"] = shape.atoms;
  state.counters["MB_per_run"] = bytes / 1e6;
}

void BM_x_run(benchmark::State& state) {
  const Shape shape = export_shape();
  WholeRun run;
  if (!enter_scratch(state, "x_run", shape.bytes(), run.folder)) return;
  const std::string path = run.folder + "/" + output_name;
  run.args = export_args(path);
  std::uint64_t bytes = 0;
  run.check = [&] {
    bytes = file_size(path);
    return std::string();
  };
  if (time_whole_runs(state, run)) report(state, shape, bytes);
}

// One timed run is enough at about 10 s. Afterwards, untimed, the export writes its own file,
// and the comparison holds only if the two are byte for byte the same.
void BM_x_fprintf(benchmark::State& state) {
  const Shape shape = export_shape();
  std::string folder;
  if (!enter_scratch(state, "x_fprintf", 2 * shape.bytes(), folder)) return;
  const std::string path = folder + "/fprintf.xyz", reference = folder + "/" + output_name;
  {
    QuietStdout quiet;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      fprintf_export(path.c_str());
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::string message;
    if (run_ruvo(export_args(reference), message) != exit_ok) {
      state.SkipWithError(("ruvo -x failed: " + message).c_str());
      clear_folder(folder);
      return;
    }
  }
  if (!same_bytes(path, reference)) {
    state.SkipWithError("fprintf of the export's formats differs from the -x output");
    clear_folder(folder);
    return;
  }
  report(state, shape, file_size(path));
  clear_folder(folder);
}

// The export's bytes, read into memory after one untimed run, written back a megabyte per
// fwrite as the export's own writer hands them over: the cost of the file alone.
void BM_x_fwrite_floor(benchmark::State& state) {
  const Shape shape = export_shape();
  std::string folder;
  if (!enter_scratch(state, "x_floor", shape.bytes(), folder)) return;
  const std::string path = folder + "/" + output_name;
  std::string message;
  {
    QuietStdout quiet;
    if (run_ruvo(export_args(path), message) != exit_ok) {
      state.SkipWithError(("ruvo -x failed: " + message).c_str());
      return;
    }
  }
  const std::vector<char> bytes = read_whole_file(path.c_str());
  clear_folder(folder);
  constexpr size_t chunk = size_t(1) << 20;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      File file = open_or_die(path.c_str(), "w");
      for (size_t at = 0; at < bytes.size(); at += chunk)
        std::fwrite(bytes.data() + at, 1, std::min(chunk, bytes.size() - at), file.get());
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    clear_folder(folder);
  }
  report(state, shape, bytes.size());
}

BENCHMARK(BM_x_run)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_x_fprintf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_x_fwrite_floor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
