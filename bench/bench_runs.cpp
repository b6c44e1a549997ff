// run_ruvo, the scratch folder of a whole run and the timed loop shared by every whole-run benchmark.
#include "bench_runs.hpp"

#include <unistd.h>

#include <chrono>

#include "bench_support.hpp"
#include "cli/cli.hpp"
#include "base/fatal.hpp"

namespace ruvo::bench {

namespace {

constexpr std::uint64_t headroom = std::uint64_t(512) << 20;

}  // namespace

int run_ruvo(const std::vector<std::string>& args, std::string& message) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  // The pointers lead into copy's own strings, so copy must neither grow nor go away before the
  // run returns. The closing null is not counted in argc.
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  try {
    return ruvo::run(static_cast<int>(copy.size()), argv.data());
  } catch (const FatalError& e) {
    message = e.what();
    return e.status;
  }
}

bool enter_scratch(benchmark::State& state, const char* name, std::uint64_t bytes, std::string& folder) {
  folder = fresh_scratch(name);
  const std::uint64_t free = free_bytes(folder);
  // An estimate of 2 GB needs about 2.54 GB free, since headroom is 536,870,912 bytes.
  if (free < bytes + headroom) {
    const std::string message =
        format_message("not enough free disk space in %s: a run writes about %.2f GB, %.2f GB free", folder.c_str(),
                       bytes / 1e9, free / 1e9);
    state.SkipWithError(message.c_str());
    return false;
  }
  // The change holds for the whole process and is not undone here, so relative output names land
  // in this folder.
  if (::chdir(folder.c_str()) != 0) {
    state.SkipWithError("cannot change into the scratch folder");
    return false;
  }
  return true;
}

void clear_folder(const std::string& folder) {
  remove_files_in(folder);
  ::sync();
}

bool time_whole_runs(benchmark::State& state, const WholeRun& run) {
  QuietStdout quiet;
  bool ok = true;
  for (auto _ : state) {
    run.before();
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    const int status = run_ruvo(run.args, message);
    const auto end = std::chrono::steady_clock::now();
    // Only the span around run_ruvo is reported, which takes effect for benchmarks registered with
    // UseManualTime.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (status != exit_ok) {
      message = format_message("ruvo %s exited with status %d: %s", run.args.size() > 1 ? run.args[1].c_str() : "",
                               status, message.c_str());
      state.SkipWithError(message.c_str());
      ok = false;
      // A range-for over state has to be left explicitly after SkipWithError. The break also
      // passes over the clearing at the loop's end.
      break;
    }
    const std::string problem = run.check();
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      ok = false;
      break;
    }
    clear_folder(run.folder);
  }
  // Removes what a failed run or check left behind; after a full set of iterations the folder has
  // already been emptied.
  clear_folder(run.folder);
  return ok;
}

}  // namespace ruvo::bench
