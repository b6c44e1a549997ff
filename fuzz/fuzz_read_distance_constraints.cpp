// Fuzz target: read_distance_constraints on the input, against two fixed molecules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "filter/distance_constraints.hpp"
#include "fuzz_molecules.hpp"
#include "fuzz_support.hpp"

namespace {

// Created once in LLVMFuzzerInitialize and kept for the life of the process, so the molecules are
// not parsed again for each input.
ruvo::fuzz::ScratchFile* input;
ruvo::Molecule* target;
ruvo::Molecule* ligand;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  input = new ruvo::fuzz::ScratchFile("fuzz_read_distance_constraints");
  target = ruvo::fuzz::read_fixture(ruvo::fuzz::target_pdb);
  ligand = ruvo::fuzz::read_fixture(ruvo::fuzz::ligand_pdb);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ruvo::ConstraintList list;
    // Input the reader refuses leaves through FatalError, so the checks below apply to accepted
    // lists. The returned count, list.count and the vector's size must all agree.
    const int n = ruvo::read_distance_constraints(input->fill(data, size), list, *target, *ligand, "t", "l");
    // Every constraint names one atom of each molecule: the runs index coordinates with them.
    if (n != list.count || n != static_cast<int>(list.constraints.size())) std::abort();
    // Ordinals are one-based with the atom count included: for a molecule of 12 atoms, 1 and 12
    // pass while 0 and 13 abort.
    for (const ruvo::DistanceConstraint& c : list.constraints)
      if (c.target_ordinal < 1 || c.target_ordinal > target->atom_count || c.ligand_ordinal < 1 ||
          c.ligand_ordinal > ligand->atom_count) {
        std::fprintf(ruvo::fuzz::report_stream, "read_distance_constraints: ordinals %d and %d\n", c.target_ordinal,
                     c.ligand_ordinal);
        std::abort();
      }
  } catch (const ruvo::FatalError& e) {
    // A refusal is a normal outcome, but the error itself is still checked. Running out of memory
    // is ignored.
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
