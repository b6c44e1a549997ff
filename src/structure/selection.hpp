// Atom selections: /segment/residue/atom patterns, each part a shell wildcard with extended forms.
#pragma once

#include <string>
#include <vector>

#include "structure/molecule.hpp"

namespace ruvo {

struct Selection {
  int count = 0;
  std::vector<int> ordinals;  // 1-based, strictly increasing, in file order
  std::string text;           // the pattern a caller keeps beside its selection
};

// Fills selection with the atoms of molecule that the pattern matches and prints
// "pattern => count" on standard output.
void select_atoms(const char* pattern, Selection& selection, const Molecule& molecule);

// The coords of the selected atoms, point j for entry j of the selection's ordinals.
CoordinateBlock selected_coordinates(const Selection& selection, const Molecule& molecule);

}  // namespace ruvo
