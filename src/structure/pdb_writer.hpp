// write_pdb: a Molecule as ATOM records and END, and the record formats it writes.
#pragma once

#include "structure/molecule.hpp"

namespace ruvo {

// 1-6 ATOM, 7-11 ordinal, 12 blank, 13-16 a 4-character name (else 14-17 a shorter one),
// 18-21 residue name, 22 chain, 23-26 residue number, 27-30 blank, 31-54 x y z,
// 55-60 occupancy, 61-66 temperature factor, 67-72 blank, 73-76 segment, 77-78 element,
// 79-80 charge. Widths are minimum widths: a value that needs more widens the line.
constexpr const char* atom_format_long =
    "ATOM  %5d %-4s %-4s%c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f      %-4s%2s%2s\n";
constexpr const char* atom_format_short =
    "ATOM  %5d  %-4s%-4s%c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f      %-4s%2s%2s\n";

// Room for one record: the widest float fields ("%8.3f" of 3.4e38 is 44 characters) with
// texts of the lengths the model holds fit many times over.
constexpr int pdb_record_room = 1024;

// Writes one record at out (room for pdb_record_room bytes) and returns its end; byte for byte
// the snprintf of the format above that the name length selects, except that a NUL chain
// character becomes a blank.
char* put_atom_record(char* out, int ordinal, const char* atom_name, const char* residue_name, char chain_id,
                      int residue_number, float x, float y, float z, float occupancy,
                      float temperature_factor, const char* segment_name, const char* element,
                      const char* charge);

// Writes molecule (coordinates from its coords block) as ATOM records and END.
void write_pdb(const char* path, const Molecule& molecule);

}  // namespace ruvo
