// read_pdb: the ATOM and HETATM records of a PDB file into a Molecule.
#pragma once

#include "structure/molecule.hpp"

namespace ruvo {

constexpr int pdb_line_buffer = 81;  // longer lines are read as 80-character pieces

// Reads the ATOM and HETATM records of path into molecule, replacing all its fields: the fields,
// pieces, refusals and hierarchy of read_pdb_reference (structure/pdb_scan.hpp), bit for bit,
// at a small part of its cost.
void read_pdb(const char* path, Molecule& molecule);

}  // namespace ruvo
