// read_distance_constraints and read_structure_list: which lines count, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "base/fatal.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/structure_list.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

// Target: segment T, residues 1 (N CA) and 2 (CA); ligand: segment L, residue 10 (CA NZ).
const char* const target_pdb =
    "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00  0.00      T    N\n"
    "ATOM      2  CA  ALA A   1       1.000   0.000   0.000  1.00  0.00      T    C\n"
    "ATOM      3  CA  GLY A   2       2.000   0.000   0.000  1.00  0.00      T    C\n";
// Ordinals in the expectations count these records from 1, so CA is ligand atom 1 and NZ atom 2.
const char* const ligand_pdb =
    "ATOM      1  CA  LYS B  10       5.000   0.000   0.000  1.00  0.00      L    C\n"
    "ATOM      2  NZ  LYS B  10       6.000   0.000   0.000  1.00  0.00      L    N\n";

// Both molecules are read on construction, so each test starts from freshly parsed structures.
struct Structures {
  Molecule target, ligand;
  Structures() {
    read_pdb(write_fixture("target.pdb", target_pdb).c_str(), target);
    read_pdb(write_fixture("ligand.pdb", ligand_pdb).c_str(), ligand);
  }
};

}  // namespace

// Two of the lines start with '#' and yield nothing; the other three become constraints in file
// order. Blanks around a selection do not stop it from matching, and words after the limit are
// ignored.
TEST(ReadDistanceConstraints, LinesAndTheirConstraints) {
  Structures s;
  const std::string text =
      "# target:ligand:limit\n"
      "/T/1/CA:/L/10/NZ:6.5\n"
      "#/T/1/N:/L/10/CA:1\n"
      " /T/2/CA : /L/10/CA :4 trailing words\n"
      "/T/1/N:/L/10/NZ";  // no limit and no newline: a constraint with limit 0
  ConstraintList list;
  ::testing::internal::CaptureStdout();
  // The last two arguments are only labels for the printed lines; the atoms come from the
  // molecules already read.
  const int n = read_distance_constraints(write_fixture("d.txt", text).c_str(), list, s.target, s.ligand, "t.pdb",
                                          "l.pdb");
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(n, 3);
  ASSERT_EQ(list.count, 3);
  // Both sides are one-based: /T/1/CA is the second target record and /L/10/NZ the second ligand
  // record, hence {2, 2, 6.5}.
  const struct {
    int target, ligand;
    float limit;
  } expected[] = {{2, 2, 6.5f}, {3, 1, 4.0f}, {1, 2, 0.0f}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list.constraints[k].target_ordinal, expected[k].target);
    EXPECT_EQ(list.constraints[k].ligand_ordinal, expected[k].ligand);
    EXPECT_EQ(list.constraints[k].max_distance, expected[k].limit);
  }
  // Each constraint prints its two match counts first, then the two atoms found. The selections
  // are echoed with their blanks, which accounts for the doubled spaces around /T/2/CA.
  EXPECT_EQ(out,
            "/T/1/CA => 1\n/L/10/NZ => 1\nGot atom #2 for /T/1/CA in t.pdb\nGot atom #2 for /L/10/NZ in l.pdb\n"
            " /T/2/CA  => 1\n /L/10/CA  => 1\nGot atom #3 for  /T/2/CA  in t.pdb\nGot atom #1 for  /L/10/CA  in l.pdb\n"
            "/T/1/N => 1\n/L/10/NZ => 1\nGot atom #1 for /T/1/N in t.pdb\nGot atom #2 for /L/10/NZ in l.pdb\n");
}

// A file without constraints is not refused; it simply counts 0.
TEST(ReadDistanceConstraints, OnlyComments) {
  Structures s;
  ConstraintList list;
  EXPECT_EQ(read_distance_constraints(write_fixture("d.txt", "# nothing\n#\n").c_str(), list, s.target, s.ligand,
                                      "t", "l"),
            0);
}

TEST(ReadDistanceConstraints, EachSideMustBeOneAtom) {
  Structures s;
  const struct {
    const char* label;
    std::string text;
    int number;
  } cases[] = {
      {"two target atoms", "/T/1/*:/L/10/CA:5\n", 1},
      {"no ligand atom", "/T/1/N:/L/11/CA:5\n", 1},
      {"comment lines do not count", "#\n/T/1/N:/L/10/CA:5\n#\n/T/1/N:/L/10/C:5\n", 2},
      {"an empty line is a constraint", "/T/1/N:/L/10/CA:5\n\n", 2},
      {"a colon first leaves both sides empty", ":/L/10/CA:5\n", 1},
      {"a piece of a long line is a line", "/T/1/N:/L/10/CA:5" + std::string(1100, ' ') + "\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ConstraintList list;
    ::testing::internal::CaptureStdout();
    try {
      read_distance_constraints(write_fixture("d.txt", c.text).c_str(), list, s.target, s.ligand, "t", "l");
      // A non-fatal failure, so control still reaches the end of the capture below; googletest
      // allows one stdout capture at a time, and the next case starts its own.
      ADD_FAILURE() << "no stop";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exit_bad_constraint);
      EXPECT_EQ(e.stream, stderr);
      EXPECT_EQ(e.what(), "wrong number of atoms (!=1) selected in selection # " + std::to_string(c.number) + "\n");
    }
    ::testing::internal::GetCapturedStdout();
  }
}

// '#' marks a comment only as the very first character; after blanks it is an ordinary word. Lines
// without a word give an empty name rather than being skipped. The 200-character line splits into
// 127 + 73, and the second piece becomes an entry of its own.
TEST(ReadStructureList, EntriesAreFirstWordsOfNonCommentLines) {
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"comments first and last", "# models\na.pdb\nb.pdb more words\n# end\n", {"a.pdb", "b.pdb"}},
      {"blank then hash is an entry", "  # not a comment\n", {"#"}},
      {"empty and blank lines are entries", "a.pdb\n\n   \n", {"a.pdb", "", ""}},
      {"last line without a newline", "a.pdb\nb.pdb", {"a.pdb", "b.pdb"}},
      {"long lines come in pieces", std::string(200, 'x') + "\n", {std::string(127, 'x'), std::string(73, 'x')}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StructureList list;
    read_structure_list(write_fixture("list.txt", c.text).c_str(), list);
    EXPECT_EQ(list.names, c.names);
    // The count is kept beside the vector and has to agree with it, also at 0 for an empty file.
    EXPECT_EQ(list.count, static_cast<int>(c.names.size()));
  }
}

}  // namespace ruvo
