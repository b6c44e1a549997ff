// The real 1KXQ run of the benchmarks that use one: it sits beside the repository
// (../shared/data, RUVO_SHARED_DATA), not among the generated inputs.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.hpp"

namespace ruvo::bench {

inline std::string shared_path(const char* name) {
  return std::string(RUVO_SHARED_DATA) + "/zdock-bm4-1KXQ/" + name;
}

// False, with the benchmark skipped and the missing file named, when the run is not there.
inline bool have_1kxq(benchmark::State& state) {
  for (const char* name : {"1KXQ.zd3.0.2.fg.fixed.out", "1KXQ_r_u.pdb.ms", "1KXQ_l_u.pdb.ms"})
    if (file_size(shared_path(name)) == 0) {
      state.SkipWithError(("the 1KXQ run is not there: " + shared_path(name)).c_str());
      return false;
    }
  return true;
}

}  // namespace ruvo::bench
