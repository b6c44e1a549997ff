// read_pdb_reference and its record scan: fgets pieces, the sscanf formats, the columns, the hierarchy.
#include "structure/pdb_scan.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "structure/pdb_reader.hpp"

namespace ruvo {

namespace {

// Up to z, fields are found by blanks and maximum widths, not by columns; users' files rely
// on it (touching coordinates are split by the widths). The character after a 3-character
// residue name is kept: when it is not a blank it is the name's fourth character.
constexpr const char* record_format = "%*6s%5s%*c%4s%c%3s%c%c%4d%c %8f%8f%8f%n";
// What is left of the record format once the serial, the name and the alternate location are known.
constexpr const char* serial_format = "%*6s%5s";
constexpr const char* after_alt_loc_format = "%3s%c%c%4d%c %8f%8f%8f%n";
constexpr const char* occupancy_format = "%6f%n";
constexpr const char* temperature_factor_format = "%6f";

// Columns (1-based) where the fields after the coordinates end or stand.
constexpr int occupancy_last_column = 60;
constexpr int segment_column = 73, element_column = 77, charge_column = 79;

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text of `width` columns from `column` (1-based), blanks trimmed from both ends; what the
// line does not reach is empty.
void take_columns(const char* line, size_t length, int column, int width, char* out) {
  size_t first = static_cast<size_t>(column - 1), last = first + static_cast<size_t>(width);
  if (last > length) last = length;
  while (first < last && is_blank(line[first])) ++first;
  while (last > first && is_blank(line[last - 1])) --last;
  size_t k = 0;
  // k < width always holds (last - first <= width); said here so the compiler sees out is not overrun.
  for (; first < last && k < static_cast<size_t>(width); ++first) out[k++] = line[first];
  out[k] = '\0';
}

}  // namespace

// The occupancy is read from between the end of z and column 60 only, so that a temperature
// factor of 100 or more that fills its columns keeps its first digit; the temperature factor
// is then read from where the occupancy ended.
void scan_pdb_occupancy(const char* line, size_t length, size_t z_end, PdbRecordFields& r) {
  const size_t end = length < size_t(occupancy_last_column) ? length : size_t(occupancy_last_column);
  if (z_end >= end) return;
  char field[occupancy_last_column + 1];
  std::memcpy(field, line + z_end, end - z_end);
  field[end - z_end] = '\0';
  int used = -1;
  if (std::sscanf(field, occupancy_format, &r.occupancy, &used) != 1 || used < 0) {
    r.occupancy = 0;
    return;
  }
  std::sscanf(line + z_end + used, temperature_factor_format, &r.temperature_factor);
}

bool is_pdb_record(const char* piece) {
  return std::strncmp(piece, "ATOM  ", 6) == 0 || std::strncmp(piece, "HETATM", 6) == 0;
}

void scan_pdb_record(const char* line, PdbRecordFields& r) {
  const size_t length = std::strlen(line);
  char after_residue_name = '\0';
  int z_end = -1;
  // A name of up to 3 characters in columns 14-16 followed by an alternate-location
  // indicator in column 17: take the columns as they stand, or the indicator would be
  // glued to the name and every later field read one character late.
  if (length > 16 && is_blank(line[12]) && !is_blank(line[16])) {
    std::sscanf(line, serial_format, r.serial);
    int first = 13, last = 15;
    while (first <= last && is_blank(line[first])) ++first;
    while (last >= first && is_blank(line[last])) --last;
    for (int k = first; k <= last; ++k) r.name[k - first] = line[k];
    r.alt_loc = line[16];
    int n = -1;
    std::sscanf(line + 17, after_alt_loc_format, r.residue_name, &after_residue_name, &r.chain_id,
                &r.residue_number, &r.insertion_code, &r.x, &r.y, &r.z, &n);
    if (n >= 0) z_end = 17 + n;
  } else {
    std::sscanf(line, record_format, r.serial, r.name, &r.alt_loc, r.residue_name, &after_residue_name,
                &r.chain_id, &r.residue_number, &r.insertion_code, &r.x, &r.y, &r.z, &z_end);
  }
  // Four-character residue names (POPC, TIP3) run on into column 21.
  if (std::strlen(r.residue_name) == 3 && after_residue_name != '\0' && !is_blank(after_residue_name))
    r.residue_name[3] = after_residue_name;
  if (z_end >= 0) scan_pdb_occupancy(line, length, static_cast<size_t>(z_end), r);
  take_columns(line, length, segment_column, 4, r.segment_id);
  take_columns(line, length, element_column, 2, r.element);
  take_columns(line, length, charge_column, 2, r.charge);
  // Files without segment ids name their chains in column 22 only: the chain is the segment.
  if (r.segment_id[0] == '\0' && r.chain_id != '\0' && !is_blank(r.chain_id)) r.segment_id[0] = r.chain_id;
}

namespace {

void append_record(Molecule& m, const PdbRecordFields& r) {
  m.xs.push_back(r.x);
  m.ys.push_back(r.y);
  m.zs.push_back(r.z);
  m.serials.push_back(r.serial);
  m.segment_ids.push_back(r.segment_id);
  m.elements.push_back(r.element);
  m.charges.push_back(r.charge);
  m.ordinals.push_back(static_cast<int>(m.ordinals.size()) + 1);
  m.atom_names.push_back(r.name);
  m.residue_names.push_back(r.residue_name);
  m.chain_ids.push_back(r.chain_id);
  m.alt_locs.push_back(r.alt_loc);
  m.insertion_codes.push_back(r.insertion_code);
  m.temperature_factors.push_back(r.temperature_factor);
  m.occupancies.push_back(r.occupancy);
  m.residue_numbers.push_back(r.residue_number);
}

bool same_segment(const Molecule& m, int i, int j) {
  return std::strncmp(m.segment_ids[i], m.segment_ids[j], 4) == 0;
}

void build_hierarchy(Molecule& m) {
  const int n = m.atom_count;
  m.segment_count = 1;
  for (int i = 0; i + 1 < n; ++i)
    if (!same_segment(m, i, i + 1)) ++m.segment_count;
  m.segments.assign(m.segment_count, Segment{});
  m.segment_atom_counts.assign(m.segment_count, 0);
  m.segment_residue_counts.assign(m.segment_count, 0);

  // Segments are maximal runs of equal segment ids; residues maximal runs of equal
  // residue numbers inside a segment. Name and number come from the residue's last atom.
  int first_of_segment = 0;
  for (int c = 0; c < m.segment_count; ++c) {
    Segment& segment = m.segments[c];
    int end = first_of_segment + 1;
    while (end < n && same_segment(m, end - 1, end)) ++end;
    std::strncpy(segment.name, m.segment_ids[first_of_segment], 4);
    segment.atom_count = end - first_of_segment;
    int r = first_of_segment;
    while (r < end) {
      int residue_end = r + 1;
      while (residue_end < end && m.residue_numbers[residue_end] == m.residue_numbers[residue_end - 1])
        ++residue_end;
      Residue residue;
      residue.atom_count = residue_end - r;
      std::strncpy(residue.name, m.residue_names[residue_end - 1], 4);
      residue.number = m.residue_numbers[residue_end - 1];
      residue.atoms.resize(residue.atom_count);
      for (int k = r; k < residue_end; ++k) {
        Atom& atom = residue.atoms[k - r];
        atom.ordinal = m.ordinals[k];
        std::strncpy(atom.name, m.atom_names[k], 4);
        atom.x = m.xs[k];
        atom.y = m.ys[k];
        atom.z = m.zs[k];
        std::strncpy(atom.serial, m.serials[k], 5);
        std::strncpy(atom.element, m.elements[k], 2);
        std::strncpy(atom.charge, m.charges[k], 2);
        atom.chain_id = m.chain_ids[k];
        atom.alt_loc = m.alt_locs[k];
        atom.insertion_code = m.insertion_codes[k];
        atom.temperature_factor = m.temperature_factors[k];
        atom.occupancy = m.occupancies[k];
      }
      segment.residues.push_back(std::move(residue));
      r = residue_end;
    }
    segment.residue_count = static_cast<int>(segment.residues.size());
    m.segment_atom_counts[c] = segment.atom_count;
    m.segment_residue_counts[c] = segment.residue_count;
    first_of_segment = end;
  }
}

}  // namespace

void read_pdb_reference(const char* path, Molecule& molecule) {
  File file = open_or_die(path, "r");
  Molecule m;
  char buffer[pdb_line_buffer] = {};
  // Every piece fgets returns is looked at, the one that ran into the end of the file
  // included, so a last line without a newline is read like any other.
  while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
    if (!is_pdb_record(buffer)) continue;
    PdbRecordFields fields;
    scan_pdb_record(buffer, fields);
    int ordinal = static_cast<int>(m.ordinals.size()) + 1;
    if (std::strncmp(fields.serial, "*****", 5) == 0 && std::atoi(fields.serial) != ordinal)
      throw FatalError(exit_bad_input, format_message("Error in atom numbering (#%d - %d (%s))\n", ordinal,
                                                      std::atoi(fields.serial), fields.serial));
    append_record(m, fields);
  }
  m.atom_count = static_cast<int>(m.ordinals.size());
  if (m.atom_count == 0)
    throw FatalError(exit_bad_input, format_message("No ATOM or HETATM record in %s\n", path));
  m.coords = CoordinateBlock(m.atom_count);
  for (int i = 0; i < m.atom_count; ++i) {
    m.coords[0][i] = m.xs[i];
    m.coords[1][i] = m.ys[i];
    m.coords[2][i] = m.zs[i];
  }
  build_hierarchy(m);
  molecule = std::move(m);
}

}  // namespace ruvo
