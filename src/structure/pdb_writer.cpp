// write_pdb: one ATOM record per atom in file order, then END.
#include "structure/pdb_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "structure/file.hpp"
#include "text/fixed_columns.hpp"

namespace ruvo {

namespace {

inline int short_length(const char* text, int limit) {
  int n = 0;
  while (n <= limit && text[n] != '\0') ++n;
  return n;
}

// "%-4s" of a text of at most 4 characters.
inline void put_left4(char* out, const char* text, int length) {
  std::memcpy(out, "    ", 4);
  for (int k = 0; k < length; ++k) out[k] = text[k];
}

// A record whose every value fits its columns is 81 bytes (more for ordinals past 99999), fields at fixed
// offsets; returns nullptr for any other, which then goes to snprintf.
char* put_standard_record(char* out, int ordinal, const char* atom_name, const char* residue_name, char chain_id,
                          int residue_number, float x, float y, float z, float occupancy, float temperature_factor,
                          const char* segment_name, const char* element, const char* charge) {
  const int name_length = short_length(atom_name, 4), residue_length = short_length(residue_name, 4);
  const int segment_length = short_length(segment_name, 4);
  const int element_length = short_length(element, 2), charge_length = short_length(charge, 2);
  if (name_length > 4 || residue_length > 4 || segment_length > 4 || element_length > 2 || charge_length > 2)
    return nullptr;
  if (ordinal < 0 || residue_number < -999 || residue_number > 9999) return nullptr;
  // Ordinals beyond 99999 (large systems) widen their field and shift the rest of the line.
  const int extra = ordinal > 999999 ? (ordinal > 9999999 ? -1 : 2) : ordinal > 99999 ? 1 : 0;
  if (extra < 0) return nullptr;
  char* const r = out + extra;
  if (!put_coordinate_columns(r + 30, x) || !put_coordinate_columns(r + 38, y) || !put_coordinate_columns(r + 46, z) ||
      !put_hundredths_columns(r + 54, occupancy) || !put_hundredths_columns(r + 60, temperature_factor))
    return nullptr;
  std::memcpy(out, "ATOM  ", 6);
  if (ordinal >= 10000) {
    // The thousands (10 to 9999) take the 2 to 4 columns before the last three digits.
    const int thousands = ordinal / 1000;
    std::memcpy(out + 6, fixed_column_tables.positive[thousands] + 2 - extra, 2 + extra);
    std::memcpy(r + 8, fixed_column_tables.thousandths[ordinal % 1000], 3);
  } else {
    out[6] = ' ';
    std::memcpy(out + 7, fixed_column_tables.positive[ordinal], 4);
  }
  if (name_length > 3) {
    r[11] = ' ';
    std::memcpy(r + 12, atom_name, 4);
    r[16] = ' ';
  } else {
    r[11] = ' ';
    r[12] = ' ';
    put_left4(r + 13, atom_name, name_length);
  }
  put_left4(r + 17, residue_name, residue_length);
  // A record that ended before the chain column leaves NUL; a NUL byte in a PDB file breaks
  // viewers, so it is written as the blank it stands for.
  r[21] = chain_id == '\0' ? ' ' : chain_id;
  std::memcpy(r + 22, residue_number < 0 ? fixed_column_tables.negative[-residue_number] : fixed_column_tables.positive[residue_number], 4);
  std::memcpy(r + 26, "    ", 4);
  std::memcpy(r + 66, "      ", 6);
  put_left4(r + 72, segment_name, segment_length);
  r[76] = element_length == 2 ? element[0] : ' ';
  r[77] = element_length == 2 ? element[1] : element_length == 1 ? element[0] : ' ';
  r[78] = charge_length == 2 ? charge[0] : ' ';
  r[79] = charge_length == 2 ? charge[1] : charge_length == 1 ? charge[0] : ' ';
  r[80] = '\n';
  return r + 81;
}

}  // namespace

char* put_atom_record(char* out, int ordinal, const char* atom_name, const char* residue_name, char chain_id,
                      int residue_number, float x, float y, float z, float occupancy, float temperature_factor,
                      const char* segment_name, const char* element, const char* charge) {
  if (char* end = put_standard_record(out, ordinal, atom_name, residue_name, chain_id, residue_number, x, y, z,
                                      occupancy, temperature_factor, segment_name, element, charge))
    return end;
  // A value that widens its field, or is not a number: the format itself.
  const int length =
      std::snprintf(out, pdb_record_room, std::strlen(atom_name) > 3 ? atom_format_long : atom_format_short, ordinal,
                    atom_name, residue_name, chain_id == '\0' ? ' ' : chain_id, residue_number, double(x), double(y),
                    double(z), double(occupancy), double(temperature_factor), segment_name, element, charge);
  return out + length;
}

void write_pdb(const char* path, const Molecule& molecule) {
  File file = open_or_die(path, "w");
  // One buffer the size of a standard file, or 4 MB at most.
  const size_t buffer_size =
      std::min<size_t>(size_t(4) << 20, static_cast<size_t>(molecule.atom_count) * 82 + 2 * pdb_record_room);
  BufferedWriter writer(file.get(), buffer_size);
  int i = 0;
  for (const Segment& segment : molecule.segments) {
    for (const Residue& residue : segment.residues) {
      for (const Atom& atom : residue.atoms) {
        writer.advance_to(put_atom_record(writer.room(pdb_record_room), atom.ordinal, atom.name, residue.name,
                                          atom.chain_id, residue.number, molecule.coords[0][i],
                                          molecule.coords[1][i], molecule.coords[2][i], atom.occupancy,
                                          atom.temperature_factor, segment.name, atom.element, atom.charge));
        ++i;
      }
    }
  }
  char* out = writer.room(4);
  std::memcpy(out, "END\n", 4);
  writer.advance_to(out + 4);
  writer.flush();
}

}  // namespace ruvo
