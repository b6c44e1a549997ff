// The in-memory model of a PDB structure: per-atom columns, a coordinate block and a hierarchy.
#pragma once

#include <cstddef>
#include <vector>

#include "structure/coordinate_block.hpp"

namespace ruvo {

// N fixed-width, zero-filled text entries of at most Width - 1 characters each.
template <int Width>
class TextColumn {
 public:
  void push_back(const char* text) {
    size_t at = data_.size();
    data_.resize(at + Width, '\0');
    for (int k = 0; k < Width - 1 && text[k] != '\0'; ++k) data_[at + k] = text[k];
  }
  // n entries, those added empty: a reader that knows how many records come writes them in place.
  void resize(size_t n) { data_.resize(n * Width, '\0'); }
  char* operator[](size_t i) { return data_.data() + i * Width; }
  const char* operator[](size_t i) const { return data_.data() + i * Width; }
  size_t size() const { return data_.size() / Width; }

 private:
  std::vector<char> data_;
};

struct Atom {
  int ordinal = 0;
  char name[5] = {};
  float x = 0, y = 0, z = 0;
  char serial[6] = {};
  char element[3] = {};
  char charge[3] = {};
  char chain_id = '\0';
  char alt_loc = '\0';
  char insertion_code = '\0';
  float temperature_factor = 0;
  float occupancy = 0;
};

struct Residue {
  int atom_count = 0;
  char name[5] = {};  // from the residue's last atom
  int number = 0;     // from the residue's last atom
  std::vector<Atom> atoms;
};

struct Segment {
  int atom_count = 0;
  char name[5] = {};
  int residue_count = 0;
  std::vector<Residue> residues;
};

// A structure holds its atoms three ways; after read_pdb the three agree, and nothing keeps
// them in step afterwards.
struct Molecule {
  int atom_count = 0;
  int segment_count = 0;
  // Copies of each Segment's atom_count and residue_count; nothing reads them yet.
  std::vector<int> segment_atom_counts;
  std::vector<int> segment_residue_counts;
  // The hierarchy: built once by read_pdb from the columns. The writer takes every field but
  // the coordinates from here, and select_atoms walks it; the Atom records' own x, y, z are
  // never read back.
  std::vector<Segment> segments;
  // The per-atom columns, entry ordinal - 1 in file order: written by read_pdb, read by the
  // hierarchy building and the plane fit (xs, ys, zs); the alignment writes its rotated
  // positions to xs, ys, zs and to coords alike.
  std::vector<float> xs, ys, zs;
  TextColumn<6> serials;
  TextColumn<5> segment_ids;
  TextColumn<3> elements;
  TextColumn<3> charges;
  std::vector<int> ordinals;
  TextColumn<5> atom_names;
  TextColumn<5> residue_names;
  std::vector<char> chain_ids;
  std::vector<char> alt_locs;
  std::vector<char> insertion_codes;
  std::vector<float> temperature_factors;
  std::vector<float> occupancies;
  std::vector<int> residue_numbers;
  // The coordinates that move: the pose transforms write them, the writer, the distance
  // restraints and the export read them.
  CoordinateBlock coords;
};

}  // namespace ruvo
