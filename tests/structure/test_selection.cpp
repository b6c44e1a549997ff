// select_atoms: the wildcard forms, extended patterns, malformed patterns and the echo line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

// PROA: GLY 99 (N CA C), ALA 100 and ALA 101 (N CA CB C), ordinals 1-11;
// PROB: LYS -10 (N CA), SER 5 (CA OG), THR 150 (CA), TRP 1500 (CA), HOH 7 (one atom), 12-18.
std::string fixture() {
  // The order of this table fixes the ordinals the tests expect; inserting a row shifts all that
  // follow.
  const struct {
    const char* name;
    const char* residue;
    int number;
    const char* segment;
  } atoms[] = {{"N", "GLY", 99, "PROA"},   {"CA", "GLY", 99, "PROA"},   {"C", "GLY", 99, "PROA"},
               {"N", "ALA", 100, "PROA"},  {"CA", "ALA", 100, "PROA"},  {"CB", "ALA", 100, "PROA"},
               {"C", "ALA", 100, "PROA"},  {"N", "ALA", 101, "PROA"},   {"CA", "ALA", 101, "PROA"},
               {"CB", "ALA", 101, "PROA"}, {"C", "ALA", 101, "PROA"},   {"N", "LYS", -10, "PROB"},
               {"CA", "LYS", -10, "PROB"}, {"CA", "SER", 5, "PROB"},    {"OG", "SER", 5, "PROB"},
               {"CA", "THR", 150, "PROB"}, {"CA", "TRP", 1500, "PROB"}, {"O", "HOH", 7, "PROB"}};
  std::string text;
  int serial = 1;
  for (const auto& a : atoms) {
    char line[100];
    // The widths follow the PDB columns: residue number in 23-26, segment in 73-76. Numbers such
    // as -10 and 1500 still fit their four columns. A line has 79 characters with its newline,
    // well within the buffer.
    std::snprintf(line, sizeof line, "ATOM  %5d  %-3s %-3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00      %-4s C\n",
                  serial, a.name, a.residue, a.number, serial * 1.0, 0.0, 0.0, a.segment);
    text += line;
    ++serial;
  }
  return text;
}

Molecule selection_molecule() {
  Molecule m;
  read_pdb(write_fixture("selection.pdb", fixture()).c_str(), m);
  // Segment 1 is PROB and its residue 4 is the water, so ordinal 18 loses its name. It is cleared
  // after reading, leaving the atom in its place in the count.
  m.segments[1].residues[4].atoms[0].name[0] = '\0';  // an atom without a name
  return m;
}

// Both ends are included; first above last gives an empty list.
std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(SelectAtoms, Patterns) {
  const Molecule m = selection_molecule();
  // Residue 5 holds ordinals 14 and 15, so the list runs to 13 and goes on at 16.
  std::vector<int> all_but_5 = range(1, 13);
  for (int i : {16, 17, 18}) all_but_5.push_back(i);
  // Residue -10 holds ordinals 12 and 13; its minus sign is no digit, so +([0-9]) rejects it.
  std::vector<int> non_negative = range(1, 11);
  for (int i : range(14, 18)) non_negative.push_back(i);
  std::vector<int> hundreds = range(4, 11);
  hundreds.push_back(16);
  // The first alternative can't match; PROA must be found after 300 useless characters. At 308
  // characters the part stays below the limit of 1024 for extended patterns.
  const std::string long_segment = "@(" + std::string(300, 'X') + "|PROA)";
  const struct {
    std::string pattern;
    std::vector<int> ordinals;
  } cases[] = {
      {"/*/*/CA", {2, 5, 9, 13, 14, 16, 17}},
      {"/*/1?" "?/*", hundreds},                  // neither -10 nor 1500
      {"/*/+([0-9])/*", non_negative},            // all but residue -10
      {"/PROB/+([0-9])/*", range(14, 18)},
      {"/*/*/C@(A|B)", {2, 5, 6, 9, 10, 13, 14, 16, 17}},
      {"/*/!(5)/*", all_but_5},
      {"/*/*/ca", {}},                            // case-sensitive
      {"/A//CA", {}},                             // an empty part stops the split
      {"/*/*/", {18}},                            // only the atom without a name
      {"/*/*", {18}},
      {"*/*/CA", {}},                             // no leading slash
      {"/*/*/CA/x", {}},                          // the atom part is CA/x
      {"/*/*/CA extra", {2, 5, 9, 13, 14, 16, 17}},
      {"  /PROB/-10/*", {12, 13}},
      {"/PROB/-1?/N", {12}},
      {"/PRO[AB]/5/O?", {15}},
      {"/*/\\*/CA", {}},                          // a backslash makes the star literal
      {"/P*/1[0-9][0-9]/CB", {6, 10}},
      {"/" + long_segment + "/" + std::string(3000, '*') + "/" + std::string(500, '*'), range(1, 11)},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Shortened because one pattern holds thousands of stars.
    SCOPED_TRACE(c.pattern.substr(0, 40));
    Selection selection;
    ::testing::internal::CaptureStdout();
    // The echo goes to standard output, so the call sits between starting and reading the capture.
    select_atoms(c.pattern.c_str(), selection, m);
    const std::string echo = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(selection.ordinals, c.ordinals);
    EXPECT_EQ(selection.count, static_cast<int>(c.ordinals.size()));
    // The pattern is echoed in full and as given, leading blanks and trailing words included, even
    // when nothing matches.
    EXPECT_EQ(echo, c.pattern + " => " + std::to_string(c.ordinals.size()) + "\n");
  }
}

TEST(SelectAtoms, SegmentNamesAreMatchedWithTheirBlanks) {
  Molecule m = selection_molecule();
  // Four characters and the terminating zero, so the name needs room for five bytes.
  std::strcpy(m.segments[0].name, " A B");
  Selection selection;
  ::testing::internal::CaptureStdout();
  select_atoms("/ A B/99/*", selection, m);
  // Without the leading blank the name no longer matches: blanks in a segment part count as
  // characters.
  select_atoms("/A B/99/*", selection, m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "/ A B/99/* => 3\n/A B/99/* => 0\n");
}

TEST(SelectAtoms, SecondSelectionReplacesTheFirst) {
  const Molecule m = selection_molecule();
  Selection selection;
  ::testing::internal::CaptureStdout();
  select_atoms("/*/*/*", selection, m);
  // The same Selection is passed again: ordinals left from the first call would show up in the
  // count or the list.
  select_atoms("/*/150/*", selection, m);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(selection.count, 1);
  EXPECT_EQ(selection.ordinals, std::vector<int>{16});
}

TEST(SelectAtoms, ExtendedPatternsTooLongAreRefused) {
  const Molecule m = selection_molecule();
  std::string deep = "/*/*/";
  // Builds a part of 90,002 characters nested 30,000 groups deep, far beyond the limit. It has to
  // be refused before matching.
  for (int i = 0; i < 30000; ++i) deep += "@(";
  deep += "CA";
  for (int i = 0; i < 30000; ++i) deep += ")";
  Selection selection;
  try {
    select_atoms(deep.c_str(), selection, m);
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, exit_bad_command_line);
    // The message quotes the first 60 characters of the whole pattern, the slashes and the segment
    // and residue parts included.
    EXPECT_EQ(std::string(e.what()),
              "Selection pattern too complex: a part with extended patterns may hold at most 1024 characters (" +
                  deep.substr(0, 60) + "...)\n");
  }
  // Up to the limit they are matched, however many groups they hold; plain wildcards have no limit.
  std::string nested = "/*/*/", plain = "/*/*/" + std::string(100000, '*') + "CA";
  // 255 groups around CA make 767 characters, below the limit, and must still match the seven CA
  // atoms.
  for (int i = 0; i < 255; ++i) nested += "@(";
  nested += "CA";
  for (int i = 0; i < 255; ++i) nested += ")";
  std::string many = "/*/*/";
  // Forty groups that can each match any text, 161 characters in all. Trying every way to share a
  // name among them would grow explosively, so this case also needs a matcher that avoids repeated
  // work. The final A leaves the seven CA atoms.
  for (int i = 0; i < 40; ++i) many += "*(*)";
  many += "A";
  ::testing::internal::CaptureStdout();
  select_atoms(nested.c_str(), selection, m);
  EXPECT_EQ(selection.count, 7);
  select_atoms(plain.c_str(), selection, m);
  EXPECT_EQ(selection.count, 7);
  select_atoms(many.c_str(), selection, m);
  EXPECT_EQ(selection.count, 7);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace ruvo
