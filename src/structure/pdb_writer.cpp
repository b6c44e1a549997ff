// write_pdb: one ATOM record per atom in file order, then END.
#include <cstdio>
#include <cstring>
#include <vector>

#include "structure/fast_format.hpp"
#include "structure/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_format.hpp"

namespace ruvo {

char* put_atom_record(char* out, int ordinal, const char* atom_name, const char* residue_name, char chain_id,
                      int residue_number, float x, float y, float z, float occupancy,
                      float temperature_factor, const char* segment_name, const char* element,
                      const char* charge) {
  // Same bytes as atom_format_long / atom_format_short, without printf's cost per line.
  std::memcpy(out, "ATOM  ", 6);
  out = put_int(out + 6, ordinal, 5);
  if (std::strlen(atom_name) > 3) {
    *out++ = ' ';
    out = put_left(out, atom_name, 4);
    *out++ = ' ';
  } else {
    *out++ = ' ';
    *out++ = ' ';
    out = put_left(out, atom_name, 4);
  }
  out = put_left(out, residue_name, 4);
  // A record that ended before the chain column leaves NUL; a NUL byte in a PDB file
  // breaks viewers, so it is written as the blank it stands for.
  *out++ = chain_id == '\0' ? ' ' : chain_id;
  out = put_int(out, residue_number, 4);
  std::memcpy(out, "    ", 4);
  out = put_fixed(out + 4, x, 8, 3);
  out = put_fixed(out, y, 8, 3);
  out = put_fixed(out, z, 8, 3);
  out = put_fixed(out, occupancy, 6, 2);
  out = put_fixed(out, temperature_factor, 6, 2);
  std::memcpy(out, "      ", 6);
  out = put_left(out + 6, segment_name, 4);
  out = put_right(out, element, 2);
  out = put_right(out, charge, 2);
  *out++ = '\n';
  return out;
}

void write_pdb(const char* path, const Molecule& molecule) {
  File file = open_or_die(path, "w");
  constexpr size_t buffer_size = 1 << 20;
  constexpr size_t room_per_record = 16 * fast_format_max_field;
  std::vector<char> buffer(buffer_size);
  char* const start = buffer.data();
  char* out = start;
  int i = 0;
  for (const Segment& segment : molecule.segments) {
    for (const Residue& residue : segment.residues) {
      for (const Atom& atom : residue.atoms) {
        if (static_cast<size_t>(out - start) > buffer_size - room_per_record) {
          std::fwrite(start, 1, out - start, file.get());
          out = start;
        }
        out = put_atom_record(out, atom.ordinal, atom.name, residue.name, atom.chain_id, residue.number,
                              molecule.coords[0][i], molecule.coords[1][i], molecule.coords[2][i],
                              atom.occupancy, atom.temperature_factor, segment.name, atom.element,
                              atom.charge);
        ++i;
      }
    }
  }
  std::memcpy(out, "END\n", 4);
  out += 4;
  std::fwrite(start, 1, out - start, file.get());
}

}  // namespace ruvo
