// read_pdb: ATOM and HETATM records into a Molecule, then the segment/residue/atom hierarchy.
#include "structure/pdb_reader.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"
#include "structure/file.hpp"

namespace ruvo {

namespace {

// Fields are found by blanks and maximum widths, not by columns; users' files rely on it
// (touching coordinates split by the widths, an element symbol standing in for a blank segment id).
constexpr const char* record_format = "%*6s%5s%*c%4s%c%3s%*c%c%4d%c %8f%8f%8f%6f%6f%4s%2s%2s";
// What is left of the record format once the serial, the name and the alternate location are known.
constexpr const char* serial_format = "%*6s%5s";
constexpr const char* after_alt_loc_format = "%3s%*c%c%4d%c %8f%8f%8f%6f%6f%4s%2s%2s";

bool is_record(const char* piece) {
  return std::strncmp(piece, "ATOM  ", 6) == 0 || std::strncmp(piece, "HETATM", 6) == 0;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct RecordFields {
  char serial[6] = {};
  char name[5] = {};
  char alt_loc = '\0';
  char residue_name[4] = {};
  char chain_id = '\0';
  int residue_number = 0;
  char insertion_code = '\0';
  float x = 0, y = 0, z = 0;
  float occupancy = 0;
  float temperature_factor = 0;
  char segment_id[5] = {};
  char element[3] = {};
  char charge[3] = {};
};

void scan_record(const char* line, RecordFields& r) {
  size_t length = std::strlen(line);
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
    std::sscanf(line + 17, after_alt_loc_format, r.residue_name, &r.chain_id, &r.residue_number,
                &r.insertion_code, &r.x, &r.y, &r.z, &r.occupancy, &r.temperature_factor,
                r.segment_id, r.element, r.charge);
    return;
  }
  std::sscanf(line, record_format, r.serial, r.name, &r.alt_loc, r.residue_name, &r.chain_id,
              &r.residue_number, &r.insertion_code, &r.x, &r.y, &r.z, &r.occupancy,
              &r.temperature_factor, r.segment_id, r.element, r.charge);
}

void append_record(Molecule& m, const RecordFields& r) {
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
      std::strncpy(residue.name, m.residue_names[residue_end - 1], 3);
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

void read_pdb(const char* path, Molecule& molecule) {
  File file = open_or_die(path, "r");
  Molecule m;
  char buffer[pdb_line_buffer] = {};
  // Every piece fgets returns is looked at, the one that ran into the end of the file
  // included, so a last line without a newline is read like any other.
  while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
    if (!is_record(buffer)) continue;
    RecordFields fields;
    scan_record(buffer, fields);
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
