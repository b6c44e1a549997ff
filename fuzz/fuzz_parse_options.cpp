// Fuzz target: parse_options on the input's lines as the command-line words after the program name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "base/run_options.hpp"
#include "fuzz_support.hpp"

namespace {

// Every text field must still point at a whole C string: the runs read them after parsing.
void check_texts(const ruvo::RunOptions& o) {
  const char* texts[] = {o.target_name,  o.ligand_name,      o.output_basename, o.input_file,
                         o.distance_file, o.export_selection, o.export_file,     o.align_input,
                         o.align_output,  o.selection1,       o.selection2};
  volatile size_t sink = 0;
  for (const char* text : texts) {
    if (text == nullptr) std::abort();
    sink = sink + std::strlen(text);
  }
  if (o.mode < ruvo::mode_none || o.mode > ruvo::mode_membrane_alignment) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  // getopt complains through the C stream stderr. Pointing that stream (not file descriptor 2)
  // at /dev/null keeps the fuzzer's and the sanitizers' reports, which write to the descriptor
  // or to a stream opened on it beforehand.
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) std::abort();
  stderr = null;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One word per line; a word ends at its first NUL byte, as an argument would.
  std::vector<std::string> words{"ruvo"};
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (size_t k = 0; k <= size; ++k)
    if (k == size || text[k] == '\n') {
      if (k < size || k > start) words.emplace_back(text + start, k - start);
      start = k + 1;
    }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  try {
    ruvo::RunOptions options;
    ruvo::parse_options(static_cast<int>(words.size()), argv.data(), options);
    check_texts(options);
  } catch (const ruvo::FatalError& e) {
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
