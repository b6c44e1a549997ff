// read_pdb's per-atom columns, grown and written in place, and the segment and residue
// hierarchy laid out over them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fatal.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_scan.hpp"

namespace ruvo::pdb {

// Calls f on each per-atom column of m.
template <class F>
inline void for_each_column(Molecule& m, F f) {
  f(m.xs);
  f(m.ys);
  f(m.zs);
  f(m.serials);
  f(m.segment_ids);
  f(m.elements);
  f(m.charges);
  f(m.ordinals);
  f(m.atom_names);
  f(m.residue_names);
  f(m.chain_ids);
  f(m.alt_locs);
  f(m.insertion_codes);
  f(m.temperature_factors);
  f(m.occupancies);
  f(m.residue_numbers);
}

// Entry i of every column, from the fields of the record with ordinal i + 1.
inline void put_record(Molecule& m, size_t i, const PdbRecordFields& r) {
  m.xs[i] = r.x;
  m.ys[i] = r.y;
  m.zs[i] = r.z;
  std::memcpy(m.serials[i], r.serial, sizeof r.serial);
  std::memcpy(m.segment_ids[i], r.segment_id, sizeof r.segment_id);
  std::memcpy(m.elements[i], r.element, sizeof r.element);
  std::memcpy(m.charges[i], r.charge, sizeof r.charge);
  m.ordinals[i] = static_cast<int>(i) + 1;
  std::memcpy(m.atom_names[i], r.name, sizeof r.name);
  std::memcpy(m.residue_names[i], r.residue_name, sizeof r.residue_name);
  m.chain_ids[i] = r.chain_id;
  m.alt_locs[i] = r.alt_loc;
  m.insertion_codes[i] = r.insertion_code;
  m.temperature_factors[i] = r.temperature_factor;
  m.occupancies[i] = r.occupancy;
  m.residue_numbers[i] = r.residue_number;
}

// A serial of "*****" (a writer that ran out of columns) is taken only where it stands for the
// record's own ordinal; atoi reads it as 0, so it never does.
inline void check_serial(const PdbRecordFields& fields, int ordinal) {
  if (std::memcmp(fields.serial, "*****", 5) == 0 && std::atoi(fields.serial) != ordinal)
    throw FatalError(exit_bad_input, format_message("Error in atom numbering (#%d - %d (%s))\n", ordinal,
                                                    std::atoi(fields.serial), fields.serial));
}

// The per-atom columns, grown for many records at a time and written in place; the count of
// records a regular file holds is guessed from the bytes read so far, so that a large file's
// columns are grown about once.
class Columns {
 public:
  Columns(Molecule& m, long file_size) : m_(m), file_size_(file_size) {}

  void append(const PdbRecordFields& r, size_t bytes_read) {
    if (count_ == capacity_) grow(bytes_read);
    put_record(m_, count_++, r);
  }

  size_t count() const { return count_; }
  void finish() { resize(count_); }

 private:
  void grow(size_t bytes_read) {
    size_t wanted = capacity_ + capacity_ / 2;
    if (capacity_ == 0) {
      // At first about one record per 80-column line of a small file, 1024 of a large one.
      wanted = 1024;
      if (file_size_ > 0 && file_size_ / 80 + 16 < 1024) wanted = static_cast<size_t>(file_size_ / 80) + 16;
    } else if (file_size_ > 0 && bytes_read > 0) {
      // Then as many as the whole file holds at the rate of the records so far, and a little more.
      const double expected =
          static_cast<double>(count_) / static_cast<double>(bytes_read) * static_cast<double>(file_size_) * 1.02 + 64;
      if (expected > static_cast<double>(wanted)) wanted = static_cast<size_t>(expected);
    }
    resize(wanted);
  }

  void resize(size_t n) {
    for_each_column(m_, [n](auto& column) { column.resize(n); });
    capacity_ = n;
  }

  Molecule& m_;
  long file_size_;
  size_t count_ = 0, capacity_ = 0;
};

// Segments are maximal runs of equal segment ids; residues maximal runs of equal residue
// numbers inside a segment. The segments and their residues are laid out first, one pass over
// the columns; the residues' atoms, most of the work, can then be filled in any order.
// residue_starts holds the first atom of every residue in file order, and the atom count last.
struct HierarchyLayout {
  std::vector<Residue*> residues;
  std::vector<int> residue_starts;
};

void lay_out_hierarchy(Molecule& m, HierarchyLayout& layout);

// Residues [first, end) of the layout, in file order: their fields and atoms. Name and number
// come from the residue's last atom.
void fill_residues(const Molecule& m, const HierarchyLayout& layout, size_t first, size_t end);

}  // namespace ruvo::pdb
