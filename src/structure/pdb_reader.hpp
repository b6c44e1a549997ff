// read_pdb: the ATOM and HETATM records of a PDB file into a Molecule.
#pragma once

#include "structure/molecule.hpp"

namespace ruvo {

constexpr int pdb_line_buffer = 81;  // longer lines are read as 80-character pieces

// Reads the ATOM and HETATM records of path into molecule, replacing all its fields.
void read_pdb(const char* path, Molecule& molecule);

}  // namespace ruvo
