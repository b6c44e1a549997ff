// Fuzz target: read_structure_list on the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "filter/structure_list.hpp"
#include "fuzz_support.hpp"

namespace {

ruvo::fuzz::ScratchFile* input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  input = new ruvo::fuzz::ScratchFile("fuzz_read_structure_list");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ruvo::StructureList list;
    ruvo::read_structure_list(input->fill(data, size), list);
    if (list.count != static_cast<int>(list.names.size())) std::abort();
    // A name is one word of a line piece: no blank, and shorter than the line buffer.
    for (const std::string& name : list.names)
      if (name.size() >= static_cast<size_t>(ruvo::structure_list_line_buffer) ||
          name.find_first_of(" \t\n\v\f\r") != std::string::npos) {
        std::fprintf(ruvo::fuzz::report_stream, "read_structure_list: name \"%s\"\n", name.c_str());
        std::abort();
      }
  } catch (const ruvo::FatalError& e) {
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
