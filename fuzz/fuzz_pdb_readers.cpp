// Fuzz target: read_pdb against read_pdb_reference on the same bytes, as they come and laid over standard records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "fuzz_support.hpp"
#include "same_molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_scan.hpp"

namespace {

ruvo::fuzz::ScratchFile* input;

// Records of the shapes the fast scan takes by columns, and of shapes it leaves to the
// step-by-step scan, each 80 columns and a newline.
const char* const standard_records[] = {
    "ATOM      1  N   GLY A   1      47.378   2.821  -0.456  1.00 82.17      PROA N  \n",
    "ATOM     12 HD21 ASN B1234A    -26.266-125.413-999.999  0.50100.00           H  \n",
    "HETATM12345  OG1ASER H  52      10.250  -3.375  22.625  0.40 15.80           O1-\n",
    "ATOM   7011  OH2 TIP3    1      11.900  10.210  69.250  1.00  0.00      TIP3 O  \n",
    "HETATM 1171  N   DUM  1171     -50.000  -6.000 -13.4233                         \n",
    "ATOM  18396  N   GLN H   1     -28.292   9.602  -1.827  2     1 1.63         -0.15\n",
    "ATOM      9  FE  HEM A -12       1.000   2.000   3.000  1.00 20.00      HEMEFE2+\r\n",
    "ATOM      2  CA BALA A   7       0.000  -0.000   0.001  1.00  9.99              \n",
};
constexpr size_t record_count = sizeof standard_records / sizeof standard_records[0];

// Each line of the input picks a standard record (its first byte) and a column (its second),
// and its other bytes overwrite the record from that column on, running past its end when
// they are many. Most of what comes out is a record that is standard but for a few columns.
std::string laid_over_records(const uint8_t* data, size_t size) {
  std::string text;
  size_t begin = 0;
  for (int lines = 0; begin < size && lines < 256; ++lines) {
    size_t end = begin;
    while (end < size && data[end] != '\n') ++end;
    if (end - begin >= 2) {
      std::string record = standard_records[data[begin] % record_count];
      size_t column = data[begin + 1] % (record.size() + 1);
      for (size_t k = begin + 2; k < end; ++k, ++column) {
        if (column < record.size())
          record[column] = static_cast<char>(data[k]);
        else
          record.push_back(static_cast<char>(data[k]));
      }
      text += record;
    } else {
      text += standard_records[end > begin ? data[begin] % record_count : 0];
    }
    begin = end + 1;
  }
  return text;
}

// read_pdb on one thread, then in parts of any size on `threads`, against the reference.
void compare_readers(const char* form, const void* data, size_t size, int threads) {
  const char* path = input->fill(data, size);
  const ruvo::ReadOutcome reference = ruvo::read_outcome(ruvo::read_pdb_reference, path);
  for (int t : {1, threads}) {
    const ruvo::ReadOutcome fast = ruvo::read_outcome(
        [t](const char* p, ruvo::Molecule& m) { ruvo::read_pdb_in_parts(p, m, t, 1); }, path);
    const std::string difference = ruvo::outcome_difference(fast, reference);
    if (!difference.empty()) {
      std::fprintf(ruvo::fuzz::report_stream, "read_pdb on %d threads and read_pdb_reference differ on the input %s: %s\n",
                   t, form, difference.c_str());
      std::abort();
    }
    if (fast.stopped) ruvo::fuzz::check_fatal(ruvo::FatalError(fast.status, fast.message, fast.stream));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ruvo::fuzz::silence_stdout();
  input = new ruvo::fuzz::ScratchFile("fuzz_pdb_readers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // The cuts of the parts move with the input's size; their number with its last byte.
    const int threads = size > 0 ? 2 + data[size - 1] % 7 : 2;
    compare_readers("as it comes", data, size, threads);
    const std::string records = laid_over_records(data, size);
    compare_readers("laid over standard records", records.data(), records.size(), threads);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
