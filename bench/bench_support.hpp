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
std::uint64_t file_size(const std::string& path);
// Compared a megabyte at a time: the files may be larger than one wants to hold twice.
bool same_bytes(const std::string& a, const std::string& b);
std::uint64_t count_lines(const std::string& path);
// N from the "# expected: N of M accepted" line that make_inputs.py writes into its restraint files,
// or -1 without one.
int expected_accepted(const std::string& distance_file);

// While alive, standard output goes to /dev/null: the runs and select_atoms print progress
// lines that would bury the benchmark table.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

// The benchmark main: flags first, then the folders, then every registered benchmark.
int main(int argc, char** argv);

}  // namespace ruvo::bench
