// Whole `ruvo` runs timed by hand inside a scratch folder, their outputs removed between runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ruvo::bench {

// ruvo::run on the arguments as the shell would hand them over; getopt may reorder its argv,
// so it is rebuilt for every call. A fatal stop comes back as its status, its message in message.
int run_ruvo(const std::vector<std::string>& args, std::string& message);

// Empties the scratch folder `name`, checks that `bytes` plus 512 MB fit on its disk and changes
// into it; otherwise skips the benchmark, says why and returns false.
bool enter_scratch(benchmark::State& state, const char* name, std::uint64_t bytes, std::string& folder);

// Removes every file of folder and flushes the removal, so that each run starts from the same disk state.
void clear_folder(const std::string& folder);

struct WholeRun {
  std::vector<std::string> args;
  std::string folder;  // the current directory, from enter_scratch
  // Untimed, before each run, once the folder is empty.
  std::function<void()> before = [] {};
  // Untimed, after each run and before the folder is emptied: a non-empty text is the reason
  // for skipping the benchmark (a wrong count, a missing file).
  std::function<std::string()> check = [] { return std::string(); };
};

// One run per iteration, standard output to /dev/null; the wall time of ruvo::run alone is the
// iteration time. Returns false, the benchmark skipped, when a run fails or a check does.
bool time_whole_runs(benchmark::State& state, const WholeRun& run);

}  // namespace ruvo::bench
