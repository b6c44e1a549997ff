// Fuzz target: the whole -i run (fuzzed -1 and -2 selections or --leaflets, with or without
// --center, the -m file beside, in a folder or over the input, 1-7 threads) on a fuzzed
// structure in a scratch folder, and what it leaves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_run_support.hpp"

namespace {

using ruvo::fuzz::WholeRun;

constexpr const char* target_name = "fuzz_run_alignment";

// Option byte 0: which selections are given; byte 1: --threads; byte 2: the -m file.
// --leaflets takes the first selection's pattern (beside -1 too, which the run refuses).
enum Flag : unsigned { flag_first = 1, flag_second = 2, flag_leaflets = 4, flag_center = 8 };
// The last is no -m at all.
const char* const outputs[] = {"level.pdb", "mem.pdb", "sub/level.pdb", ""};

// Files: the structure, then the -1 and the -2 selection (each its first line).
constexpr size_t first_selection = 1, second_selection = 2;

int atom_records(const std::string& pdb) {
  int count = 0;
  for (const std::string& line : ruvo::fuzz::lines_of(pdb))
    if (line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ruvo::fuzz::initialize_run_target(argc, argv, target_name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ruvo::fuzz::RunInput input = ruvo::fuzz::split_run_input(data, size);
  const unsigned flags = input.option(0);
  const std::string output = outputs[input.option(2) % 4];

  ruvo::fuzz::scratch_folder().enter();
  if (mkdir("sub", 0777) != 0) std::abort();
  WholeRun run(target_name, {"-i", "mem.pdb"});
  run.add_input("mem.pdb", input.file(0));
  if (!output.empty()) run.add_words({"-m", output.c_str()});
  if (flags & flag_first) run.add_words({"-1", input.word(first_selection).c_str()});
  if (flags & flag_second) run.add_words({"-2", input.word(second_selection).c_str()});
  if (flags & flag_leaflets) run.add_words({"--leaflets", input.word(first_selection).c_str()});
  if (flags & flag_center) run.add_words({"--center"});
  run.add_words({"--threads", std::to_string(1 + input.option(1) % 7).c_str()});
  run.run();

  for (const std::string& name : run.outputs("mem.pdb"))
    if (name != "testpread" && name != output) run.fail("the run wrote a file it has no name for: " + name);
  if (ruvo::fuzz::exists("testpread")) run.expect_whole_pdb("testpread");
  if (!run.succeeded()) {
    // The -m file takes its name only once the run is through; over the input, the input stays.
    if (!output.empty() && output != "mem.pdb" && ruvo::fuzz::exists(output))
      run.fail("the failed run left its -m file " + output);
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }
  if (output.empty()) run.fail("the run succeeded without a -m file");
  if (!ruvo::fuzz::exists("testpread") || !ruvo::fuzz::exists(output)) run.fail("testpread or the -m file is missing");
  run.expect_whole_pdb(output);
  if (atom_records(run.contents("testpread")) != atom_records(run.contents(output)))
    run.fail("testpread and " + output + " hold different numbers of atoms");
  ruvo::fuzz::scratch_folder().leave();
  return 0;
}
