// The membrane half-thickness of a receptor file's REMARK line, and the interface in the slab
// against every pair of atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "filter/slab_criterion.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace ruvo {

TEST(RemarkHalfThickness, TheMembraneDatabasesLine) {
  EXPECT_EQ(remark_half_thickness((std::string(RUVO_TEST_DATA) + "/opm-2nwl/pdb2nwl-opm.pdb").c_str()), 13.4f);
  const std::string atom = "ATOM      1  CA  GLY A   1       1.000   2.000   3.000  1.00  0.00\n";
  const struct {
    const char* name;
    std::string text;
    float h;
  } cases[] = {
      {"none", atom, 0},
      {"spaced", "REMARK      1/2 of bilayer thickness:15.25\n" + atom, 15.25f},
      {"zero", "REMARK  1/2 of bilayer thickness:    0.0\n" + atom, 0},
      {"negative", "REMARK  1/2 of bilayer thickness:   -3\n" + atom, 0},
      {"no_number", "REMARK  1/2 of bilayer thickness:\n" + atom, 0},
      {"nan", "REMARK  1/2 of bilayer thickness: nan\n" + atom, 0},
      {"not_a_remark", "HEADER  1/2 of bilayer thickness:   13.4\n" + atom, 0},
      {"first_usable", "REMARK  1/2 of bilayer thickness: x\nREMARK  1/2 of bilayer thickness: 12\n" +
                           atom + "REMARK  1/2 of bilayer thickness: 14\n", 12},
      {"after_the_atoms", atom + "REMARK  1/2 of bilayer thickness: 11\n", 11},
      {"crlf", "REMARK  1/2 of bilayer thickness:   13.4\r\n" + atom, 13.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remark_half_thickness(write_fixture(std::string("remark_") + c.name + ".pdb", c.text).c_str()), c.h);
  }
}

namespace {

// A generated structure as written and as the plain count sees it: residues of a few atoms in a
// box, some with a CA and some without (a ligand of HETATM records), some hydrogens, and a DUM
// residue among them.
struct Generated {
  std::string text;
  struct Point {
    double x, y, z;
    int residue;     // -1: never in contact (a hydrogen, a DUM atom)
    bool marker;     // the residue's CA, else its first heavy atom
  };
  std::vector<Point> points;
  int residues = 0;
};

Generated generate(std::mt19937& random, char chain, double size, int residue_count) {
  std::uniform_real_distribution<double> at(-size / 2, size / 2);
  Generated g;
  int serial = 0;
  for (int r = 0; r < residue_count; ++r) {
    const int kind = r % 7;  // 0-4 amino acids, 5 a HETATM ligand without CA, 6 a DUM residue
    const bool dum = kind == 6;
    const char* name = dum ? "DUM" : kind == 5 ? "LIG" : "ALA";
    const int index = dum ? -1 : g.residues++;
    const double cx = at(random), cy = at(random), cz = at(random);
    const char* atoms[] = {"H1", "N", "CA", "C", "O", "CB", "HB1"};
    const char* ligand_atoms[] = {"C1", "O2", "H3", "C4"};
    const int atom_count = dum ? 2 : kind == 5 ? 4 : 7;
    bool marked = false;
    for (int a = 0; a < atom_count; ++a) {
      const char* atom = dum ? (a == 0 ? "N" : "O") : kind == 5 ? ligand_atoms[a] : atoms[a];
      const bool hydrogen = atom[0] == 'H';
      char line[100];
      const double x = cx + at(random) / 5, y = cy + at(random) / 5, z = cz + at(random) / 5;
      // The element column blank for the ligand, so that the name tells the hydrogen.
      std::snprintf(line, sizeof line, "%-6s%5d %-4s %-3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                    kind >= 5 ? "HETATM" : "ATOM", ++serial, atom, name, chain, r + 1, x, y, z,
                    kind == 5 ? "" : hydrogen ? "H" : atom[0] == 'N' ? "N" : atom[0] == 'O' ? "O" : "C");
      g.text += line;
      Generated::Point p{float(x), float(y), float(z), dum || hydrogen ? -1 : index, false};
      // Each written value read back as the reader keeps it.
      std::sscanf(line + 30, "%8lf%8lf%8lf", &p.x, &p.y, &p.z);
      p.x = float(p.x), p.y = float(p.y), p.z = float(p.z);
      if (!dum && !hydrogen && !marked && (kind == 5 || std::string(atom) == "CA")) p.marker = marked = true;
      g.points.push_back(p);
    }
  }
  return g;
}

}  // namespace

// The near map and the grid against every pair of atoms, for placements all over the receptor:
// any contact the map lost would show as a count too small.
TEST(SlabInterface, CountsAgainstEveryPair) {
  std::mt19937 random(20261225);
  const Generated receptor_text = generate(random, 'A', 40, 140);
  const Generated ligand_text = generate(random, 'B', 16, 28);
  Molecule receptor, ligand;
  read_pdb(write_fixture("slab_receptor.pdb", receptor_text.text).c_str(), receptor);
  read_pdb(write_fixture("slab_ligand.pdb", ligand_text.text).c_str(), ligand);
  const float h = 6.5f;
  const SlabInterface slab(receptor, ligand, h);
  SlabInterface::Scratch scratch;
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159), shift(-28, 28);
  long contacts = 0, outside = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double a = angle(random), b = angle(random) / 2, c = angle(random);
    // A rotation from two turns about z and one about x, and a shift.
    PoseMotion m{};
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double rz1[3][3] = {{ca, -sa, 0}, {sa, ca, 0}, {0, 0, 1}};
    const double rx[3][3] = {{1, 0, 0}, {0, cb, -sb}, {0, sb, cb}};
    const double rz2[3][3] = {{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}};
    double t[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) t[i][j] += rz1[i][k] * rx[k][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) m.rotation[i][j] += t[i][k] * rz2[k][j];
    for (double& o : m.offset) o = shift(random);
    auto moved = [&m](const Generated::Point& p, int axis) {
      return ((m.rotation[axis][0] * p.x + m.rotation[axis][1] * p.y) + m.rotation[axis][2] * p.z) + m.offset[axis];
    };
    std::vector<char> receptor_touched(size_t(receptor_text.residues), 0), ligand_touched(size_t(ligand_text.residues), 0);
    for (const Generated::Point& l : ligand_text.points) {
      if (l.residue < 0) continue;
      const double x = moved(l, 0), y = moved(l, 1), z = moved(l, 2);
      for (const Generated::Point& r : receptor_text.points) {
        if (r.residue < 0) continue;
        const double d2 = (x - r.x) * (x - r.x) + (y - r.y) * (y - r.y) + (z - r.z) * (z - r.z);
        if (d2 < 25) receptor_touched[size_t(r.residue)] = ligand_touched[size_t(l.residue)] = 1;
      }
    }
    int interface = 0, in_slab = 0;
    for (const Generated::Point& r : receptor_text.points)
      if (r.marker && receptor_touched[size_t(r.residue)]) ++interface, in_slab += std::fabs(r.z) <= h;
    for (const Generated::Point& l : ligand_text.points)
      if (l.marker && ligand_touched[size_t(l.residue)]) ++interface, in_slab += std::fabs(moved(l, 2)) <= h;
    SlabCounts counts;
    ASSERT_TRUE(slab.measure(m, scratch, counts));
    EXPECT_EQ(counts.interface, interface) << trial;
    EXPECT_EQ(counts.in_slab, in_slab) << trial;
    contacts += interface > 0;
    outside += interface > in_slab;
  }
  // The placements touch often, and not only within the slab.
  EXPECT_GT(contacts, 100);
  EXPECT_GT(outside, 50);
}

}  // namespace ruvo
