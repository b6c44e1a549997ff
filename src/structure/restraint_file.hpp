// Restraint files of assign statements: assign (SEL1) (SEL2) d dminus dplus, each selection an
// expression of resid, segid, chain, name, resname and all joined by and, or, not and parentheses.
#pragma once

#include <string>
#include <vector>

#include "structure/molecule.hpp"

namespace ruvo {

// One node of a selection's parse tree; the tree is a list of nodes, its root the last one.
struct SelectionNode {
  enum Kind : int {
    all,
    resid,        // text: one residue number, or a pattern of its digits
    resid_range,  // low..high inclusive
    segid,
    chain,
    name,
    resname,
    both,    // left and right
    either,  // left or right
    negated  // not left
  };
  Kind kind = all;
  std::string text;  // the value as written, for the kinds that compare a text
  int low = 0, high = 0;
  int left = -1, right = -1;  // node indices
};

struct SelectionTree {
  std::vector<SelectionNode> nodes;  // children before parents; the root is nodes.back()
};

struct AssignRestraint {
  int line = 0;  // where its assign stands
  SelectionTree first, second;
  double distance = 0, minus = 0, plus = 0;
};

struct RestraintFile {
  std::string path;
  std::vector<AssignRestraint> restraints;  // in file order
};

// Reads every assign statement of the file at path; throws (status 99) naming the file and line
// of a syntax error or of a restraint with fewer than three numbers.
void read_restraint_file(const char* path, RestraintFile& file);
// The same from text already in memory, path naming it in the messages.
void parse_restraint_text(const std::string& text, const char* path, RestraintFile& file);

// The tree written out with every operator in prefix form and parentheses, as
// "(or (and (resid 15) (segid B)) (all))": what a reader of the file can check a parse against.
std::string selection_text(const SelectionTree& tree);

// The ordinals (1-based, increasing) of the atoms of molecule that the tree selects.
std::vector<int> evaluate_selection(const SelectionTree& tree, const Molecule& molecule);

// Matches text against a name pattern in which * stands for any run of characters and % for
// one, letters in either case alike.
bool restraint_name_matches(const char* pattern, const char* text);

}  // namespace ruvo
