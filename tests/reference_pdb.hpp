// The reference for the fast PDB record writer: each atom's record printed with its named format.
// Shared by the writer's tests, the PDB fuzz target and the PDB benchmarks, so that all three hold
// put_atom_record to the same walk, the same format choice and the same arguments.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "structure/molecule.hpp"
#include "structure/pdb_writer.hpp"

namespace ruvo {

// Calls record(i, fields...) for every atom in the order write_pdb writes them, i counting from 0
// as the coordinate block does. The fields are put_atom_record's parameters after its buffer, as
// write_pdb passes them: the coordinates from the block, everything else from the hierarchy.
template <class Record>
void for_each_record(const Molecule& molecule, Record record) {
  int i = 0;
  for (const Segment& segment : molecule.segments)
    for (const Residue& residue : segment.residues)
      for (const Atom& atom : residue.atoms) {
        record(i, atom.ordinal, atom.name, residue.name, atom.chain_id, residue.number, molecule.coords[0][i],
               molecule.coords[1][i], molecule.coords[2][i], atom.occupancy, atom.temperature_factor, segment.name,
               atom.element, atom.charge);
        ++i;
      }
}

// Hands print(format, arguments...) one record: the format the name length selects and its
// arguments, a NUL chain as the blank write_pdb puts there. The sink is the caller's, so that
// snprintf into memory and fprintf to a file format exactly the same thing.
template <class Print>
int print_atom_record(Print print, int ordinal, const char* atom_name, const char* residue_name, char chain_id,
                      int residue_number, float x, float y, float z, float occupancy, float temperature_factor,
                      const char* segment_name, const char* element, const char* charge) {
  return print(std::strlen(atom_name) > 3 ? atom_format_long : atom_format_short, ordinal, atom_name, residue_name,
               chain_id == '\0' ? ' ' : chain_id, residue_number, double(x), double(y), double(z), double(occupancy),
               double(temperature_factor), segment_name, element, charge);
}

// snprintf of one record into out (room bytes); returns what snprintf returns.
inline int snprintf_atom_record(char* out, size_t room, int ordinal, const char* atom_name, const char* residue_name,
                                char chain_id, int residue_number, float x, float y, float z, float occupancy,
                                float temperature_factor, const char* segment_name, const char* element,
                                const char* charge) {
  return print_atom_record(
      [&](const char* format, auto... arguments) { return std::snprintf(out, room, format, arguments...); }, ordinal,
      atom_name, residue_name, chain_id, residue_number, x, y, z, occupancy, temperature_factor, segment_name, element,
      charge);
}

}  // namespace ruvo
