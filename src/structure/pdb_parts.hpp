// read_pdb's threaded reader: a large regular file cut into parts, one per thread.
#pragma once

#include <cstddef>

#include "structure/molecule.hpp"

namespace ruvo::pdb {

// A large regular file in parts, one per thread: each part's records counted, then the columns
// made, then each part's records scanned into them, then the residues filled, each step on
// every thread. False when the file is not as large as it was or changed between the counting
// and the scan (it is then read again, the one-pass way).
bool read_parts(int fd, size_t size, int part_count, const char* path, Molecule& molecule);

}  // namespace ruvo::pdb
