// read_pdb: the ATOM and HETATM records of a PDB file into a Molecule.
#pragma once

#include "structure/molecule.hpp"

namespace ruvo {

constexpr int pdb_line_buffer = 80;  // longer lines are read as 79-character pieces

// Reads the ATOM and HETATM records of path into molecule, replacing all its fields.
void read_pdb(const char* path, Molecule& molecule);

}  // namespace ruvo
