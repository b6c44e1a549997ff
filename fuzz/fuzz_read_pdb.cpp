// Fuzz target: read_pdb on the input, then the writer on whatever the reader produced.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fuzz_support.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_writer.hpp"
#include "reference_pdb.hpp"

namespace {

ruvo::fuzz::ScratchFile* input;

// The abort is what makes the fuzzer report the input as a failure.
void fail(const char* what, int atom) {
  std::fprintf(ruvo::fuzz::report_stream, "read_pdb/write_pdb: %s (atom %d)\n", what, atom);
  std::abort();
}

// The hierarchy must account for every atom once, in file order, and carry the columns' values.
void check_hierarchy(const ruvo::Molecule& m) {
  // These counts are checked first because the walk below uses atom_count as its bound for
  // residue_numbers.
  if (m.atom_count <= 0 || m.coords.size() != m.atom_count || static_cast<int>(m.segments.size()) != m.segment_count)
    fail("counts disagree", m.atom_count);
  // The index runs on across segments and residues, while in_segment restarts with each segment.
  int i = 0;
  for (const ruvo::Segment& segment : m.segments) {
    int in_segment = 0;
    for (const ruvo::Residue& residue : segment.residues) {
      if (residue.atom_count <= 0 || static_cast<int>(residue.atoms.size()) != residue.atom_count)
        fail("empty or miscounted residue", i);
      for (const ruvo::Atom& atom : residue.atoms) {
        // Ordinals are one-based and i is zero-based, so the first atom has i = 0 and ordinal 1.
        // The bound is tested first, which keeps residue_numbers[i] within atom_count.
        if (i >= m.atom_count || atom.ordinal != i + 1 || residue.number != m.residue_numbers[i])
          fail("atom out of order", i);
        ++i;
        ++in_segment;
      }
    }
    if (in_segment != segment.atom_count) fail("miscounted segment", i);
  }
  // Surplus atoms already fail inside the loop; this catches a hierarchy that ends too early.
  if (i != m.atom_count) fail("atoms missing from the hierarchy", i);
}

// The fast record writer promises snprintf's bytes for every value the reader can produce.
void check_records(const ruvo::Molecule& m) {
  char fast[ruvo::pdb_record_room], slow[ruvo::pdb_record_room];
  // Both writers get the same field pack for each record, so a difference can only come from the
  // formatting.
  ruvo::for_each_record(m, [&](int i, auto... fields) {
    char* end = ruvo::put_atom_record(fast, fields...);
    const int length = ruvo::snprintf_atom_record(slow, sizeof slow, fields...);
    // The order matters: a negative length must be ruled out before the cast to size_t, and equal
    // lengths established before memcmp reads that many bytes from both buffers.
    if (length < 0 || end - fast != length || std::memcmp(fast, slow, static_cast<size_t>(length)) != 0) {
      // The explicit precision prints each record by its length, so the fast one needs no
      // terminating NUL.
      std::fprintf(ruvo::fuzz::report_stream, "fast: %.*s\nslow: %.*s\n", static_cast<int>(end - fast), fast, length,
                   slow);
      fail("record differs from snprintf", i);
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  input = new ruvo::fuzz::ScratchFile("fuzz_read_pdb");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ruvo::Molecule molecule;
    ruvo::read_pdb(input->fill(data, size), molecule);
    check_hierarchy(molecule);
    check_records(molecule);
    // Writing to /dev/null runs the whole writer without leaving a file, and only after the
    // molecule has passed both checks.
    ruvo::write_pdb("/dev/null", molecule);
  } catch (const ruvo::FatalError& e) {
    ruvo::fuzz::check_fatal(e);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
