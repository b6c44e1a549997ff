// select_atoms: one pass over the hierarchy, matching segment name, residue number and atom name.
#include "structure/selection.hpp"

#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/fatal.hpp"
#include "text/wildcard.hpp"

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

// One part of a pattern. Plain wildcards go to fnmatch; the extended forms go to a matcher
// that gives fnmatch's answers without its search, which takes time exponential in their
// number and recursion as deep as their nesting (a few dozen groups hang it, a few thousand
// nested ones overflow the stack).
class PartMatcher {
 public:
  PartMatcher(const std::string& part, const char* pattern) : part_(part) {
    if (!has_extended_form(part)) return;
    if (part.size() > max_extended_pattern_length) {
      const std::string whole(pattern);
      throw FatalError(exit_bad_command_line,
                       format_message("Selection pattern too complex: a part with extended patterns may hold at "
                                      "most %zu characters (%s%s)\n",
                                      max_extended_pattern_length, whole.substr(0, 60).c_str(),
                                      whole.size() > 60 ? "..." : ""));
    }
    extended_.emplace(part);
  }
  bool matches(const char* text) {
    if (!extended_) return fnmatch(part_.c_str(), text, FNM_EXTMATCH) == 0;
    // Structures hold few distinct names: each is matched once.
    auto found = answers_.find(text);
    if (found != answers_.end()) return found->second;
    const bool answer = extended_->matches(text);
    answers_.emplace(text, answer);
    return answer;
  }

 private:
  std::string part_;
  std::optional<WildcardMatcher> extended_;
  std::unordered_map<std::string, bool> answers_;
};

}  // namespace

void select_atoms(const char* pattern, Selection& selection, const Molecule& molecule) {
  match_atoms(pattern, selection, molecule);
  std::printf("%s => %d\n", pattern, selection.count);
}

void match_atoms(const char* pattern, Selection& selection, const Molecule& molecule) {
  std::string segment_part, residue_part, atom_part;
  split_pattern(pattern, segment_part, residue_part, atom_part);
  PartMatcher segment_matcher(segment_part, pattern), residue_matcher(residue_part, pattern),
      atom_matcher(atom_part, pattern);
  std::vector<int> scratch;
  scratch.reserve(static_cast<size_t>(molecule.atom_count));
  char number[16];
  // Matching has no side effects, so each segment and each residue is tested once, not per atom.
  for (const Segment& segment : molecule.segments) {
    if (!segment_matcher.matches(segment.name)) continue;
    for (const Residue& residue : segment.residues) {
      std::snprintf(number, sizeof number, "%d", residue.number);
      if (!residue_matcher.matches(number)) continue;
      for (const Atom& atom : residue.atoms)
        if (atom_matcher.matches(atom.name)) scratch.push_back(atom.ordinal);
    }
  }
  selection.ordinals.assign(scratch.begin(), scratch.end());
  selection.count = static_cast<int>(selection.ordinals.size());
}

CoordinateBlock gather_coordinates(const std::vector<int>& ordinals, const float* x, const float* y, const float* z) {
  const int count = static_cast<int>(ordinals.size());
  CoordinateBlock block(count);
  for (int j = 0; j < count; ++j) {
    const int index = ordinals[j] - 1;
    block[0][j] = x[index];
    block[1][j] = y[index];
    block[2][j] = z[index];
  }
  return block;
}

CoordinateBlock gather_coordinates(const std::vector<int>& ordinals, const Molecule& molecule) {
  return gather_coordinates(ordinals, molecule.coords[0], molecule.coords[1], molecule.coords[2]);
}

}  // namespace ruvo
