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
// write_pdb passes them: the coordinates from the block, the residue name of the atom's own
// record, everything else from the hierarchy.
template <class Record>
void for_each_record(const Molecule& molecule, Record record) {
  int i = 0;
  for (const Segment& segment : molecule.segments)
    for (const Residue& residue : segment.residues)
      for (const Atom& atom : residue.atoms) {
        record(i, atom, molecule.residue_names[i], residue.number, segment.name, molecule.coords[0][i],
               molecule.coords[1][i], molecule.coords[2][i]);
        ++i;
      }
}

// Hands print(format, arguments...) one record: the format the name length selects and its
// arguments, with the serial text, a NUL alternate location, chain or insertion code as the
// blank write_pdb puts there, and columns 77-80 blank where they would not hold an element and
// a charge. The sink is the caller's, so that snprintf into memory and
// fprintf to a file format exactly the same thing.
template <class Print>
int print_atom_record(Print print, const Atom& atom, const char* residue_name, int residue_number,
                      const char* segment_name, float x, float y, float z) {
  auto blank = [](char c) { return c == '\0' ? ' ' : c; };
  char serial[12];
  serial_text(atom.ordinal, serial);
  return print(std::strlen(atom.name) > 3 ? atom_format_long : atom_format_short, serial, atom.name,
               blank(atom.alt_loc), residue_name, blank(atom.chain_id), residue_number, blank(atom.insertion_code),
               double(x), double(y), double(z), double(atom.occupancy), double(atom.temperature_factor), segment_name,
               is_pdb_element(atom.element) ? atom.element : "", is_pdb_charge(atom.charge) ? atom.charge : "");
}

// snprintf of one record into out (room bytes); returns what snprintf returns.
inline int snprintf_atom_record(char* out, size_t room, const Atom& atom, const char* residue_name,
                                int residue_number, const char* segment_name, float x, float y, float z) {
  return print_atom_record(
      [&](const char* format, auto... arguments) { return std::snprintf(out, room, format, arguments...); }, atom,
      residue_name, residue_number, segment_name, x, y, z);
}

}  // namespace ruvo
