// read_pdb: ATOM and HETATM records into a Molecule, then the segment/residue/atom hierarchy.
#include "structure/pdb_reader.hpp"

#include "structure/pdb_scan.hpp"

namespace ruvo {

void read_pdb(const char* path, Molecule& molecule) { read_pdb_reference(path, molecule); }

}  // namespace ruvo
