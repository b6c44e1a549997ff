// select_atoms: one pass over the hierarchy, matching segment name, residue number and atom name.
#include "structure/selection.hpp"

#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ruvo {

namespace {

// Leading blanks, "/", the segment part up to the next "/", "/", the residue part, "/", and
// the atom part as the next word (which may hold "/"). Where the pattern breaks off, the parts
// not reached stay empty, and an empty part matches only an empty text.
void split_pattern(const char* pattern, std::string& segment, std::string& residue, std::string& atom) {
  char* parts[3] = {nullptr, nullptr, nullptr};
  std::sscanf(pattern, " /%m[^/]/%m[^/]/%ms", &parts[0], &parts[1], &parts[2]);
  std::string* out[3] = {&segment, &residue, &atom};
  for (int k = 0; k < 3; ++k) {
    out[k]->assign(parts[k] != nullptr ? parts[k] : "");
    std::free(parts[k]);
  }
}

bool matches(const std::string& part, const char* text) { return fnmatch(part.c_str(), text, FNM_EXTMATCH) == 0; }

}  // namespace

void select_atoms(const char* pattern, Selection& selection, const Molecule& molecule) {
  std::string segment_part, residue_part, atom_part;
  split_pattern(pattern, segment_part, residue_part, atom_part);
  std::vector<int> scratch;
  scratch.reserve(static_cast<size_t>(molecule.atom_count));
  char number[16];
  // Matching has no side effects, so each segment and each residue is tested once, not per atom.
  for (const Segment& segment : molecule.segments) {
    if (!matches(segment_part, segment.name)) continue;
    for (const Residue& residue : segment.residues) {
      std::snprintf(number, sizeof number, "%d", residue.number);
      if (!matches(residue_part, number)) continue;
      for (const Atom& atom : residue.atoms)
        if (matches(atom_part, atom.name)) scratch.push_back(atom.ordinal);
    }
  }
  selection.ordinals.assign(scratch.begin(), scratch.end());
  selection.count = static_cast<int>(selection.ordinals.size());
  std::printf("%s => %d\n", pattern, selection.count);
}

}  // namespace ruvo
