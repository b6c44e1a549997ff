// read_restraint_file: the three real files, the grammar's cases, the refusals, and the atoms
// the selections of a real file take on its two structures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/restraint_file.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

// Ends in a slash, so a test appends a bare file name to get a path.
const std::string data = std::string(RUVO_TEST_DATA) + "/haddock-restraints/";

// One restraint as a plain reading of the file sees it: the (resid, segid) pairs of each side and
// the three numbers after the last parenthesis. Good for files in which every selection is an or
// of "resid N and segid X", as the interface files are.
struct PlainRestraint {
  // Pairs stay in file order, because or_chain builds a tree whose shape depends on that order.
  std::vector<std::pair<int, std::string>> first, second;
  // In file order these are compared with distance, minus and plus.
  double numbers[3] = {0, 0, 0};
};

// Uses string searches and a regex instead of the parser, so the tests compare two independent
// readings of the same file. It suits no general grammar: not, ranges and names pass unnoticed.
std::vector<PlainRestraint> plain_reading(const std::string& path) {
  std::string text;
  std::ifstream in(path);
  // Without a "!" find returns npos and substr keeps the whole line. Cutting comments first keeps
  // an "assign" or a parenthesis inside one from being counted. The newline that getline removed
  // is put back so that words on neighbouring lines don't run together.
  for (std::string line; std::getline(in, line);) text += line.substr(0, line.find('!')) + "\n";
  std::vector<PlainRestraint> out;
  const std::regex pair_pattern(R"(resid\s+(\d+)\s+and\s+segid\s+(\w+))");
  size_t at = text.find("assign");
  // Each turn handles the text from one "assign" up to the next, or to the end of the text for the
  // last; 6 is the length of the keyword.
  while (at != std::string::npos) {
    const size_t next = text.find("assign", at + 6);
    const std::string block = text.substr(at + 6, next == std::string::npos ? std::string::npos : next - at - 6);
    PlainRestraint r;
    // The first selection ends at the first ")" that closes the opening "(".
    int depth = 0;
    // Index in block of the parenthesis that closes the first selection. Matches before it belong
    // to the first side, later ones to the second.
    size_t first_end = 0;
    for (size_t i = 0; i < block.size(); ++i) {
      if (block[i] == '(') ++depth;
      // The decrement runs only on a ")", thanks to the short circuit. For "(a (b)) (c)" the depth
      // goes 1, 2, 1, 0 and the scan stops at index 6, before the second selection opens.
      if (block[i] == ')' && --depth == 0) {
        first_end = i;
        break;
      }
    }
    for (std::sregex_iterator m(block.begin(), block.end(), pair_pattern), end; m != end; ++m) {
      // The match position counts from the start of block, as first_end does, so the two compare
      // directly. The reference picks the list that the pair is appended to.
      auto& side = static_cast<size_t>(m->position()) < first_end ? r.first : r.second;
      side.emplace_back(std::atoi((*m)[1].str().c_str()), (*m)[2].str());
    }
    // The search runs from the back because selections hold digits too; after the last ")" only
    // the numbers remain. The pointer looks into block, which must stay unchanged while the loop
    // below reads it.
    const char* numbers = block.c_str() + block.rfind(')') + 1;
    char* end = nullptr;
    // strtod skips leading blanks and leaves end just past what it read, so each turn starts where
    // the last one stopped. Where no number follows, end doesn't move and the value is 0.
    for (double& value : r.numbers) {
      value = std::strtod(numbers, &end);
      numbers = end;
    }
    out.push_back(r);
    at = next;
  }
  return out;
}

// The ordinals of a structure's atoms whose residue number (columns 23-26) and segment (73-76)
// are one of the pairs, read off the ATOM records' columns.
std::vector<int> plain_atoms(const std::string& path, const std::vector<std::pair<int, std::string>>& pairs) {
  std::vector<int> out;
  std::ifstream in(path);
  int ordinal = 0;
  for (std::string line; std::getline(in, line);) {
    // Both record kinds advance the ordinal, so hetero atoms take their place in the count. Other
    // records, TER among them, leave it alone.
    if (line.compare(0, 6, "ATOM  ") != 0 && line.compare(0, 6, "HETATM") != 0) continue;
    ++ordinal;
    // Offset 22 is column 23 counted from zero. The insertion code in column 27 is not looked at,
    // so 6 and 6A would both count as 6 here.
    const int number = std::atoi(line.substr(22, 4).c_str());
    // substr throws when it starts beyond the end of the string, hence the length test for short
    // lines. A missing segment becomes an empty string, with no fallback to the chain.
    std::string segment = line.size() > 72 ? line.substr(72, 4) : "";
    // Trailing blanks go, so "A   " compares equal to "A". For an all-blank field find_last_not_of
    // gives npos, npos + 1 wraps to 0 and the whole string is erased.
    segment.erase(segment.find_last_not_of(' ') + 1);
    for (const auto& [resid, segid] : pairs)
      if (resid == number && segid == segment) {
        out.push_back(ordinal);
        // An atom is listed once even if its pair occurs twice in the selection.
        break;
      }
  }
  return out;
}

std::string and_pair(int resid, const std::string& segid) {
  return "(and (resid " + std::to_string(resid) + ") (segid " + segid + "))";
}

// The tree a plain reading expects: the pairs joined by or, the first on the left.
std::string or_chain(const std::vector<std::pair<int, std::string>>& pairs) {
  // Needs at least one pair. Pairs a, b, c give "(or (or a b) c)", the left-leaning tree of a
  // chain of ors.
  std::string out = and_pair(pairs[0].first, pairs[0].second);
  for (size_t i = 1; i < pairs.size(); ++i) out = "(or " + out + " " + and_pair(pairs[i].first, pairs[i].second) + ")";
  return out;
}

// Returns the text of the fatal error, or "accepted" when parsing succeeds, so one table can hold
// both outcomes.
std::string refusal(const std::string& text) {
  RestraintFile file;
  try {
    parse_restraint_text(text, "r.tbl", file);
  } catch (const FatalError& e) {
    // A non-fatal check: with a wrong status the message is still returned and compared.
    EXPECT_EQ(e.status, exit_bad_input);
    return e.what();
  }
  return "accepted";
}

}  // namespace

TEST(RestraintFile, RealFilesParseToTheirRestraintsTreesAndNumbers) {
  const struct {
    const char* name;
    size_t count;
  } cases[] = {{"e2a-hpr_air.tbl", 20}, {"1a2k_ti.tbl", 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestraintFile file;
    read_restraint_file((data + c.name).c_str(), file);
    const std::vector<PlainRestraint> plain = plain_reading(data + c.name);
    ASSERT_EQ(file.restraints.size(), c.count);
    // Both counts are asserted before the loop, which indexes the two lists side by side.
    ASSERT_EQ(plain.size(), c.count);
    for (size_t k = 0; k < c.count; ++k) {
      SCOPED_TRACE(k + 1);
      const AssignRestraint& r = file.restraints[k];
      EXPECT_EQ(selection_text(r.first), or_chain(plain[k].first));
      EXPECT_EQ(selection_text(r.second), or_chain(plain[k].second));
      // Compared without tolerance: the parser must arrive at the same doubles as strtod.
      EXPECT_EQ(r.distance, plain[k].numbers[0]);
      EXPECT_EQ(r.minus, plain[k].numbers[1]);
      EXPECT_EQ(r.plus, plain[k].numbers[2]);
      EXPECT_EQ(r.distance, 2.0);
      EXPECT_EQ(r.minus, 2.0);
      EXPECT_EQ(r.plus, 0.0);
    }
  }
  // The first restraint of each, its line written out by hand.
  RestraintFile e2a;
  read_restraint_file((data + "e2a-hpr_air.tbl").c_str(), e2a);
  EXPECT_EQ(e2a.restraints[0].line, 3);
  EXPECT_EQ(selection_text(e2a.restraints[0].first), "(and (resid 38) (segid A))");
  // The second selection has 16 pairs. Each takes three nodes (and, resid, segid) and joining them
  // takes 15 ors: 48 + 15 = 63 nodes.
  EXPECT_EQ(e2a.restraints[0].second.nodes.size(), 16u * 3 + 15);

  RestraintFile unambig;
  read_restraint_file((data + "unambig.tbl").c_str(), unambig);
  ASSERT_EQ(unambig.restraints.size(), 2u);
  EXPECT_EQ(unambig.restraints[0].line, 2);
  EXPECT_EQ(unambig.restraints[1].line, 3);
  // Three terms joined by and nest to the left, just as ors do. These selections contain a name
  // term, which plain_reading doesn't know, so the expected trees are written out.
  EXPECT_EQ(selection_text(unambig.restraints[0].first), "(and (and (resid 22) (name CA)) (segid A))");
  EXPECT_EQ(selection_text(unambig.restraints[1].second), "(and (and (resid 35) (name CA)) (segid A))");
  EXPECT_DOUBLE_EQ(unambig.restraints[0].distance, 22.565);
  EXPECT_DOUBLE_EQ(unambig.restraints[1].distance, 20.918);
  EXPECT_EQ(unambig.restraints[1].minus, 0.0);
  EXPECT_EQ(unambig.restraints[1].plus, 0.0);
}

TEST(RestraintFile, GrammarTrees) {
  const struct {
    const char* selection;
    const char* tree;
  } cases[] = {
      // not binds tighter than and, and than or; parentheses regroup.
      {"resid 1 or resid 2 and name CA", "(or (resid 1) (and (resid 2) (name CA)))"},
      {"(resid 1 or resid 2) and name CA", "(and (or (resid 1) (resid 2)) (name CA))"},
      {"not resid 1 and name CA", "(and (not (resid 1)) (name CA))"},
      {"not (resid 1 and name CA)", "(not (and (resid 1) (name CA)))"},
      {"not not all", "(not (not (all)))"},
      // Keywords in any case and by their first four letters; values as written.
      {"RESID 5:12 AND SegId b", "(and (resid 5:12) (segid b))"},
      {"resi 7 and segi A and resn ALA", "(and (and (resid 7) (segid A)) (resname ALA))"},
      {"resid -3 : 4", "(resid -3:4)"},
      {"chain B and name H*", "(and (chain B) (name H*))"},
      {"name c% or name O5'", "(or (name c%) (name O5'))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    RestraintFile file;
    // The tested selection is always the first side; "(all)" fills the second so that the
    // statement is complete.
    parse_restraint_text(std::string("assign (") + c.selection + ") (all) 1 2 3 4 5", "r.tbl", file);
    ASSERT_EQ(file.restraints.size(), 1u);
    EXPECT_EQ(selection_text(file.restraints[0].first), c.tree);
    EXPECT_EQ(file.restraints[0].plus, 3.0);  // the numbers after the third are ignored
  }
}

TEST(RestraintFile, RefusalsNameTheFileAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"assign (all) (all) 2.0 1.0\n", "Restraint 1 (r.tbl line 1) has fewer than three numbers\n"},
      {"assign (all) (all) 1 1 1\n! c\nassign (resid 1)\n (all)\n 2.0\n",
       "Restraint 2 (r.tbl line 3) has fewer than three numbers\n"},
      {"assign (all) (all) 1 1 1\n\n  asign (all) (all) 1 1 1\n",
       "Syntax error in r.tbl line 3: 'assign' expected, found 'asign'\n"},
      {"assign (resid 1 and) (all) 1 1 1\n", "Syntax error in r.tbl line 1: a selection expected, found ')'\n"},
      {"assign (resid 1\n (all) 1 1 1\n", "Syntax error in r.tbl line 1: ')' expected, found '('\n"},
      {"assign (resid 1) (all\n", "Syntax error in r.tbl line 1: ')' expected, found the end of the file\n"},
      {"assign (resid) (all) 1 1 1\n", "Syntax error in r.tbl line 1: a value expected after resid, found ')'\n"},
      {"assign (resid a:3) (all) 1 1 1\n",
       "Syntax error in r.tbl line 1: a range of residue numbers expected, found 'a:3'\n"},
      {"assign (around 5) (all) 1 1 1\n", "Syntax error in r.tbl line 1: a selection expected, found 'around'\n"},
      {"assign () (all) 1 1 1\n", "Syntax error in r.tbl line 1: a selection expected, found ')'\n"},
      {"assign (all) (all) 1 1 1 or (all) (all)\n", "Syntax error in r.tbl line 1: 'assign' expected, found 'or'\n"},
      {"! only a comment\n\n", "accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(refusal(c.text), c.message);
  }
}

// A star stands for any run of characters, even none, and a percent sign for exactly one; letter
// case is ignored. The pattern must cover the whole text: "H*2*" takes HG21 with its last star
// matching "1", while "H*3" fails because HG21 doesn't end in 3.
TEST(RestraintFile, NamePatterns) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {{"CA", "CA", true},   {"ca", "CA", true},    {"CA", "CB", false}, {"C*", "C", true},
               {"C*", "CG1", true},  {"C%", "C", false},    {"C%", "CB", true},  {"%%", "CB", true},
               {"%", "CB", false},   {"*1", "HG21", true},  {"H*2*", "HG21", true}, {"H*3", "HG21", false},
               {"*", "", true},      {"", "", true},        {"", "A", false}};
  for (const auto& c : cases) EXPECT_EQ(restraint_name_matches(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST(RestraintFile, SelectionsOfTheE2aFileOnItsStructures) {
  RestraintFile file;
  read_restraint_file((data + "e2a-hpr_air.tbl").c_str(), file);
  const std::vector<PlainRestraint> plain = plain_reading(data + "e2a-hpr_air.tbl");
  Molecule e2a, complex;
  read_pdb((data + "e2aP_1F3G.pdb").c_str(), e2a);
  read_pdb((data + "e2a-hpr_1GGR.pdb").c_str(), complex);
  // Two empty lists compare equal, so the loop could pass without selecting an atom. These totals
  // are checked to be above zero afterwards.
  size_t on_e2a = 0, on_hpr = 0;
  for (size_t k = 0; k < file.restraints.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const AssignRestraint& r = file.restraints[k];
    for (const SelectionTree* tree : {&r.first, &r.second}) {
      // The address tells which side is being evaluated and so which plain pairs belong to it.
      const auto& pairs = tree == &r.first ? plain[k].first : plain[k].second;
      EXPECT_EQ(evaluate_selection(*tree, e2a), plain_atoms(data + "e2aP_1F3G.pdb", pairs));
      EXPECT_EQ(evaluate_selection(*tree, complex), plain_atoms(data + "e2a-hpr_1GGR.pdb", pairs));
      on_e2a += evaluate_selection(*tree, e2a).size();
    }
    // Every selection that names segid B selects atoms on the complex's segid B.
    if (plain[k].first[0].second == "B") on_hpr += evaluate_selection(r.first, complex).size();
  }
  EXPECT_GT(on_e2a, 0u);
  EXPECT_GT(on_hpr, 0u);
  // Residue 38 of segid A on the unbound IIA-Glc, hydrogens included, by hand: a PHE.
  const std::vector<int> phe38 = evaluate_selection(file.restraints[0].first, e2a);
  // Without this an empty selection would skip the loop below and pass.
  ASSERT_FALSE(phe38.empty());
  for (int ordinal : phe38) {
    // Ordinals count from 1, the molecule's arrays from 0.
    EXPECT_EQ(e2a.residue_numbers[ordinal - 1], 38);
    EXPECT_STREQ(e2a.segment_ids[ordinal - 1], "A");
  }
}

// The third atom carries insertion code A: "resid 6" leaves it out, "resid 6A" takes it alone, and
// the range 6:7 includes it. Chain and residue names match in any case, as "chain b" and "resname
// thr" show.
TEST(RestraintFile, FieldsOfTheEvaluation) {
  // Segment columns blank on the second atom: its segment is its chain.
  const std::string pdb =
      "ATOM      1  CA  ALA A   5       0.000   0.000   0.000  1.00  0.00      SEGX C\n"
      "ATOM      2 HG21 THR B   6       1.000   0.000   0.000  1.00  0.00           H\n"
      "ATOM      3  CB  THR B   6A      2.000   0.000   0.000  1.00  0.00           C\n"
      "ATOM      4  OG1 THR B   7       3.000   0.000   0.000  1.00  0.00           O\n";
  Molecule m;
  read_pdb(write_fixture("fields.pdb", pdb).c_str(), m);
  const struct {
    const char* selection;
    std::vector<int> ordinals;
  } cases[] = {{"segid SEGX", {1}},      {"segid B", {2, 3, 4}},     {"chain A", {1}},
               {"chain b", {2, 3, 4}},   {"resid 6", {2}},           {"resid 6A", {3}},
               {"resid 6:7", {2, 3, 4}}, {"resname thr", {2, 3, 4}}, {"name H*", {2}},
               {"name %G%", {4}},        {"not name C*", {2, 4}},    {"all and not (segid B or segid SEGX)", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    RestraintFile file;
    parse_restraint_text(std::string("assign (") + c.selection + ") (all) 1 1 1", "r.tbl", file);
    EXPECT_EQ(evaluate_selection(file.restraints[0].first, m), c.ordinals);
  }
}

}  // namespace ruvo
