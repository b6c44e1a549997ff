// resolve_restraints and effective_distance: the known complex of a real restraint file split into
// its partners, against a plain reading of the files; the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "filter/ambiguous_restraints.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

// Ends in a slash because file names are appended to it directly; the expected refusal of
// unambig.tbl also spells out this whole path.
const std::string data = std::string(RUVO_TEST_DATA) + "/haddock-restraints/";

// Coordinates stay double here, so the plain computation does not share the float rounding of the
// coordinates under test.
struct PlainAtom {
  int resid;
  std::string segid;
  double x, y, z;
};

// Cuts the fixed columns directly instead of calling read_pdb, so the expected distances do not
// rest on the reader that feeds resolve_restraints. Only lines starting with ATOM count.
std::vector<PlainAtom> plain_atoms(const std::string& path) {
  std::vector<PlainAtom> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "ATOM") != 0) continue;
    // substr throws when the line has fewer than 72 characters, so the data file's ATOM records
    // must reach the segment column.
    std::string segid = line.substr(72, 4);
    // "A   " becomes "A". For four blanks find_last_not_of gives npos, npos + 1 wraps to 0, and
    // the segid ends up empty.
    segid.erase(segid.find_last_not_of(' ') + 1);
    out.push_back({std::atoi(line.substr(22, 4).c_str()), segid, std::atof(line.substr(30, 8).c_str()),
                   std::atof(line.substr(38, 8).c_str()), std::atof(line.substr(46, 8).c_str())});
  }
  return out;
}

// The ATOM records of one segment (columns 73-76) as a file of their own.
std::string split_segment(const std::string& path, const std::string& segid) {
  std::ifstream in(path);
  std::string text;
  // A single character is compared, so segid must be one character long; a longer one would match
  // no record and leave the partner empty.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 4, "ATOM") == 0 && line.substr(72, 1) == segid) text += line + "\n";
  // The segid is part of the file name, which keeps the two partners of a complex from overwriting
  // each other.
  return write_fixture("partner_" + segid + ".pdb", text);
}

// Per restraint of the file, the (resid, segid) pairs of its two sides, read with a pattern.
std::vector<std::vector<std::pair<int, std::string>>> restraint_sides(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  // Text after '!' is dropped, so an "assign" inside a comment opens no block. Without a '!' find
  // gives npos and the whole line stays. The newline put back separates words of neighbouring
  // lines, and \s+ in the pattern still matches a pair that wraps.
  for (std::string line; std::getline(in, line);) text += line.substr(0, line.find('!')) + "\n";
  std::vector<std::vector<std::pair<int, std::string>>> out;
  const std::regex pair_pattern(R"(resid\s+(\d+)\s+and\s+segid\s+(\w+))");
  // Each block runs from one "assign" to just before the next, the last one to the end of the
  // text. The search resumes at + 6, past the word itself, or it would find the same one again.
  for (size_t at = text.find("assign"); at != std::string::npos;) {
    const size_t next = text.find("assign", at + 6);
    const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // Added before matching, so a block without pairs still takes its place and index k remains
    // restraint k + 1.
    out.emplace_back();
    // The pairs of both sides land in one flat list; the caller tells the partners apart by segid.
    for (std::sregex_iterator m(block.begin(), block.end(), pair_pattern), end; m != end; ++m)
      out.back().emplace_back(std::atoi((*m)[1].str().c_str()), (*m)[2].str());
    at = next;
  }
  return out;
}

// Gives back the refusal's message, or "resolved" when nothing is thrown, so that one string
// comparison covers both outcomes. Parsing stands outside the try: a FatalError from there escapes
// and fails the test instead of passing for a refusal.
std::string refusal(const std::string& restraints, const Molecule& receptor, const Molecule& ligand) {
  RestraintFile file;
  parse_restraint_text(restraints, "r.tbl", file);
  try {
    resolve_restraints(file, receptor, ligand);
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, exit_bad_input);
    return e.what();
  }
  return "resolved";
}

}  // namespace

TEST(AmbiguousRestraints, KnownComplexHoldsSeventeenOfTwenty) {
  const std::string complex = data + "e2a-hpr_1GGR.pdb";
  Molecule receptor, ligand;
  read_pdb(split_segment(complex, "A").c_str(), receptor);
  read_pdb(split_segment(complex, "B").c_str(), ligand);
  RestraintFile file;
  read_restraint_file((data + "e2a-hpr_air.tbl").c_str(), file);
  const std::vector<ResolvedRestraint> resolved = resolve_restraints(file, receptor, ligand);
  ASSERT_EQ(resolved.size(), 20u);

  // The plain computation: every atom of the complex in a pair of either side, segid A against
  // segid B, whichever side of the restraint names which.
  const std::vector<PlainAtom> atoms = plain_atoms(complex);
  const auto sides = restraint_sides(data + "e2a-hpr_air.tbl");
  // Both counts are asserted, not just expected, because the loop below indexes resolved and sides
  // up to 19.
  ASSERT_EQ(sides.size(), 20u);
  std::vector<int> failing;
  for (size_t k = 0; k < 20; ++k) {
    SCOPED_TRACE(k + 1);
    std::vector<const PlainAtom*> a, b;
    for (const PlainAtom& atom : atoms)
      for (const auto& [resid, segid] : sides[k])
        if (atom.resid == resid && atom.segid == segid) {
          (segid == "A" ? a : b).push_back(&atom);
          // An atom counts once even if several pairs name it; a second entry would raise the
          // expected atom count and add its terms to the sum twice.
          break;
        }
    double sum = 0;
    // Every A-B pair adds its distance to the power -6, so short pairs dominate and the result is
    // at most the shortest distance. Two pairs at 2.0 give 2/64 = 1/32, and 32^(1/6) is about
    // 1.78.
    for (const PlainAtom* p : a)
      for (const PlainAtom* q : b) sum += std::pow(std::hypot(p->x - q->x, p->y - q->y, p->z - q->z), -6.0);
    const double plain = std::pow(sum, -1.0 / 6.0);
    const ResolvedRestraint& r = resolved[k];
    // Segment A was passed as the receptor, so its atoms are expected there whichever side of the
    // restraint names them.
    EXPECT_EQ(r.receptor_ordinals.size(), a.size());
    EXPECT_EQ(r.ligand_ordinals.size(), b.size());
    const double d_eff = effective_distance(gather_coordinates(r.receptor_ordinals, receptor),
                                            gather_coordinates(r.ligand_ordinals, ligand));
    EXPECT_NEAR(d_eff, plain, 1e-5);  // the coordinates are held as float
    EXPECT_EQ(r.lower, 0.0);
    // With bounds of 0 and 2 throughout, a restraint can only break by being too long; number 12
    // does so by just 0.027.
    EXPECT_EQ(r.upper, 2.0);
    if (!restraint_holds(r, d_eff)) failing.push_back(static_cast<int>(k) + 1);
    // Restraints 9, 12 and 19 are the ones the known complex breaks, at these distances.
    if (k + 1 == 9) {
      EXPECT_NEAR(d_eff, 2.625, 0.0005);
    }
    if (k + 1 == 12) {
      EXPECT_NEAR(d_eff, 2.027, 0.0005);
    }
    if (k + 1 == 19) {
      EXPECT_NEAR(d_eff, 2.660, 0.0005);
    }
  }
  // The loop appends in ascending order, so the vectors compare directly. Three failures of twenty
  // leave the seventeen in the test's name.
  EXPECT_EQ(failing, (std::vector<int>{9, 12, 19}));

  // The same partners the other way round: every restraint swaps, the distances stay.
  const std::vector<ResolvedRestraint> swapped = resolve_restraints(file, ligand, receptor);
  // Comparing whole ordinal lists also pins their order, which must not depend on which partner is
  // called the receptor.
  for (size_t k = 0; k < 20; ++k) {
    EXPECT_EQ(swapped[k].receptor_ordinals, resolved[k].ligand_ordinals);
    EXPECT_EQ(swapped[k].ligand_ordinals, resolved[k].receptor_ordinals);
  }
}

TEST(AmbiguousRestraints, Refusals) {
  const std::string complex = data + "e2a-hpr_1GGR.pdb";
  Molecule receptor, ligand, whole;
  read_pdb(split_segment(complex, "A").c_str(), receptor);
  read_pdb(split_segment(complex, "B").c_str(), ligand);
  read_pdb(complex.c_str(), whole);
  RestraintFile unambig;
  read_restraint_file((data + "unambig.tbl").c_str(), unambig);
  try {
    resolve_restraints(unambig, receptor, ligand);
    ADD_FAILURE() << "resolved";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, exit_bad_input);
    // The message carries the path as it was passed to the reader, and it ends in a newline.
    EXPECT_EQ(std::string(e.what()), "Restraint 1 (" + data + "unambig.tbl line 2) lies within one partner\n");
  }
  // The first case shows that a valid restraint still counts towards the number, and that the line
  // reported is the one holding "assign", although the empty selection stands on the line after.
  // Residue 38 without a segid is found in both partners. The last case names the ligand first and
  // still resolves.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"assign (segid A) (segid B) 2 2 0\nassign\n (resid 9999) (segid B) 2 2 0\n",
       "Restraint 2 (r.tbl line 2) selects no atom\n"},
      {"assign (segid A) (resid 9999) 2 2 0\n", "Restraint 1 (r.tbl line 1) selects no atom\n"},
      {"assign (resid 38) (segid B) 2 2 0\n", "Restraint 1 (r.tbl line 1) selects atoms of both partners\n"},
      {"assign (segid B) (all) 2 2 0\n", "Restraint 1 (r.tbl line 1) selects atoms of both partners\n"},
      {"assign (segid B and resid 15) (segid B) 2 2 0\n", "Restraint 1 (r.tbl line 1) lies within one partner\n"},
      {"assign (segid B) (segid A and name CA) 2 2 0\n", "resolved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(refusal(c.text, receptor, ligand), c.message);
  }
}

TEST(AmbiguousRestraints, BoundsAreInclusiveAndNaNNeverHolds) {
  ResolvedRestraint r;
  r.lower = 1.5;
  r.upper = 2.0;
  EXPECT_TRUE(restraint_holds(r, 1.5));
  EXPECT_TRUE(restraint_holds(r, 2.0));
  // nextafter gives the closest double outside the bound, so even the smallest tolerance in the
  // comparison would show. NaN compares false with everything; a check phrased as "not below and
  // not above" would let it through.
  EXPECT_FALSE(restraint_holds(r, std::nextafter(2.0, 3.0)));
  EXPECT_FALSE(restraint_holds(r, std::nextafter(1.5, 0.0)));
  EXPECT_FALSE(restraint_holds(r, std::nan("")));
  // Two points 3 apart and one 6 apart: (3^-6 + 6^-6)^(-1/6).
  CoordinateBlock a(1), b(2);
  // The first index is the axis, the second the point: b holds (3, 0, 0) and (0, 6, 0), a the
  // origin. The expected value is about 2.992, slightly under the nearer distance.
  a[0][0] = a[1][0] = a[2][0] = 0;
  b[0][0] = 3, b[1][0] = 0, b[2][0] = 0;
  b[0][1] = 0, b[1][1] = 6, b[2][1] = 0;
  EXPECT_NEAR(effective_distance(a, b), std::pow(std::pow(3.0, -6) + std::pow(6.0, -6), -1.0 / 6), 1e-12);
}

}  // namespace ruvo
