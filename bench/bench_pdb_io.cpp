// read_pdb against its sscanf reference and against cat; write_pdb against fprintf and one fwrite; 200,000 atoms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "base/fatal.hpp"
#include "structure/pdb_reader.hpp"
#include "base/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_scan.hpp"
#include "structure/pdb_writer.hpp"
#include "reference_pdb.hpp"
#include "same_molecule.hpp"

namespace ruvo::bench {

namespace {

constexpr const char* large_file = "large.pdb";

const Molecule& large_molecule() {
  static const Molecule molecule = [] {
    Molecule m;
    read_pdb(input_path(large_file).c_str(), m);
    return m;
  }();
  return molecule;
}

// write_pdb's records through fprintf of the named formats: the walk, the format choice and the
// arguments of the tests' snprintf reference; only the sink is fprintf's.
void fprintf_pdb(const char* path, const Molecule& molecule) {
  File file = open_or_die(path, "w");
  std::FILE* const stream = file.get();
  for_each_record(molecule, [&](int, auto... fields) {
    print_atom_record(
        [&](const char* format, auto... arguments) { return std::fprintf(stream, format, arguments...); },
        fields...);
  });
  std::fputs("END\n", stream);
}

void count_atoms(benchmark::State& state, size_t bytes_per_iteration) {
  state.SetItemsProcessed(state.iterations() * large_molecule().atom_count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes_per_iteration));
}

// read_pdb, or the sscanf reader it is held to; the fast one first checked, untimed, to read the
// file exactly as the reference does (it skips itself if not).
template <void (*reader)(const char*, Molecule&)>
void BM_read(benchmark::State& state) {
  const std::string path = input_path(large_file);
  const size_t bytes = read_whole_file(path.c_str()).size();
  if (reader != read_pdb_reference) {
    Molecule fast, reference;
    reader(path.c_str(), fast);
    read_pdb_reference(path.c_str(), reference);
    const std::string difference = molecule_difference(fast, reference);
    if (!difference.empty()) {
      state.SkipWithError(("read_pdb differs from read_pdb_reference: " + difference).c_str());
      return;
    }
  }
  int atoms = 0;
  for (auto _ : state) {
    Molecule m;
    reader(path.c_str(), m);
    atoms = m.atom_count;
    benchmark::DoNotOptimize(m.coords[0]);
  }
  state.SetItemsProcessed(state.iterations() * atoms);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// What `cat large.pdb > /dev/null` does, without starting a process: the file read in cat's
// 128 KiB blocks into its page-aligned buffer (writing them to the null device costs nothing,
// and is left out). The floor of any reader of the file.
void BM_read_cat(benchmark::State& state) {
  const std::string path = input_path(large_file);
  constexpr size_t block_size = 128 * 1024;
  constexpr std::align_val_t page{4096};
  char* const block = static_cast<char*>(::operator new(block_size, page));
  size_t bytes = 0;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    bytes = 0;
    ssize_t got;
    while ((got = ::read(fd, block, block_size)) > 0) bytes += static_cast<size_t>(got);
    ::close(fd);
    benchmark::DoNotOptimize(block);
  }
  ::operator delete(block, page);
  state.SetItemsProcessed(state.iterations() * large_molecule().atom_count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_write_pdb(benchmark::State& state) {
  const Molecule& molecule = large_molecule();
  const std::string path = fresh_scratch("pdb_io") + "/write_pdb.pdb";
  for (auto _ : state) write_pdb(path.c_str(), molecule);
  count_atoms(state, read_whole_file(path.c_str()).size());
  ::unlink(path.c_str());
}

void BM_write_fprintf(benchmark::State& state) {
  const Molecule& molecule = large_molecule();
  const std::string folder = fresh_scratch("pdb_io");
  const std::string reference = folder + "/write_pdb.pdb";
  const std::string path = folder + "/fprintf.pdb";
  // The comparison is only fair if both write the same bytes.
  write_pdb(reference.c_str(), molecule);
  fprintf_pdb(path.c_str(), molecule);
  const std::vector<char> expected = read_whole_file(reference.c_str());
  if (read_whole_file(path.c_str()) != expected) {
    state.SkipWithError("fprintf of the record formats differs from write_pdb's output");
    remove_files_in(folder);
    return;
  }
  for (auto _ : state) fprintf_pdb(path.c_str(), molecule);
  count_atoms(state, expected.size());
  remove_files_in(folder);
}

void BM_write_fwrite(benchmark::State& state) {
  const Molecule& molecule = large_molecule();
  const std::string folder = fresh_scratch("pdb_io");
  const std::string reference = folder + "/write_pdb.pdb";
  write_pdb(reference.c_str(), molecule);
  const std::vector<char> bytes = read_whole_file(reference.c_str());
  const std::string path = folder + "/fwrite.pdb";
  for (auto _ : state) {
    File file = open_or_die(path.c_str(), "w");
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  }
  count_atoms(state, bytes.size());
  remove_files_in(folder);
}

// The formatting alone, into memory: write_pdb's record writer against snprintf of the formats.
template <bool fast>
void BM_format_records(benchmark::State& state) {
  const Molecule& molecule = large_molecule();
  std::vector<char> buffer(static_cast<size_t>(molecule.atom_count) * 128 + pdb_record_room);
  size_t written = 0;
  for (auto _ : state) {
    char* out = buffer.data();
    for_each_record(molecule, [&](int, auto... fields) {
      if constexpr (fast) {
        out = put_atom_record(out, fields...);
      } else {
        out += snprintf_atom_record(out, 128, fields...);
      }
    });
    written = static_cast<size_t>(out - buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  count_atoms(state, written);
}

void read_pdb_one_thread(const char* path, Molecule& molecule) { read_pdb(path, molecule); }
void read_pdb_every_core(const char* path, Molecule& molecule) {
  read_pdb(path, molecule, static_cast<int>(std::thread::hardware_concurrency()));
}

BENCHMARK(BM_read<read_pdb_one_thread>)->Name("BM_read_pdb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read<read_pdb_every_core>)->Name("BM_read_pdb_threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read<read_pdb_reference>)->Name("BM_read_pdb_reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_cat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_pdb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_fprintf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_fwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_format_records<true>)->Name("BM_format_put_atom_record")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_format_records<false>)->Name("BM_format_snprintf")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
