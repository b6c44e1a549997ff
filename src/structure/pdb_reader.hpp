// read_pdb: the ATOM and HETATM records of a PDB file into a Molecule.
#pragma once

#include <cstddef>

#include "structure/molecule.hpp"

namespace ruvo {

constexpr int pdb_line_buffer = 81;  // longer lines are read as 80-character pieces

// The least bytes of a file each thread of read_pdb takes: a smaller file is read on one thread.
constexpr size_t pdb_least_part_bytes = 256 * 1024;

// Reads the ATOM and HETATM records of path into molecule, replacing all its fields: the fields,
// pieces, refusals and hierarchy of read_pdb_reference (structure/pdb_scan.hpp), bit for bit,
// at a small part of its cost. With threads > 1 a large regular file is read in parts, one per
// thread, with the same outcome.
void read_pdb(const char* path, Molecule& molecule, int threads = 1);

// read_pdb with parts of at least least_part_bytes: the tests cut small files into many parts.
void read_pdb_in_parts(const char* path, Molecule& molecule, int threads, size_t least_part_bytes);

}  // namespace ruvo
