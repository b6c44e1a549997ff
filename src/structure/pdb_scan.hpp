// The sscanf scan of an ATOM/HETATM record, and read_pdb_reference, the fgets reader built on it alone.
#pragma once

#include <cstddef>

#include "structure/molecule.hpp"

namespace ruvo {

// One record's fields as the scan leaves them: what a record does not supply stays empty, 0 or NUL.
struct PdbRecordFields {
  char serial[6] = {};
  char name[5] = {};
  char alt_loc = '\0';
  char residue_name[5] = {};
  char chain_id = '\0';
  int residue_number = 0;
  char insertion_code = '\0';
  float x = 0, y = 0, z = 0;
  float occupancy = 0;
  float temperature_factor = 0;
  char segment_id[5] = {};
  char element[3] = {};
  char charge[3] = {};
};

// A piece (a line, or a part of a long one) is a record when it begins with "ATOM  " or "HETATM".
bool is_pdb_record(const char* piece);

// Every field of the record in the NUL-terminated piece `line`, by the sscanf formats and the
// columns. This scan is what a record means; read_pdb's own scan hands it what it is not sure of.
void scan_pdb_record(const char* line, PdbRecordFields& fields);

// The occupancy from between column z_end + 1 (0-based z_end: where z ended) and column 60,
// then the temperature factor from where the occupancy ended; `length` is strlen(line).
void scan_pdb_occupancy(const char* line, size_t length, size_t z_end, PdbRecordFields& fields);

// The reader read_pdb is held to, by the tests, the fuzz target and the benchmarks: fgets
// pieces, scan_pdb_record for each record, columns grown a record at a time, then the hierarchy.
void read_pdb_reference(const char* path, Molecule& molecule);

}  // namespace ruvo
