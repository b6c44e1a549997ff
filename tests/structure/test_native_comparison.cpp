// The comparison with a known complex on hand-built two-chain fixtures whose numbers follow from
// their geometry, and the sequence alignment on hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "structure/native_comparison.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

struct Placed {
  char chain;
  int number;
  double x, y, z;
};

// Each residue a GLY whose backbone N, CA, C, O sits within half an angstrom of (x, y, z).
std::string residues_pdb(const std::vector<Placed>& residues, double dx = 0, double dy = 0, double dz = 0) {
  static const struct { const char* name; double x, y, z; } atoms[] = {
      {"N", 0, 0, 0}, {"CA", 0.5, 0, 0}, {"C", 0, 0.5, 0}, {"O", 0, 0, 0.5}};
  std::string text;
  char line[100];
  int serial = 1;
  for (const Placed& r : residues)
    for (const auto& a : atoms) {
      std::snprintf(line, sizeof line, "ATOM  %5d  %-3s GLY %c%4d    %8.3f%8.3f%8.3f  1.00  0.00           %c\n",
                    serial++, a.name, r.chain, r.number, r.x + a.x + dx, r.y + a.y + dy, r.z + a.z + dz, a.name[0]);
      text += line;
    }
  return text;
}

// Receptor A: residues at x = 0, 10, 20; ligand B: at x = 0 and 20, 4 A above. The native
// contacts are (A1, B1) and (A3, B2).
const std::vector<Placed> receptor_residues = {{'A', 1, 0, 0, 0}, {'A', 2, 10, 0, 0}, {'A', 3, 20, 0, 0}};
const std::vector<Placed> ligand_residues = {{'B', 1, 0, 4, 0}, {'B', 2, 20, 4, 0}};

std::vector<ComparedChain> chains_of(const std::string& name, const std::string& text) {
  Molecule molecule;
  read_pdb(write_fixture(name, text).c_str(), molecule);
  return compared_chains(molecule);
}

// A hydrogen of B1 near A2 and a DUM marker between the sides: neither may make a contact.
const std::string extra_ligand_atoms =
    "ATOM     99  H   GLY B   1       8.000   3.000   0.000  1.00  0.00           H\n"
    "HETATM  100  O   DUM D 500      10.000   2.000   0.000  1.00  0.00           O\n";

NativeMeasures measure(double dx, double dy, double dz, NativeChains chains = {}) {
  const auto native = chains_of("native.pdb", residues_pdb(receptor_residues) + residues_pdb(ligand_residues) +
                                                  extra_ligand_atoms);
  const auto receptor = chains_of("receptor.pdb", residues_pdb(receptor_residues));
  const auto ligand = chains_of("ligand.pdb", residues_pdb(ligand_residues, dx, dy, dz) + extra_ligand_atoms);
  NativePairing pairing;
  pair_with_native(receptor, ligand, native, chains, "receptor.pdb", "ligand.pdb", "native.pdb", pairing);
  return compare_with_native(pairing, receptor, ligand);
}

}  // namespace

TEST(CompareWithNative, TranslatedLigandGivesItsShiftAsLigandRmsd) {
  // The receptor is the larger side and sits in place, so LRMSD is the length of the shift.
  const struct { double dx, dy, dz, lrmsd, fnat, fnonnat; } cases[] = {
      {0, 0, 0, 0, 1, 0},     // the native itself
      {0, 0, 5, 5, 0, 0},     // lifted 5 A: every contact lost, none made
      {10, 0, 0, 10, 0, 1},   // slid one residue: B1 now touches A2 only
      {0, 0.5, 0, 0.5, 1, 0}, // nudged: the contacts hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx + c.dz);
    const NativeMeasures m = measure(c.dx, c.dy, c.dz);
    EXPECT_NEAR(m.lrmsd, c.lrmsd, 1e-6);
    EXPECT_NEAR(m.fnat, c.fnat, 1e-12);
    EXPECT_NEAR(m.fnonnat, c.fnonnat, 1e-12);
    const double dockq = (c.fnat + 1 / (1 + std::pow(m.irmsd / 1.5, 2)) + 1 / (1 + std::pow(c.lrmsd / 8.5, 2))) / 3;
    EXPECT_NEAR(m.dockq, dockq, 1e-6);
  }
  const NativeMeasures same = measure(0, 0, 0);
  EXPECT_NEAR(same.irmsd, 0, 1e-6);
  EXPECT_NEAR(same.dockq, 1, 1e-6);
  EXPECT_STREQ(same.quality, "high");
  EXPECT_EQ(same.clashes, 0);
}

TEST(CompareWithNative, ClashesAreResiduePairsCloserThanTwoAngstroms) {
  // Lowered 2.5 A, B1 comes within 1.5 A of A1 and B2 of A3.
  const NativeMeasures m = measure(0, -2.5, 0);
  EXPECT_EQ(m.clashes, 2);
  EXPECT_NEAR(m.fnat, 1, 1e-12);
}

TEST(CompareWithNative, Refusals) {
  NativeChains missing;
  ASSERT_TRUE(parse_native_chains("A:C", missing));
  try {
    measure(0, 0, 0, missing);
    ADD_FAILURE() << "no refusal";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, exit_bad_input);
    EXPECT_STREQ(e.what(), "No chain C in native.pdb\n");
  }
  // Lifted 20 A, the two sides of the "native" never touch.
  const auto receptor = chains_of("receptor.pdb", residues_pdb(receptor_residues));
  const auto ligand = chains_of("ligand.pdb", residues_pdb(ligand_residues));
  const auto apart = chains_of("apart.pdb", residues_pdb(receptor_residues) + residues_pdb(ligand_residues, 0, 0, 20));
  NativePairing pairing;
  try {
    pair_with_native(receptor, ligand, apart, NativeChains{}, "receptor.pdb", "ligand.pdb", "apart.pdb", pairing);
    ADD_FAILURE() << "no refusal";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "No contact between the two sides of apart.pdb\n");
  }
  // A ligand of other residues matches no native chain.
  const auto other = chains_of("other.pdb",
                               "ATOM      1  CA  TRP B   1       0.000   4.000   0.000  1.00  0.00           C\n"
                               "ATOM      2  CA  TRP B   2      20.000   4.000   0.000  1.00  0.00           C\n");
  try {
    pair_with_native(receptor, other, apart, NativeChains{}, "receptor.pdb", "other.pdb", "apart.pdb", pairing);
    ADD_FAILURE() << "no refusal";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "No chain of other.pdb matches the native apart.pdb\n");
  }
}

TEST(NativeChains, Text) {
  const struct { const char* text; bool ok; const char* receptor; const char* ligand; } cases[] = {
      {"A:B", true, "A", "B"}, {"AB:C", true, "AB", "C"}, {"_:B", true, " ", "B"},
      {"AB", false, "", ""},   {":B", false, "", ""},     {"A:", false, "", ""},
      {"A:B:C", false, "", ""}, {"A:A", false, "", ""},   {"A-:B", false, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NativeChains chains;
    ASSERT_EQ(parse_native_chains(c.text, chains), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(chains.receptor, c.receptor);
    EXPECT_EQ(chains.ligand, c.ligand);
  }
}

TEST(AlignSequences, HandWorkedCases) {
  const struct { const char* a; const char* b; std::vector<int> aligned; } cases[] = {
      {"ACDE", "ACDE", {0, 1, 2, 3}},
      {"ACDEF", "ACEF", {0, 1, -1, 2, 3}},         // one gap: 20 - 4 beats any shift
      {"ACGGGT", "ACT", {0, 1, -1, -1, -1, 2}},    // one gap of three (-5) beats mismatches
      {"AXC", "AYC", {0, 1, 2}},                   // a mismatch (0) beats two gaps (-8)
      {"WACDE", "ACDE", {-1, 0, 1, 2, 3}},         // an end gap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(align_sequences(c.a, c.b), c.aligned);
  }
}

TEST(FitPoints, RecoversARotationAndTranslation) {
  // 40 degrees about (1, 2, 2)/3, then a shift.
  const double angle = 40 * M_PI / 180, u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  const double c = std::cos(angle), s = std::sin(angle);
  const double r[9] = {c + u[0] * u[0] * (1 - c),        u[0] * u[1] * (1 - c) - u[2] * s, u[0] * u[2] * (1 - c) + u[1] * s,
                       u[1] * u[0] * (1 - c) + u[2] * s, c + u[1] * u[1] * (1 - c),        u[1] * u[2] * (1 - c) - u[0] * s,
                       u[2] * u[0] * (1 - c) - u[1] * s, u[2] * u[1] * (1 - c) + u[0] * s, c + u[2] * u[2] * (1 - c)};
  const double shift[3] = {3, -1, 7};
  std::vector<double> moving = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1, 1, 1}, fixed;
  for (size_t k = 0; k < moving.size(); k += 3)
    for (int i = 0; i < 3; ++i)
      fixed.push_back(r[3 * i] * moving[k] + r[3 * i + 1] * moving[k + 1] + r[3 * i + 2] * moving[k + 2] + shift[i]);
  double fr[9], ft[3];
  fit_points(moving, fixed, fr, ft);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(fr[k], r[k], 1e-9);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ft[k], shift[k], 1e-9);
}

}  // namespace ruvo
