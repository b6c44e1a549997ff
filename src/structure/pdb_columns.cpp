// The segments and residues of a molecule read by read_pdb, laid out over its atom columns.
#include "structure/pdb_columns.hpp"

namespace ruvo::pdb {

namespace {

// The columns' entries are zero-filled past their text, so comparing or copying fixed widths
// gives what strncmp and strncpy give.
bool same_segment(const Molecule& m, int i, int j) { return std::memcmp(m.segment_ids[i], m.segment_ids[j], 4) == 0; }

}  // namespace

// Finds the boundaries in one pass over neighbouring atoms, then sizes each segment's residue
// vector and records pointers into it for fill_residues. Needs at least one atom, since a segment
// and a residue are opened at atom 0 before the loop.
void lay_out_hierarchy(Molecule& m, HierarchyLayout& layout) {
  const int n = m.atom_count;
  const int* const numbers = m.residue_numbers.data();
  std::vector<int> segment_starts{0};
  layout.residue_starts.assign(1, 0);
  for (int i = 1; i < n; ++i) {
    const bool new_segment = !same_segment(m, i - 1, i);
    if (new_segment) segment_starts.push_back(i);
    // A new segment starts a residue even where the number repeats; insertion codes and names are
    // not compared. Numbers 1, 1, 2, 2 with a new segment at atom 3 give starts 0, 2, 3.
    if (new_segment || numbers[i] != numbers[i - 1]) layout.residue_starts.push_back(i);
  }
  // The closing atom count lets entry i + 1 serve as the end of run i, the last one included.
  segment_starts.push_back(n);
  layout.residue_starts.push_back(n);
  m.segment_count = static_cast<int>(segment_starts.size()) - 1;
  // All segments exist before any residue pointer is taken; growing this vector or a segment's
  // residues later could leave layout.residues dangling.
  m.segments.assign(m.segment_count, Segment{});
  m.segment_atom_counts.assign(m.segment_count, 0);
  m.segment_residue_counts.assign(m.segment_count, 0);
  layout.residues.clear();
  layout.residues.reserve(layout.residue_starts.size() - 1);
  size_t r = 0;
  for (int c = 0; c < m.segment_count; ++c) {
    Segment& segment = m.segments[c];
    const int first = segment_starts[c], end = segment_starts[c + 1];
    std::memcpy(segment.name, m.segment_ids[first], 4);
    segment.atom_count = end - first;
    // Counts the residue starts before this segment's end, stopping short of the closing entry; r
    // is the segment's first residue, counted over the whole molecule.
    size_t residues = 0;
    while (r + residues + 1 < layout.residue_starts.size() && layout.residue_starts[r + residues] < end) ++residues;
    segment.residues.resize(residues);
    for (Residue& residue : segment.residues) layout.residues.push_back(&residue);
    r += residues;
    segment.residue_count = static_cast<int>(residues);
    m.segment_atom_counts[c] = segment.atom_count;
    m.segment_residue_counts[c] = segment.residue_count;
  }
}

// Calls on disjoint ranges write to different residues and only read the columns and layout, so
// they do not depend on each other.
void fill_residues(const Molecule& m, const HierarchyLayout& layout, size_t first, size_t end) {
  for (size_t j = first; j < end; ++j) {
    Residue& residue = *layout.residues[j];
    const int r = layout.residue_starts[j], residue_end = layout.residue_starts[j + 1];
    residue.atom_count = residue_end - r;
    std::memcpy(residue.name, m.residue_names[residue_end - 1], 4);
    residue.number = m.residue_numbers[residue_end - 1];
    residue.atoms.resize(residue.atom_count);
    Atom* atom = residue.atoms.data();
    for (int k = r; k < residue_end; ++k, ++atom) {
      atom->ordinal = k + 1;
      std::memcpy(atom->name, m.atom_names[k], 4);
      atom->x = m.xs[k];
      atom->y = m.ys[k];
      atom->z = m.zs[k];
      std::memcpy(atom->serial, m.serials[k], 5);
      std::memcpy(atom->element, m.elements[k], 2);
      std::memcpy(atom->charge, m.charges[k], 2);
      atom->chain_id = m.chain_ids[k];
      atom->alt_loc = m.alt_locs[k];
      atom->insertion_code = m.insertion_codes[k];
      atom->temperature_factor = m.temperature_factors[k];
      atom->occupancy = m.occupancies[k];
    }
  }
}

}  // namespace ruvo::pdb
