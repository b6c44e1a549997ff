// Fuzz target: select_atoms with the input as the pattern, over a fixed molecule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "fuzz_molecules.hpp"
#include "fuzz_support.hpp"
#include "structure/selection.hpp"

namespace {

ruvo::Molecule* molecule;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  molecule = ruvo::fuzz::read_fixture(ruvo::fuzz::target_pdb);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The pattern is a C string: the input up to its first NUL byte.
  const std::string pattern(reinterpret_cast<const char*>(data), size);
  try {
    ruvo::Selection selection;
    ruvo::select_atoms(pattern.c_str(), selection, *molecule);
    // Ordinals are 1-based, strictly increasing and within the molecule.
    if (selection.count != static_cast<int>(selection.ordinals.size())) std::abort();
    int last = 0;
    for (int ordinal : selection.ordinals) {
      if (ordinal <= last || ordinal > molecule->atom_count) {
        std::fprintf(ruvo::fuzz::report_stream, "select_atoms: ordinal %d after %d\n", ordinal, last);
        std::abort();
      }
      last = ordinal;
    }
  } catch (const ruvo::FatalError& e) {
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
