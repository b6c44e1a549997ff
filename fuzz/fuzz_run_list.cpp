// Fuzz target: the whole -p run (a list of up to six fuzzed structures against a fuzzed target and
// restraints, 1-7 threads) in a scratch folder, and the logs it leaves there.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "filter/structure_list.hpp"
#include "fuzz_run_support.hpp"

namespace {

using ruvo::fuzz::WholeRun;

constexpr const char* target_name = "fuzz_run_list";
// Entries read one structure each; more would only repeat them.
constexpr int max_entries = 128;

// Option byte 0: --threads. Files: the list, the target, the restraints, then m1.pdb to m6.pdb.
const char* const input_files[] = {"list", "rec.pdb", "dist.txt", "m1.pdb", "m2.pdb", "m3.pdb",
                                   "m4.pdb", "m5.pdb", "m6.pdb"};

// The first words of a log's lines, which name the structures.
std::vector<std::string> logged_names(const WholeRun& run, const std::string& log) {
  std::vector<std::string> names;
  run.expect_whole_lines(log);
  for (const std::string& line : ruvo::fuzz::lines_of(run.contents(log))) {
    const size_t start = line.find_first_not_of(" \t\n\v\f\r");
    const size_t end = line.find_first_of(" \t\n\v\f\r", start);
    names.push_back(start == std::string::npos ? "" : line.substr(start, end - start));
  }
  return names;
}

// Whether `part` is `whole` with some entries left out, the order kept.
bool in_order_within(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& name : whole)
    if (at < part.size() && part[at] == name) ++at;
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ruvo::fuzz::initialize_run_target(argc, argv, target_name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ruvo::fuzz::RunInput input = ruvo::fuzz::split_run_input(data, size);

  ruvo::fuzz::scratch_folder().enter();
  WholeRun run(target_name, {"-p", "list", "-t", "rec.pdb", "-d", "dist.txt"});
  for (size_t k = 0; k < 9; ++k) run.add_input(input_files[k], input.file(k));
  run.add_words({"--threads", std::to_string(1 + input.option(0) % 7).c_str()});

  // The structures the run will read, which must be files of the scratch folder.
  ruvo::StructureList list;
  try {
    ruvo::read_structure_list("list", list);
  } catch (const ruvo::FatalError&) {
    // The run stops on it too.
  } catch (const std::bad_alloc&) {
  }
  bool outside = false;
  for (const std::string& name : list.names) outside = outside || name.find('/') != std::string::npos;
  if (outside || list.count > max_entries) {
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }
  run.run();

  for (const std::string& name : run.outputs())
    if (name != "accepted.log" && name != "rejected.log") run.fail("the run wrote a file it has no name for: " + name);
  if (!run.succeeded()) {
    for (const char* log : {"accepted.log", "rejected.log"})
      if (ruvo::fuzz::exists(log)) run.expect_whole_lines(log);
    ruvo::fuzz::scratch_folder().leave();
    return 0;
  }
  if (!ruvo::fuzz::exists("accepted.log") || !ruvo::fuzz::exists("rejected.log")) run.fail("a log is missing");
  // Every listed structure in one log or the other, each log in list order.
  const std::vector<std::string> accepted = logged_names(run, "accepted.log");
  const std::vector<std::string> rejected = logged_names(run, "rejected.log");
  if (static_cast<int>(accepted.size() + rejected.size()) != list.count || !in_order_within(accepted, list.names) ||
      !in_order_within(rejected, list.names))
    run.fail("the logs do not hold the " + std::to_string(list.count) + " listed structures once each, in order");
  ruvo::fuzz::scratch_folder().leave();
  return 0;
}
