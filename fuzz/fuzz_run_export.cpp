// Fuzz target: the whole -x run (the default or a fuzzed selection, 1-7 threads) on fuzzed files
// in a scratch folder, and the export it leaves there.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "docking/docking_run.hpp"
#include "fuzz_run_support.hpp"

namespace {

using ruvo::fuzz::WholeRun;

constexpr const char* target_name = "fuzz_run_export";
// As in fuzz_run_filter: the input's length bounds the poses already, this the time of a run.
constexpr int max_poses = 300;

// Option byte 0: which options; byte 1: --threads.
enum Flag : unsigned {
  flag_selection = 1,          // -f
  flag_structures_given = 2,   // -t and -l, else the files the header names
  flag_export_in_folder = 4,   // the export in sub/
};

const char* const input_files[] = {"dock.out", "rec.pdb", "lig.pdb"};
constexpr size_t selection_file = 3;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ruvo::fuzz::initialize_run_target(argc, argv, target_name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ruvo::fuzz::RunInput input = ruvo::fuzz::split_run_input(data, size);
  const unsigned flags = input.option(0);
  const std::string export_file = (flags & flag_export_in_folder) ? "sub/poses.xyz" : "poses.xyz";

  ruvo::fuzz::scratch_folder().enter();
  if (mkdir("sub", 0777) != 0) std::abort();
  WholeRun run(target_name, {"-x", export_file, "-z", "dock.out"});
  for (size_t k = 0; k < 3; ++k) run.add_input(input_files[k], input.file(k));

  ruvo::DockingRun docking;
  const bool readable = ruvo::fuzz::read_docking_input(docking);
  if (readable && docking.pose_count > max_poses) {
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }
  ruvo::fuzz::name_structures(run, (flags & flag_structures_given) != 0, readable, docking);
  if (flags & flag_selection) run.add_words({"-f", input.word(selection_file).c_str()});
  run.add_words({"--threads", std::to_string(1 + input.option(1) % 7).c_str()});
  run.run();

  for (const std::string& name : run.outputs())
    if (name != export_file) run.fail("the run wrote a file it has no name for: " + name);
  if (!run.succeeded()) {
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }
  if (!readable) run.fail("the run succeeded on a docking output that cannot be read");
  if (!ruvo::fuzz::exists(export_file)) run.fail("the export is missing");
  run.expect_whole_lines(export_file);
  // One block per pose, "XYZ <pose>" and then its coordinate lines, every block as long.
  const std::vector<std::string> lines = ruvo::fuzz::lines_of(run.contents(export_file));
  std::vector<size_t> starts;
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].compare(0, 4, "XYZ ") == 0) starts.push_back(k);
  if (!lines.empty() && (starts.empty() || starts[0] != 0)) run.fail("the export does not start with a block");
  if (static_cast<int>(starts.size()) != docking.pose_count)
    run.fail("the export holds " + std::to_string(starts.size()) + " blocks for " +
             std::to_string(docking.pose_count) + " poses");
  for (size_t b = 0; b < starts.size(); ++b) {
    if (lines[starts[b]] != "XYZ " + std::to_string(b + 1))
      run.fail("block " + std::to_string(b + 1) + " of the export starts \"" + lines[starts[b]] + "\"");
    const size_t length = (b + 1 < starts.size() ? starts[b + 1] : lines.size()) - starts[b];
    if (length != (starts.size() > 1 ? starts[1] : lines.size()) - starts[0])
      run.fail("block " + std::to_string(b + 1) + " of the export is not as long as the first");
  }
  ruvo::fuzz::scratch_folder().leave();
  return 0;
}
