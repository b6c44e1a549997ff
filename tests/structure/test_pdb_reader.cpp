// read_pdb: the record scan, line pieces, the hierarchy and the refusals; read_pdb against read_pdb_reference.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal.hpp"
#include "same_molecule.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_scan.hpp"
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

// read_pdb against read_pdb_reference: the same molecule, every field and the hierarchy, floats
// by their bits, or the same stop.

namespace {

// read_pdb on one thread, and in parts of any size on several: each split point lands somewhere
// else in a small file.
const int part_threads[] = {1, 2, 3, 7};

ReadOutcome read_in_parts(const std::string& path, int threads) {
  return read_outcome([threads](const char* p, Molecule& m) { read_pdb_in_parts(p, m, threads, 1); }, path.c_str());
}

std::string readers_difference(const std::string& path) {
  const ReadOutcome reference = read_outcome(read_pdb_reference, path.c_str());
  for (int threads : part_threads) {
    const std::string difference = outcome_difference(read_in_parts(path, threads), reference);
    if (!difference.empty()) return std::to_string(threads) + " threads: " + difference;
  }
  return "";
}

std::string readers_difference_on(const std::string& text) {
  return readers_difference(write_fixture("against_reference.pdb", text));
}

std::vector<std::string> pdb_files_under(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    auto ends_with = [&](const std::string& tail) {
      return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (entry.is_regular_file() && (ends_with(".pdb") || ends_with(".pdb.ms"))) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void expect_same_on_files(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readers_difference(path), "");
  }
}

// A record in the standard columns, 80 characters and a newline, to take apart.
const std::string standard = "ATOM      1  CA  ALA A   1      11.104  13.207   2.100  1.00 20.00      PROA C  \n";

// `line` with its characters from `column` (1-based) on replaced by `text`.
std::string with(std::string line, int column, const std::string& text) {
  line.replace(static_cast<size_t>(column - 1), text.size(), text);
  return line;
}

}  // namespace

TEST(ReadPdbAgainstReference, ProjectFiles) {
  const std::filesystem::path source = RUVO_SOURCE_DIR;
  std::vector<std::string> paths = pdb_files_under(source / "tests");
  const std::vector<std::string> examples = pdb_files_under(source / "examples");
  paths.insert(paths.end(), examples.begin(), examples.end());
  EXPECT_GE(paths.size(), 20u);
  expect_same_on_files(paths);
}

// The shared data set stands beside the checkout (../shared/data) where there is one.
TEST(ReadPdbAgainstReference, SharedDataFiles) {
  const std::filesystem::path shared = std::filesystem::path(RUVO_SOURCE_DIR) / ".." / "shared" / "data";
  if (!std::filesystem::is_directory(shared))
    GTEST_SKIP() << "no shared data set at " << shared.string() << ": only the project's own files are compared";
  const std::vector<std::string> paths = pdb_files_under(shared);
  EXPECT_FALSE(paths.empty());
  expect_same_on_files(paths);
}

TEST(ReadPdbAgainstReference, AwkwardRecords) {
  const std::string s = standard;
  const std::string bare = s.substr(0, 66);  // up to the temperature factor
  const std::string nul(1, '\0');
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      // Blanks that are not spaces, and bytes sscanf treats as the end.
      {"tabs between fields", "ATOM\t1\tCA\tALA\tA\t1\t11.104\t13.207\t2.100\t1.00\t20.00\tPROA\n"},
      {"tab before x", with(s, 31, "\t")},
      {"tab inside the name columns", with(s, 13, "\tCA\t")},
      {"vertical tab and form feed", with(with(s, 28, "\v"), 55, "\f")},
      {"carriage return before the newline", bare + "\r\n"},
      {"carriage return in column 28", with(s, 28, "\r")},
      {"carriage return inside a number", with(s, 35, "\r")},
      {"NUL in the record name", with(s, 3, nul)},
      {"NUL in the residue name", with(s, 19, nul)},
      {"NUL after z", with(s, 55, nul)},
      {"NUL in the segment columns", with(s, 74, nul)},
      {"NUL then a record in the same line", with(s, 40, nul + "ATOM  ")},
      {"NUL right after the newline", s + nul + s},
      {"bytes past 127", with(with(s, 14, "C\xc3\x85"), 74, "\xa0\xff")},
      // Numbers sscanf reads its own way.
      {"exponents", with(with(s, 31, "  1.5e2 1.0E+01 -2.5e-1"), 55, "  1e0 ")},
      {"exponent in z alone", with(s, 47, " 1.5e2   1.00 2E1")},
      {"exponent letter without digits", with(s, 31, "    1e      2E+     3e-")},
      {"exponent just past the width", with(s, 31, "1234.567e5")},
      {"plus signs", with(with(s, 23, "+12"), 31, "  +1.000  +2.000  +3.000 +1.00 +9.00")},
      {"sign after the digits", with(s, 31, "  1.5+2 -1.5-2.5 3.0")},
      {"touching negative coordinates", with(s, 31, " -26.266-125.413-999.999")},
      {"negative zero", with(s, 31, "  -0.000  -0.000      -0 -0.00 -0.00")},
      {"z running into the occupancy", with(s, 47, "   3.000100.00")},
      {"occupancy touching a temperature factor of 100", with(s, 55, "  1.00100.00")},
      {"temperature factor running past its columns", with(s, 55, "  1.00123.456789")},
      {"occupancy ending in column 61", with(s, 55, "   1.005.00")},
      {"z ending in column 60", with(s, 47, "        1.000")},
      {"z ending past column 60", with(s, 47, "           1.0002.00")},
      // The same off the standard columns (a tab in column 28), where the numbers are scanned one by one.
      {"occupancy touching a temperature factor, off the columns", with(with(s, 28, "\t"), 55, "  1.00100.00")},
      {"occupancy ending in column 61, off the columns", with(with(s, 28, "\t"), 55, "   1.005.00")},
      {"z ending past column 60, off the columns", with(with(s, 28, "\t"), 47, "           1.0002.00")},
      {"inf and nan", with(s, 31, "     inf    -inf     nan  nan(1)  NaN")},
      {"infinity", with(s, 31, "infinity")},
      {"hexadecimal floats", with(with(s, 31, "  0x1p4 0x1.8p1    0X10"), 55, "   0x1")},
      {"0x without digits", with(s, 31, "      0x")},
      {"lone signs", with(with(s, 23, "   -"), 31, "       -       +")},
      {"lone sign for x", with(s, 31, "       -")},
      {"lone sign for the occupancy", with(s, 55, "     -")},
      {"lone sign for the temperature factor", with(s, 55, "  1.00     +")},
      {"point first, point last, two points", with(s, 31, "    .500    5.   1.2.3")},
      {"leading zeros", with(s, 31, "0001.500-000.250 000.000")},
      {"integers of eight digits", with(s, 31, "123456789999999916777217")},
      {"seven digits and a point", with(s, 31, "1234567.9999999.-123456.")},
      {"rounding at the last place", with(s, 31, " 0.10000 9.99999 1.00001")},
      // Integers and words at and past their widths.
      {"four-digit residue number and insertion code", with(s, 23, "1234A")},
      {"five-digit residue number", with(s, 23, "12345")},
      {"negative four-digit residue number", with(s, 23, "-1234")},
      {"residue number that overflows any int", with(s, 18, "ALA A99999999999999999999")},
      {"residue number with two signs", with(s, 23, "+-12")},
      {"residue number missing", with(s, 23, "    ")},
      {"serial of nine digits", with(s, 5, "123456789")},
      {"five-digit serial after HETATM", with(s, 1, "HETATM12345")},
      {"serial touching the name", with(s, 7, "  12345CA")},
      {"serial columns blank", with(s, 7, "     ")},
      // Fields that do not end where their columns do.
      {"residue number running into column 27", with(s, 23, "  123")},
      {"negative residue number running into column 27", with(s, 23, " -123")},
      {"serial running into column 12", with(s, 7, "   12X")},
      {"left-aligned serial", with(s, 7, "12   ")},
      {"name with a blank inside", with(s, 13, " C A")},
      {"residue name running into column 21", with(s, 18, " DAB")},
      {"serial with a blank inside", with(s, 7, "1 234")},
      {"residue name with a blank inside", with(s, 18, "A B")},
      {"name columns blank", with(s, 13, "    ")},
      {"a digit in column 28", with(s, 28, "7")},
      {"x running into y", with(s, 39, "1234.567")},
      {"temperature factor running into column 67", with(s, 67, "5")},
      {"a letter in the last column of x", with(s, 38, "A")},
      {"occupancy with a blank inside, after a z that fills its columns", with(with(s, 47, "-999.999"), 55, "1 2.00")},
      {"negative occupancy of one digit", with(s, 55, " -1.00")},
      {"left-aligned residue name", with(s, 18, "U  ")},
      // Names, alternate locations, residue names.
      {"alternate location after a 3-character name", with(s, 13, " OG1A")},
      {"alternate location after a 1-character name", with(s, 13, " N  B")},
      {"alternate location after a left-aligned name", with(s, 13, "CA  A")},
      {"alternate location after a 4-character name", with(s, 13, "HD21A")},
      {"alternate location with nothing after it", "ATOM      1  OG1A"},
      {"four-character residue name", with(s, 18, "POPC")},
      {"residue name touching the chain", with(s, 18, "ALAB")},
      {"residue name of one character", with(s, 18, "  A")},
      {"chain blank, segment blank", with(with(s, 22, " "), 73, "    ")},
      {"element and charge", with(s, 73, "    FE2+")},
      // Pieces and lines.
      {"blank lines", "\n\n" + s + "\n\n" + s},
      {"last line without a newline", s + s.substr(0, 80)},
      {"short last line without a newline", s + "ATOM  "},
      {"record name alone", "ATOM  \nHETATM\nATOM  \r\nATOM\n"},
      {"79 characters", s.substr(0, 79) + "\n"},
      {"81 characters", s.substr(0, 80) + "X\n" + s},
      {"160 characters", s.substr(0, 80) + std::string(80, '9') + "\n"},
      {"160 characters, the second piece a record", s.substr(0, 80) + s.substr(0, 80) + "\n" + s},
      {"240 characters of records", s.substr(0, 80) + s.substr(0, 80) + s.substr(0, 80)},
      {"serial overflow mark", s + with(s, 7, "*****") + s},
      {"serial overflow mark on the first record", with(s, 7, "*****")},
      {"four stars", with(s, 7, " ****")},
      {"no record at all", "HEADER\nREMARK ATOM\natom  \n"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(readers_difference_on(c.text), "");
  }
}

// Off-by-one faults in the columns show where a line ends: every cut of a few kinds of lines,
// with and without a newline, alone and before a whole record.
TEST(ReadPdbAgainstReference, LinesCutAtEveryLength) {
  const std::string lines[] = {
      standard,
      "HETATM12345 HD21BPOPC Z1234A-999.999-999.999-999.999100.00199.99      MEMBFE2+\n",
      "ATOM  18396  N   GLN H   1     -28.292   9.602  -1.827  2     1 1.63         -0.15\n",
      "ATOM    413  OG1ASER H  52A     10.250  -3.375  22.625  0.40 15.80           O1-\r\n",
      "HETATM 1171  N   DUM  1171     -50.000  -6.000 -13.4233                         \n",
  };
  for (const std::string& line : lines) {
    for (size_t cut = 0; cut <= line.size(); ++cut) {
      SCOPED_TRACE(line.substr(0, cut));
      const std::string piece = line.substr(0, cut);
      EXPECT_EQ(readers_difference_on(piece), "");
      EXPECT_EQ(readers_difference_on(piece + "\n" + standard), "");
    }
  }
}

// The file is read in blocks (of 64 KiB): lines of every length from none to two pieces and a
// half, records or not, with NULs and carriage returns, land on the blocks' edges anywhere. And
// the same text from a pipe, which fread fills as it comes.
TEST(ReadPdbAgainstReference, PiecesAcrossBlocksAndFromAPipe) {
  std::mt19937 random(81);
  std::string text;
  while (text.size() < 1200 * 1024) {
    std::string line = random() % 4 == 0 ? "REMARK" : standard.substr(0, 80);
    const size_t length = random() % 200;
    while (line.size() < length) line += static_cast<char>("0123456789 .-AB\r"[random() % 16]);
    line.resize(length);
    if (random() % 50 == 0 && !line.empty()) line[random() % line.size()] = '\0';
    text += line + "\n";
  }
  EXPECT_EQ(readers_difference_on(text), "");

  // Long lines of records and a NUL starting at every distance before a block's end (256 KiB is
  // one for any block size that divides it).
  const std::string tail = standard.substr(0, 80) + standard.substr(0, 80) + std::string(90, '7') + "\n" +
                           standard + std::string("ATOM  \0 x\n", 10) + standard.substr(0, 79);
  for (size_t before = 0; before <= 170; ++before) {
    SCOPED_TRACE(before);
    std::string filler;
    const size_t start = 256 * 1024 - before;
    while (filler.size() + 40 < start) filler += "REMARK" + std::string(33, ' ') + "\n";
    filler += std::string(start - filler.size() - 1, 'R') + "\n";
    EXPECT_EQ(readers_difference_on(filler + tail), "");
  }

  const std::string fifo = ::testing::TempDir() + "pieces.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto from_pipe = [&](auto reader) {
    std::thread writer([&] {
      std::FILE* out = std::fopen(fifo.c_str(), "w");
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    });
    ReadOutcome outcome = read_outcome(reader, fifo.c_str());
    writer.join();
    return outcome;
  };
  // A pipe has no size to cut it by: several threads read it as one does.
  const ReadOutcome reference = from_pipe(read_pdb_reference);
  for (int threads : part_threads) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(outcome_difference(from_pipe([threads](const char* p, Molecule& m) { read_pdb_in_parts(p, m, threads, 1); }),
                                 reference),
              "");
  }
  std::remove(fifo.c_str());
}

// A file read in parts is cut just after a newline at or past each part's share of the bytes:
// a filler line of every length in front moves each cut through the lines that follow, so that
// records, long lines, NULs, lines of a newline alone and the serial overflow mark all come to
// stand across, just before and just after a cut, and a line longer than a whole part swallows one.
TEST(ReadPdbAgainstReference, PartsCutAnywhere) {
  const std::string s = standard;
  const std::string nul(1, '\0');
  const std::string stars = with(s, 7, "*****");
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"records", s + with(s, 23, "   2") + with(s, 73, "MEMB") + with(s, 1, "HETATM") + s},
      {"lines of 80, 81, 160 and 240 characters",
       s.substr(0, 80) + "\n" + s.substr(0, 80) + "X\n" + s.substr(0, 80) + s.substr(0, 80) + "\n" + s +
           s.substr(0, 80) + s.substr(0, 80) + s.substr(0, 80) + "\n" + s},
      {"NULs", s + nul + s + with(s, 1, "ATOM" + nul) + with(s, 79, nul) + std::string("ATOM  \0\n", 8) + s},
      {"newlines alone and blank lines", s + "\n\n\n" + s + "\n" + s},
      {"serial overflow marks in two parts", s + s + stars + s + s + s + s + stars + s},
      {"last line without a newline", s + s + s + s.substr(0, 80)},
      {"a line longer than the parts", s + std::string(700, 'R') + "\n" + s + std::string(300, ' ') + s},
      {"remarks only", "REMARK\n" + std::string(200, 'R') + "\nEND\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (size_t filler = 0; filler <= 90; ++filler) {
      SCOPED_TRACE(filler);
      const std::string path = write_fixture("parts.pdb", "REMARK" + std::string(filler, ' ') + "\n" + c.text);
      const ReadOutcome reference = read_outcome(read_pdb_reference, path.c_str());
      for (int threads : {2, 3, 5, 8}) {
        SCOPED_TRACE(threads);
        ASSERT_EQ(outcome_difference(read_in_parts(path, threads), reference), "");
      }
    }
  }
}

// Coordinates, occupancies and temperature factors of every shape the columns hold, a file of
// them at once: each float must round as strtof rounds it.
TEST(ReadPdbAgainstReference, NumbersOfEveryShape) {
  std::mt19937 random(20261222);
  auto number = [&](int width) {
    // Digits with a point anywhere or none, a minus sign or none, padded to the width.
    const int digits = 1 + static_cast<int>(random() % static_cast<unsigned>(width));
    std::string text;
    for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;
    if (point >= 0 && point <= digits && static_cast<int>(text.size()) < width) text.insert(text.begin() + point, '.');
    if (random() % 2 == 0 && static_cast<int>(text.size()) < width) text.insert(text.begin(), '-');
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
  };
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    std::string line = standard;
    line.replace(30, 24, number(8) + number(8) + number(8));
    line.replace(54, 12, number(6) + number(6));
    text += line;
  }
  EXPECT_EQ(readers_difference_on(text), "");
}

}  // namespace ruvo
