// The in-memory model of a PDB structure, and its reader and writer.
#pragma once

#include <cstddef>
#include <vector>

#include "structure/coordinate_block.hpp"

namespace ruvo {

constexpr int pdb_line_buffer = 80;  // longer lines are read as 79-character pieces

// N fixed-width, zero-filled text entries of at most Width - 1 characters each.
template <int Width>
class TextColumn {
 public:
  void push_back(const char* text) {
    size_t at = data_.size();
    data_.resize(at + Width, '\0');
    for (int k = 0; k < Width - 1 && text[k] != '\0'; ++k) data_[at + k] = text[k];
  }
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
  char name[4] = {};  // from the residue's last atom
  int number = 0;     // from the residue's last atom
  std::vector<Atom> atoms;
};

struct Segment {
  int atom_count = 0;
  char name[5] = {};
  int residue_count = 0;
  std::vector<Residue> residues;
};

struct Molecule {
  int atom_count = 0;
  int segment_count = 0;
  std::vector<int> segment_atom_counts;
  std::vector<int> segment_residue_counts;
  std::vector<Segment> segments;
  std::vector<float> xs, ys, zs;
  TextColumn<6> serials;
  TextColumn<5> segment_ids;
  TextColumn<3> elements;
  TextColumn<3> charges;
  std::vector<int> ordinals;
  TextColumn<5> atom_names;
  TextColumn<4> residue_names;
  std::vector<char> chain_ids;
  std::vector<char> alt_locs;
  std::vector<char> insertion_codes;
  std::vector<float> temperature_factors;
  std::vector<float> occupancies;
  std::vector<int> residue_numbers;
  CoordinateBlock coords;
};

// Reads the ATOM and HETATM records of path into molecule, replacing all its fields.
void read_pdb(const char* path, Molecule& molecule);

// Writes molecule (coordinates from its coords block) as ATOM records and END.
void write_pdb(const char* path, const Molecule& molecule);

}  // namespace ruvo
