// Where the benchmarks find their inputs and scratch space, and the file helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo::bench {

// Set by main from the first argument left after the benchmark flags, else from
// RUVO_BENCH_INPUTS; the scratch folder from the second argument, else RUVO_BENCH_SCRATCH,
// else a "scratch" folder beside the inputs.
const std::string& input_folder();
const std::string& scratch_folder();
std::string input_path(const char* name);

// Creates (if needed) and empties a folder of its own under the scratch folder.
std::string fresh_scratch(const char* name);

std::vector<char> read_whole_file(const char* path);
// Files directly in folder, by name, in directory order.
std::vector<std::string> files_in(const std::string& folder);
void remove_files_in(const std::string& folder);
// Bytes free to an ordinary user on the file system that holds path, as df reports them.
std::uint64_t free_bytes(const std::string& path);

// The benchmark main: flags first, then the folders, then every registered benchmark.
int main(int argc, char** argv);

}  // namespace ruvo::bench
