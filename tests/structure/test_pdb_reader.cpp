// read_pdb: the record scan, line pieces, the hierarchy and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/fatal.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

// A record in the standard columns; name4 is the 4-column name field (13-16) as it stands.
std::string pdb_line(const char* record, int serial, const char* name4, char alt, const char* residue, char chain,
                     int number, char icode, double x, double y, double z, double occupancy, double b,
                     const char* segment, const char* element, const char* charge) {
  char line[200];
  std::snprintf(line, sizeof line, "%-6s%5d %-4s%c%-3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f      %-4s%2s%2s\n",
                record, serial, name4, alt, residue, chain, number, icode, x, y, z, occupancy, b, segment, element,
                charge);
  return line;
}

Molecule read_text(const std::string& name, const std::string& text) {
  Molecule m;
  read_pdb(write_fixture(name, text).c_str(), m);
  return m;
}

FatalError read_failure(const std::string& path) {
  Molecule m;
  try {
    read_pdb(path.c_str(), m);
  } catch (const FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no stop";
  return FatalError(-1, "");
}

}  // namespace

TEST(ReadPdb, RecordFieldsAsScanned) {
  const struct {
    const char* label;
    std::string line;
    const char* serial;
    const char* name;
    char alt_loc;
    const char* residue_name;
    char chain;
    int residue_number;
    char insertion_code;
    float x, y, z, occupancy, b;
    const char* segment_id;
    const char* element;
    const char* charge;
  } cases[] = {
      // Generated lines in the standard columns.
      {"element in its columns, the chain as segment",
       pdb_line("ATOM", 1, " N", ' ', "TYR", 'A', 10, ' ', -25.955, 27.759, -13.751, 1, 99.26, "", "N", ""),
       "1", "N", ' ', "TYR", 'A', 10, ' ', -25.955f, 27.759f, -13.751f, 1, 99.26f, "A", "N", ""},
      // The occupancy ends at column 60: a temperature factor that fills its field keeps its digits.
      {"temperature factor filling its field",
       pdb_line("ATOM", 2, " CA", ' ', "TYR", 'A', 10, ' ', 1, 2, 3, 1, 199.26, "", "C", ""), "2", "CA", ' ', "TYR",
       'A', 10, ' ', 1, 2, 3, 1, 199.26f, "A", "C", ""},
      {"occupancy below 1 and temperature factor of 100",
       pdb_line("ATOM", 3, " CA", ' ', "TYR", 'A', 10, ' ', 1, 2, 3, 0.5, 100, "", "C", ""), "3", "CA", ' ', "TYR",
       'A', 10, ' ', 1, 2, 3, 0.5f, 100, "A", "C", ""},
      {"segment id and element",
       pdb_line("ATOM", 7, " CA", ' ', "GLY", 'B', 3, ' ', 1, 2, 3, 0.5, 20, "PROA", "C", ""), "7", "CA", ' ',
       "GLY", 'B', 3, ' ', 1, 2, 3, 0.5f, 20, "PROA", "C", ""},
      {"charge after one-letter element",
       pdb_line("ATOM", 8, " NZ", ' ', "LYS", 'B', 3, ' ', 1, 2, 3, 1, 20, "PROA", "N", "1+"), "8", "NZ", ' ',
       "LYS", 'B', 3, ' ', 1, 2, 3, 1, 20, "PROA", "N", "1+"},
      {"charge after two-letter element",
       pdb_line("HETATM", 9, "FE", ' ', "HEM", 'A', 500, ' ', 1, 2, 3, 1, 20, "PROA", "FE", "2+"), "9", "FE", ' ',
       "HEM", 'A', 500, ' ', 1, 2, 3, 1, 20, "PROA", "FE", "2+"},
      {"alternate location after a 4-character name",
       pdb_line("ATOM", 10, "HD21", 'A', "ASN", 'A', 5, ' ', 1, 2, 3, 0.5, 20, "", "H", ""), "10", "HD21", 'A',
       "ASN", 'A', 5, ' ', 1, 2, 3, 0.5f, 20, "A", "H", ""},
      {"alternate location after a 3-character name",
       pdb_line("ATOM", 11, " OG1", 'A', "THR", 'A', 6, ' ', 1, 2, 3, 0.5, 20, "", "O", ""), "11", "OG1", 'A',
       "THR", 'A', 6, ' ', 1, 2, 3, 0.5f, 20, "A", "O", ""},
      {"alternate location after a 1-character name",
       pdb_line("ATOM", 12, " N", 'B', "THR", 'A', 6, ' ', 1, 2, 3, 0.5, 20, "", "N", ""), "12", "N", 'B', "THR",
       'A', 6, ' ', 1, 2, 3, 0.5f, 20, "A", "N", ""},
      {"five-digit serial after HETATM",
       pdb_line("HETATM", 12345, " O", ' ', "HOH", 'W', 1, ' ', 1, 2, 3, 1, 20, "", "O", ""), "12345", "O", ' ',
       "HOH", 'W', 1, ' ', 1, 2, 3, 1, 20, "W", "O", ""},
      {"insertion code after a 4-digit residue number",
       pdb_line("ATOM", 13, " CA", ' ', "ALA", 'A', 1234, 'A', 1, 2, 3, 1, 20, "", "C", ""), "13", "CA", ' ', "ALA",
       'A', 1234, 'A', 1, 2, 3, 1, 20, "A", "C", ""},
      {"negative residue number",
       pdb_line("ATOM", 14, " CA", ' ', "ALA", 'A', -12, ' ', 1, 2, 3, 1, 20, "", "C", ""), "14", "CA", ' ', "ALA",
       'A', -12, ' ', 1, 2, 3, 1, 20, "A", "C", ""},
      {"touching coordinates split by the widths",
       pdb_line("ATOM", 15, " CA", ' ', "ALA", 'A', 1, ' ', -26.266, -125.413, 3, 1, 20, "", "C", ""), "15", "CA",
       ' ', "ALA", 'A', 1, ' ', -26.266f, -125.413f, 3, 1, 20, "A", "C", ""},
      {"record name alone", "ATOM  \n", "", "", '\0', "", '\0', 0, '\0', 0, 0, 0, 0, 0, "", "", ""},
      {"carriage return before the newline",
       "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 20.00      PROA C\r\n", "1", "CA", ' ', "ALA",
       'A', 1, ' ', 1, 2, 3, 1, 20, "PROA", "C", ""},
      {"no number between z and column 60",
       "ATOM      1  CA  ALA A   1       1.000   2.000   3.000       20.00      PROA C\n", "1", "CA", ' ', "ALA", 'A', 1,
       ' ', 1, 2, 3, 0, 0, "PROA", "C", ""},
      // Real lines, as the files in tests/data and the examples hold them.
      {"membrane-oriented protein, temperature factor of 199.14",
       "ATOM      2  CA  TYR A  10     -25.035  28.564 -12.891  1.00199.14      A    C  \n", "2", "CA", ' ', "TYR",
       'A', 10, ' ', -25.035f, 28.564f, -12.891f, 1, 199.14f, "A", "C", ""},
      // A 4-decimal z runs into column 55 and is read whole, as the widths give it.
      {"membrane marker atom",
       "HETATM 1171  N   DUM  1171     -50.000  -6.000 -13.4233                         \n", "1171", "N", ' ', "DUM",
       ' ', 1171, ' ', -50, -6, -13.4233f, 0, 0, "", "", ""},
      {"chain in column 22, no segment id, element in 77-78",
       "ATOM      1  N   ILE A 966      35.766 -18.676  -0.213  1.00  1.00           N  \n", "1", "N", ' ', "ILE",
       'A', 966, ' ', 35.766f, -18.676f, -0.213f, 1, 1, "A", "N", ""},
      {"bilayer lipid: 4-character residue name and segment id",
       "ATOM      1  N   POPC    1      13.748  12.582  58.560  1.00  0.00      MEMB\n", "1", "N", ' ', "POPC", ' ', 1,
       ' ', 13.748f, 12.582f, 58.56f, 1, 0, "MEMB", "", ""},
      {"bilayer water",
       "ATOM   7011  OH2 TIP3    1      11.900  10.210  69.250  1.00  0.00      TIP3 O\n", "7011", "OH2", ' ', "TIP3",
       ' ', 1, ' ', 11.9f, 10.21f, 69.25f, 1, 0, "TIP3", "O", ""},
      // Surface-marked docking input: type and partial charge stand where occupancy, temperature
      // factor, segment, element and charge would (the line's last two characters are a piece of their own).
      {"surface-marked docking input",
       "ATOM  18396  N   GLN H   1     -28.292   9.602  -1.827  2     1 1.63         -0.15\n", "18396", "N", ' ',
       "GLN", 'H', 1, ' ', -28.292f, 9.602f, -1.827f, 2, 1, "H", "-", "0."},
      {"negative charge",
       "ATOM      9  OE2 GLU A  31      19.337 -33.417   4.861  1.00 71.44           O1-\n", "9", "OE2", ' ', "GLU",
       'A', 31, ' ', 19.337f, -33.417f, 4.861f, 1, 71.44f, "A", "O", "1-"},
      {"alternate location and insertion code",
       "ATOM    413  CA BSER H  52A     10.250  -3.375  22.625  0.40 15.80           C  \n", "413", "CA", 'B', "SER",
       'H', 52, 'A', 10.25f, -3.375f, 22.625f, 0.4f, 15.8f, "H", "C", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Molecule m = read_text("record.pdb", c.line);
    ASSERT_EQ(m.atom_count, 1);
    EXPECT_STREQ(m.serials[0], c.serial);
    EXPECT_STREQ(m.atom_names[0], c.name);
    EXPECT_EQ(m.alt_locs[0], c.alt_loc);
    EXPECT_STREQ(m.residue_names[0], c.residue_name);
    EXPECT_EQ(m.chain_ids[0], c.chain);
    EXPECT_EQ(m.residue_numbers[0], c.residue_number);
    EXPECT_EQ(m.insertion_codes[0], c.insertion_code);
    EXPECT_EQ(m.xs[0], c.x);
    EXPECT_EQ(m.ys[0], c.y);
    EXPECT_EQ(m.zs[0], c.z);
    EXPECT_EQ(m.occupancies[0], c.occupancy);
    EXPECT_EQ(m.temperature_factors[0], c.b);
    EXPECT_STREQ(m.segment_ids[0], c.segment_id);
    EXPECT_STREQ(m.elements[0], c.element);
    EXPECT_STREQ(m.charges[0], c.charge);
    // The three copies of the coordinates agree after reading.
    EXPECT_EQ(m.coords[0][0], c.x);
    EXPECT_EQ(m.coords[2][0], c.z);
    EXPECT_EQ(m.segments[0].residues[0].atoms[0].z, c.z);
    EXPECT_EQ(m.ordinals[0], 1);
  }
}

TEST(ReadPdb, WhichPiecesAreRecords) {
  const std::string atom = "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 20.00      PROA C";
  const std::string long_tail(120, 'x');
  const struct {
    const char* label;
    std::string text;
    int count;
  } cases[] = {
      {"last line without a newline", atom + "\n" + atom, 2},
      {"short last line without a newline", atom + "\nATOM  ", 2},
      {"other records skipped", "HEADER x\nREMARK ATOM\n" + atom + "\nTER\natom  \nATOM\nEND\n", 1},
      {"a long line counts once", atom + long_tail + "\n" + atom + "\n", 2},
      // The second 80-character piece of this line begins a record of its own.
      {"a later piece that is a record", atom + std::string(80 - atom.size(), ' ') + "HETATM    2  O\n", 2},
      {"an 80-column line and its newline", atom + " 1-\n" + atom + "\n", 2},
      {"empty lines and NUL bytes", std::string("\n\n") + atom + "\n" + std::string("\0ATOM\n", 6), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_text("pieces.pdb", c.text).atom_count, c.count);
  }
}

TEST(ReadPdb, HierarchyFollowsSegmentIdsAndResidueNumbers) {
  // Segment ids (the chain where columns 73-76 are blank): A A A | PROA PROA (other chain, same
  // number) | B | PROB | A again. The element changes inside segment A and splits nothing.
  std::string text = pdb_line("ATOM", 101, " N", ' ', "GLY", 'A', 1, ' ', 0, 0, 0, 1, 0, "", "N", "") +
                     pdb_line("ATOM", 102, " C", ' ', "ALA", 'A', 1, ' ', 0, 0, 0, 1, 0, "", "C", "") +
                     pdb_line("ATOM", 105, " O", ' ', "ALA", 'A', 2, ' ', 0, 0, 0, 1, 0, "", "O", "") +
                     pdb_line("ATOM", 106, " C", ' ', "ALA", 'A', 3, ' ', 0, 0, 0, 1, 0, "PROA", "C", "") +
                     pdb_line("ATOM", 107, " C", ' ', "SER", 'B', 3, ' ', 0, 0, 0, 1, 0, "PROA", "C", "") +
                     pdb_line("ATOM", 108, " O", ' ', "SER", 'B', 3, ' ', 0, 0, 0, 1, 0, "", "O", "") +
                     pdb_line("ATOM", 109, " CA", ' ', "LYS", 'B', 4, ' ', 0, 0, 0, 1, 0, "PROB", "C", "") +
                     pdb_line("ATOM", 110, " N", ' ', "LYS", 'A', 4, ' ', 0, 0, 0, 1, 0, "", "N", "");
  Molecule m = read_text("hierarchy.pdb", text);
  ASSERT_EQ(m.atom_count, 8);
  ASSERT_EQ(m.segment_count, 5);
  const struct {
    const char* name;
    int atoms;
    std::vector<std::pair<int, const char*>> residues;  // number and name
  } expected[] = {{"A", 3, {{1, "ALA"}, {2, "ALA"}}},
                  {"PROA", 2, {{3, "SER"}}},
                  {"B", 1, {{3, "SER"}}},
                  {"PROB", 1, {{4, "LYS"}}},
                  {"A", 1, {{4, "LYS"}}}};
  int ordinal = 1;
  for (int s = 0; s < m.segment_count; ++s) {
    SCOPED_TRACE(s);
    const Segment& segment = m.segments[s];
    EXPECT_STREQ(segment.name, expected[s].name);
    EXPECT_EQ(segment.atom_count, expected[s].atoms);
    EXPECT_EQ(m.segment_atom_counts[s], expected[s].atoms);
    ASSERT_EQ(segment.residue_count, static_cast<int>(expected[s].residues.size()));
    EXPECT_EQ(m.segment_residue_counts[s], segment.residue_count);
    for (int r = 0; r < segment.residue_count; ++r) {
      const Residue& residue = segment.residues[r];
      EXPECT_EQ(residue.number, expected[s].residues[r].first);
      EXPECT_STREQ(residue.name, expected[s].residues[r].second);
      for (const Atom& atom : residue.atoms) EXPECT_EQ(atom.ordinal, ordinal++);
    }
  }
  EXPECT_EQ(ordinal, 9);
  // Serial numbers are kept as text and never identify atoms.
  EXPECT_STREQ(m.segments[0].residues[0].atoms[0].serial, "101");
  EXPECT_EQ(m.segments[0].residues[0].atom_count, 2);
  EXPECT_EQ(m.segments[1].residues[0].atom_count, 2);
}

TEST(ReadPdb, OneRecordAndReadingAgain) {
  Molecule m = read_text("many.pdb", pdb_line("ATOM", 1, " CA", ' ', "ALA", 'A', 1, ' ', 1, 2, 3, 1, 0, "", "C", "") +
                                         pdb_line("ATOM", 2, " CB", ' ', "ALA", 'A', 1, ' ', 1, 2, 3, 1, 0, "", "C", ""));
  ASSERT_EQ(m.atom_count, 2);
  read_pdb(write_fixture("one.pdb", pdb_line("HETATM", 1, " O", ' ', "HOH", 'W', 7, ' ', 4, 5, 6, 1, 0, "", "O", ""))
               .c_str(),
           m);
  EXPECT_EQ(m.atom_count, 1);
  EXPECT_EQ(m.segment_count, 1);
  ASSERT_EQ(m.segments.size(), 1u);
  ASSERT_EQ(m.segments[0].residues.size(), 1u);
  ASSERT_EQ(m.segments[0].residues[0].atoms.size(), 1u);
  EXPECT_EQ(m.segments[0].residues[0].number, 7);
  EXPECT_EQ(m.coords.size(), 1);
  EXPECT_EQ(m.coords[1][0], 5.0f);
}

TEST(ReadPdb, Refusals) {
  const std::string good = pdb_line("ATOM", 99999, " CA", ' ', "ALA", 'A', 1, ' ', 1, 2, 3, 1, 0, "", "C", "");
  std::string overflow = good;
  overflow.replace(6, 5, "*****");
  const std::string numbering = write_fixture("stars.pdb", good + overflow + good);
  const std::string empty = write_fixture("empty.pdb", "HEADER nothing here\nEND\n");
  const std::string missing = ::testing::TempDir() + "no_such_file.pdb";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {numbering, "Error in atom numbering (#2 - 0 (*****))\n"},
      {empty, "No ATOM or HETATM record in " + empty + "\n"},
      {missing, " (EE) No such file or directory: " + missing + "\n"},
      {::testing::TempDir(), " (EE) Is a directory: " + ::testing::TempDir() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FatalError e = read_failure(c.path);
    EXPECT_EQ(e.status, exit_bad_input);
    EXPECT_EQ(e.stream, stderr);
    EXPECT_EQ(e.what(), c.message);
  }
}

}  // namespace ruvo
