// Atom selections: /segment/residue/atom patterns, each part a shell wildcard with extended forms.
#pragma once

#include <string>
#include <vector>

#include "structure/molecule.hpp"

namespace ruvo {

struct Selection {
  int count = 0;
  std::vector<int> ordinals;  // 1-based, strictly increasing, in file order
  std::string text;           // room for the pattern beside its selection; nothing reads it yet
};

// Fills selection with the atoms of molecule that the pattern matches and prints
// "pattern => count" on standard output.
void select_atoms(const char* pattern, Selection& selection, const Molecule& molecule);
// The same selection without the line on standard output.
void match_atoms(const char* pattern, Selection& selection, const Molecule& molecule);

// The atoms of the ordinals as a block of their own, point j for ordinals[j]: from the
// molecule's coords, or from three rows of the caller's (the per-atom columns xs, ys, zs).
CoordinateBlock gather_coordinates(const std::vector<int>& ordinals, const Molecule& molecule);
CoordinateBlock gather_coordinates(const std::vector<int>& ordinals, const float* x, const float* y, const float* z);

}  // namespace ruvo
