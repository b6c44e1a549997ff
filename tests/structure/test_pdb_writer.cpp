// write_pdb: the record layout, where the values come from, and byte identity with printf.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "base/fatal.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/selection.hpp"
#include "reference_pdb.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

const char* const three_atoms =
    "HETATM 1001  CA  GLY A  -5       1.000   2.000   3.000  1.00 20.00      PROA C\n"
    "ATOM   1007 HD21 ASN A  12     -10.5    0.0625  -0.0004 0.50  5.25           H  \n"
    "ATOM   1008  FE  HEM  9999    10000.000  -1000.000 1.0    1.00  0.00      HETA FE2+\n"
    "ATOM   1009 \n";

// The record as snprintf of the named format writes it: the reference put_atom_record must equal.
std::string reference_record(const Atom& atom, const Residue& residue, const Segment& segment, float x, float y,
                             float z) {
  char line[2048];
  const int length = snprintf_atom_record(line, sizeof line, atom, residue.name, residue.number, segment.name, x, y, z);
  return std::string(line, length);
}

std::string record_of(const Atom& atom, const Residue& residue, const Segment& segment, float x, float y, float z) {
  char line[pdb_record_room];
  return std::string(line, put_atom_record(line, atom, residue.name, residue.number, segment.name, x, y, z));
}

void set_text(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

}  // namespace

TEST(WritePdb, RecordsInFileOrderThenEnd) {
  Molecule m;
  read_pdb(write_fixture("three_atoms.pdb", three_atoms).c_str(), m);
  const std::string out = ::testing::TempDir() + "three_atoms_out.pdb";
  write_pdb(out.c_str(), m);
  // Serials become ordinals; HETATM becomes ATOM. The second record has no segment id, so its
  // chain stands in for one. The third shows the widths at work on input (10000.000 is read
  // as 10000.00 and 0) and columns 73-80 read where they stand in a line the widths shifted;
  // the fourth a record that ended early: empty texts, zeros and blanks for its characters.
  // ("F" read from column 80 of the shifted line is no charge, so it is not written.)
  const char* expected =
      "ATOM      1  CA  GLY A  -5       1.000   2.000   3.000  1.00 20.00      PROA C  \n"
      "ATOM      2 HD21 ASN A  12     -10.500   0.062  -0.000  0.50  5.25      A    H  \n"
      "ATOM      3  FE  HEM  9999    10000.000   0.000-1000.000  0.00  1.00      HE  TA  \n"
      "ATOM      4              0       0.000   0.000   0.000  0.00  0.00              \n"
      "END\n";
  EXPECT_EQ(read_file(out), expected);
}

// A name that is no regular file is written into, not replaced: renaming a finished file over
// /dev/null (as root) would turn the device into a file for everyone.
TEST(WritePdb, SpecialFilesAreWrittenIntoNotReplaced) {
  Molecule m;
  read_pdb(write_fixture("special.pdb", three_atoms).c_str(), m);
  const std::string pipe = ::testing::TempDir() + "special_pipe";
  std::remove(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(pipe); });
  write_pdb(pipe.c_str(), m);
  reader.join();
  struct stat status;
  ASSERT_EQ(stat(pipe.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(received.substr(0, 6), "ATOM  ");
  EXPECT_EQ(received.substr(received.size() - 4), "END\n");
  std::remove(pipe.c_str());
}

// In runs on several threads: byte for byte the one-thread file, whatever the run length (runs
// that start in the middle of a residue, at a segment's first atom, after an empty residue or
// segment), with records wider than the fixed layout, hybrid-36 serials and cleared columns.
TEST(WritePdb, RunsOnSeveralThreadsWriteTheOneThreadFile) {
  std::string text;
  char line[128];
  for (int k = 0; k < 60; ++k) {
    std::snprintf(line, sizeof line, "ATOM  %5d %-4s %-4sA%4d%c   %8.3f%8.3f%8.3f  1.00 20.00      %-4s%2s%2s\n", k + 1,
                  k % 4 == 3 ? "HD21" : " CA", k % 7 == 0 ? "POPC" : "ALA", k / 5 - 3, k % 10 == 6 ? 'A' : ' ',
                  k * 1.5 - 40, k % 9 == 0 ? 999.5 : 2.0, -0.0004 * k, k < 30 ? "PROA" : "MEMB",
                  k % 11 == 0 ? "-0" : "C", k % 13 == 0 ? "2+" : "");
    text += line;
  }
  Molecule m;
  read_pdb(write_fixture("runs.pdb", text).c_str(), m);
  ASSERT_EQ(m.atom_count, 60);
  ASSERT_EQ(m.segment_count, 2);
  for (int k = 40; k < 60; ++k) m.coords[1][k] = k == 50 ? NAN : 1e6f * static_cast<float>(k);
  for (Residue& residue : m.segments[1].residues)
    for (Atom& atom : residue.atoms) atom.ordinal += 99969;  // 100,000 and on: hybrid-36
  m.segments[0].residues.insert(m.segments[0].residues.begin() + 3, Residue{});
  m.segments.insert(m.segments.begin() + 1, Segment{});
  const std::string one = ::testing::TempDir() + "runs_one.pdb", many = ::testing::TempDir() + "runs_many.pdb";
  write_pdb(one.c_str(), m);
  const std::string expected = read_file(one);
  ASSERT_NE(expected.find("A0000"), std::string::npos);
  for (int threads : {2, 3, 7})
    for (int records_per_run : {1, 2, 3, 5, 7, 59, 64}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, runs of " + std::to_string(records_per_run));
      write_pdb_in_runs(many.c_str(), m, threads, records_per_run);
      EXPECT_EQ(read_file(many), expected);
    }

  // Coordinates from a block of the caller's, into a file the caller names.
  CoordinateBlock moved = m.coords;
  for (int k = 0; k < 60; ++k) moved[0][k] = -static_cast<float>(k);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    {
      WholeFile file(many.c_str());
      put_pdb_records(file, m, moved, threads, 4);
      file.commit();
    }
    Molecule same = m;
    same.coords = moved;
    write_pdb(one.c_str(), same);
    EXPECT_EQ(read_file(many), read_file(one));
  }
}

TEST(WritePdb, CoordinatesComeFromTheBlockOnly) {
  Molecule m;
  read_pdb(write_fixture("block.pdb", three_atoms).c_str(), m);
  m.xs[0] = 99;
  m.segments[0].residues[0].atoms[0].y = 99;
  m.coords[2][0] = -7.5f;
  const std::string out = ::testing::TempDir() + "block_out.pdb";
  write_pdb(out.c_str(), m);
  EXPECT_EQ(read_file(out).substr(0, 54), "ATOM      1  CA  GLY A  -5       1.000   2.000  -7.500");
}

TEST(WritePdb, UncreatableFileStops) {
  Molecule m;
  read_pdb(write_fixture("stop.pdb", three_atoms).c_str(), m);
  const std::string out = ::testing::TempDir() + "no_such_dir/out.pdb";
  try {
    write_pdb(out.c_str(), m);
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, exit_bad_input);
    EXPECT_EQ(e.what(), " (EE) No such file or directory: " + out + "\n");
  }
}

// What goes in comes out: conformers, insertion residues sharing a number, 4-letter residue
// names, charges with signs, the chain standing in for a blank segment id.
TEST(WritePdb, FieldsKeptAsRead) {
  Molecule m;
  read_pdb(write_fixture("kept.pdb",
                         "ATOM    411  CA ASER H  52      10.125  -3.500  22.750  0.60 15.20           C  \n"
                         "ATOM    412  CA BSER H  52      10.250  -3.375  22.625  0.40 15.80           C  \n"
                         "ATOM    414  CA  TYR H  52A     11.500  -1.500  21.000  1.00116.50           C  \n"
                         "ATOM    415  OG1ATHR H  52B     12.000  -1.000  20.000  0.50 18.00           O1-\n"
                         "ATOM   7011  OH2 TIP3    1      11.900  10.210  69.250  1.00  0.00      TIP3 O\n")
               .c_str(),
           m);
  const std::string out = ::testing::TempDir() + "kept_out.pdb";
  write_pdb(out.c_str(), m);
  EXPECT_EQ(read_file(out),
            "ATOM      1  CA ASER H  52      10.125  -3.500  22.750  0.60 15.20      H    C  \n"
            "ATOM      2  CA BSER H  52      10.250  -3.375  22.625  0.40 15.80      H    C  \n"
            "ATOM      3  CA  TYR H  52A     11.500  -1.500  21.000  1.00116.50      H    C  \n"
            "ATOM      4  OG1ATHR H  52B     12.000  -1.000  20.000  0.50 18.00      H    O1-\n"
            "ATOM      5  OH2 TIP3    1      11.900  10.210  69.250  1.00  0.00      TIP3 O  \n"
            "END\n");
}

// Columns 77-80 hold an element and a charge or nothing: the partial charge a docking program
// keeps there ("-0.15" read as element "-" and charge "0.") would make readers refuse the file.
TEST(WritePdb, OnlyElementsAndChargesInTheirColumns) {
  const struct {
    const char* columns_77_80;
    const char* written;
  } cases[] = {{" C  ", " C  "}, {"FE2+", "FE2+"}, {" N1+", " N1+"}, {" O1-", " O1-"},
               {" -0.", "    "}, {"  0.", "    "}, {" C+1", " C  "}, {"1+  ", "    "}, {" C 2", " C  "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns_77_80);
    Molecule m;
    read_pdb(write_fixture("columns.pdb", std::string("ATOM      1  CA  GLY A   1       1.000   2.000   3.000  1.00 "
                                                      "20.00      PROA") +
                                              c.columns_77_80 + "\n")
                 .c_str(),
             m);
    const std::string out = ::testing::TempDir() + "columns_out.pdb";
    write_pdb(out.c_str(), m);
    EXPECT_EQ(read_file(out).substr(76, 4), c.written);
  }
}

// The fast record writer against snprintf of the named formats, over many random records.
TEST(PutAtomRecord, ByteIdenticalToSnprintf) {
  std::mt19937_64 random(20261222);
  const char* names[] = {"", "N", "CA", "OG1", "HD21", "C1'"};
  const char* residues[] = {"", "A", "GL", "ALA", "POPC"};
  const char* segments[] = {"", "A", "PROA", "1.63"};
  const char* short_texts[] = {"", "N", "FE", "2", "-0"};
  const float specials[] = {0.0f, -0.0f, 0.0625f, -0.0625f, 0.0005f, -0.0004f, 0.125f, 2.5f, 9999.9995f,
                            -999.9995f, 10000.0f, -1000.0f, 123456.789f, 1e30f, -1e30f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min()};
  auto any_float = [&]() -> float {
    switch (random() % 4) {
      case 0: return specials[random() % std::size(specials)];
      case 1: return static_cast<float>(static_cast<int>(random() % 4000001) - 2000000) / 2000.0f;
      case 2: {
        uint32_t bits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
      default: return std::ldexp(static_cast<float>(random() % 100000) / 100000.0f - 0.5f, int(random() % 40) - 10);
    }
  };
  auto any_int = [&]() -> int {
    switch (random() % 3) {
      case 0: return static_cast<int>(random() % 100000);
      case 1: return static_cast<int>(static_cast<int64_t>(random() % 40000) - 20000);
      default: return static_cast<int>(static_cast<uint32_t>(random()));
    }
  };
  for (int k = 0; k < 300000; ++k) {
    Atom atom;
    Residue residue;
    Segment segment;
    set_text(atom.name, sizeof atom.name, names[random() % std::size(names)]);
    set_text(residue.name, sizeof residue.name, residues[random() % std::size(residues)]);
    set_text(segment.name, sizeof segment.name, segments[random() % std::size(segments)]);
    set_text(atom.element, sizeof atom.element, short_texts[random() % std::size(short_texts)]);
    set_text(atom.charge, sizeof atom.charge, short_texts[random() % std::size(short_texts)]);
    atom.chain_id = "A bZ"[random() % 4];
    atom.alt_loc = "A \0B"[random() % 4];
    atom.insertion_code = "A \0z"[random() % 4];
    atom.ordinal = any_int();
    residue.number = any_int();
    atom.occupancy = any_float();
    atom.temperature_factor = any_float();
    const float x = any_float(), y = any_float(), z = any_float();
    ASSERT_EQ(record_of(atom, residue, segment, x, y, z), reference_record(atom, residue, segment, x, y, z))
        << "x=" << x << " y=" << y << " z=" << z << " occupancy=" << atom.occupancy
        << " b=" << atom.temperature_factor;
  }
}

// Most records of real files fit their columns and take the fixed-layout path: values near
// every column limit, halfway cases and negative zeros, serials on both sides of 99,999,
// against snprintf.
TEST(PutAtomRecord, RecordsThatFitTheirColumnsByteIdenticalToSnprintf) {
  std::mt19937_64 random(7);
  const char* names[] = {"", "N", "CA", "OG1", "HD21"};
  const char* texts[] = {"", "A", "GL", "ALA", "POPC"};
  const char* short_texts[] = {"", "N", "FE", "1-"};
  const float limits[] = {9999.9995f, 9999.999f, 10000.0f, -999.9995f, -999.999f, -1000.0f, 999.995f,
                          999.99f,    -99.995f,  -99.99f,  -100.0f,    0.0005f,   -0.0005f, 0.005f,
                          -0.005f,    0.0625f,   -0.0625f, 0.0f,       -0.0f,     1e-30f,   -1e-30f};
  auto coordinate = [&](double range) -> float {
    switch (random() % 4) {
      case 0: return limits[random() % std::size(limits)];
      case 1: return static_cast<float>(static_cast<int64_t>(random() % 40000001) - 20000000) / 2000.0f;
      case 2: return static_cast<float>(static_cast<int64_t>(random() % 200001) - 100000) / 16.0f;
      default: return static_cast<float>((double(random() % 1000000) / 1000000.0 - 0.3) * range);
    }
  };
  for (int k = 0; k < 1000000; ++k) {
    Atom atom;
    Residue residue;
    Segment segment;
    set_text(atom.name, sizeof atom.name, names[random() % std::size(names)]);
    set_text(residue.name, sizeof residue.name, texts[random() % std::size(texts)]);
    set_text(segment.name, sizeof segment.name, texts[random() % std::size(texts)]);
    set_text(atom.element, sizeof atom.element, short_texts[random() % std::size(short_texts)]);
    set_text(atom.charge, sizeof atom.charge, short_texts[random() % std::size(short_texts)]);
    atom.ordinal = static_cast<int>(random() % 2 ? random() % 100002 : random() % 90000000);
    residue.number = static_cast<int>(static_cast<int64_t>(random() % 11002) - 1001);
    atom.chain_id = "A \0z"[random() % 4];
    atom.alt_loc = "A \0B"[random() % 4];
    atom.insertion_code = " \0AB"[random() % 4];
    const float x = coordinate(14000), y = coordinate(1400), z = coordinate(140);
    atom.occupancy = coordinate(1200);
    atom.temperature_factor = coordinate(120);
    ASSERT_EQ(record_of(atom, residue, segment, x, y, z), reference_record(atom, residue, segment, x, y, z))
        << "x=" << x << " y=" << y << " z=" << z << " occupancy=" << atom.occupancy
        << " b=" << atom.temperature_factor;
  }
}

TEST(PutAtomRecord, NulCharactersAreWrittenAsBlanks) {
  Atom atom;
  Residue residue;
  Segment segment;
  atom.ordinal = 1;
  set_text(atom.name, sizeof atom.name, "CA");
  set_text(residue.name, sizeof residue.name, "ALA");
  const std::string line = record_of(atom, residue, segment, 0, 0, 0);
  EXPECT_EQ(line.substr(16, 6), " ALA  ");
  EXPECT_EQ(line[26], ' ');
  EXPECT_EQ(line.find('\0'), std::string::npos);
}

// Serials keep their five columns past 99,999 in the hybrid-36 form other PDB readers take.
TEST(SerialText, DecimalThenHybrid36) {
  const struct {
    int ordinal;
    const char* text;
  } exact[] = {{1, "    1"},
               {99999, "99999"},
               {100000, "A0000"},
               {100001, "A0001"},
               {100035, "A000Z"},
               {100036, "A0010"},
               {43770015, "ZZZZZ"},
               {43770016, "a0000"},
               {87440031, "zzzzz"},
               {87440032, "87440032"}};
  for (const auto& c : exact) {
    char text[12];
    serial_text(c.ordinal, text);
    EXPECT_STREQ(text, c.text) << c.ordinal;
  }
}

namespace {

// One atom per chain, in the order given, each with a segment id of its own so that only the
// chain column is at stake (' ' for a blank chain).
Molecule chains_molecule(const std::string& name, const std::string& chains) {
  std::string text;
  for (size_t k = 0; k < chains.size(); ++k) {
    char line[160];
    std::snprintf(line, sizeof line, "ATOM  %5zu  CA  ALA %c%4zu       1.000   2.000   3.000  1.00  0.00      S%03zu C\n",
                  k + 1, chains[k], k + 1, k);
    text += line;
  }
  Molecule m;
  read_pdb(write_fixture(name, text).c_str(), m);
  return m;
}

}  // namespace

const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", small = "abcdefghijklmnopqrstuvwxyz",
                  digits = "0123456789";

// Ligand chains the receptor also has take the first names that neither the receptor nor the
// ligand's other chains use, capitals, then small letters, then digits, in order of appearance;
// the others keep their name.
TEST(LigandChainRenaming, ClashingChainsTakeTheFirstFreeNames) {
  const struct {
    std::string receptor;
    std::string ligand;
    std::string written;  // the ligand's chains as written, atom by atom
    std::vector<std::string> remarks;
  } cases[] = {
      {"A", "A", "B", {"REMARK   1 LIGAND CHAIN B WAS A\n"}},
      {"AB", "BBAC", "DDEC", {"REMARK   1 LIGAND CHAIN D WAS B\n", "REMARK   1 LIGAND CHAIN E WAS A\n"}},
      {"A", "AB", "CB", {"REMARK   1 LIGAND CHAIN C WAS A\n"}},
      {"ABA", "H", "H", {}},
      {"b", "B", "B", {}},  // chain identifiers are case-sensitive
      // A blank chain beside a blank chain would read as one chain.
      {" ", "  ", "AA", {"REMARK   1 LIGAND CHAIN A WAS  \n"}},
      {"A", " ", " ", {}},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", "BA", "YZ", {"REMARK   1 LIGAND CHAIN Y WAS B\n", "REMARK   1 LIGAND CHAIN Z WAS A\n"}},
      // No capital left: small letters, then digits.
      {capitals, "A", "a", {"REMARK   1 LIGAND CHAIN a WAS A\n"}},
      {capitals, "AZ", "ab", {"REMARK   1 LIGAND CHAIN a WAS A\n", "REMARK   1 LIGAND CHAIN b WAS Z\n"}},
      // Z is the ligand's own, so A finds no capital.
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "AZ", "aZ", {"REMARK   1 LIGAND CHAIN a WAS A\n"}},
      {capitals + " ", "  A", "aab", {"REMARK   1 LIGAND CHAIN a WAS  \n", "REMARK   1 LIGAND CHAIN b WAS A\n"}},
      {capitals + small, "A", "0", {"REMARK   1 LIGAND CHAIN 0 WAS A\n"}},
      // Several chains: z is kept, so the clashing ones go to the digits.
      {capitals + "abcdefghijklmnopqrstuvwxy", "zAzBCz", "z0z12z",
       {"REMARK   1 LIGAND CHAIN 0 WAS A\n", "REMARK   1 LIGAND CHAIN 1 WAS B\n", "REMARK   1 LIGAND CHAIN 2 WAS C\n"}},
      // 62 chains in the complex: the last free name, wherever it is.
      {capitals + small + "012346789", "A", "5", {"REMARK   1 LIGAND CHAIN 5 WAS A\n"}},
      {capitals + small + "012345678", "9", "9", {}},
      {capitals + small + "012345678", "   ", "   ", {}},  // a blank chain is one chain, however many atoms
      {capitals + small + "012345678", "A", "9", {"REMARK   1 LIGAND CHAIN 9 WAS A\n"}},
      {"AB", "C#a", "C#a", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("receptor '" + c.receptor + "', ligand '" + c.ligand + "'");
    const Molecule receptor = chains_molecule("renaming_receptor.pdb", c.receptor);
    const Molecule ligand = chains_molecule("renaming_ligand.pdb", c.ligand);
    const ChainRenaming renaming = ligand_chain_renaming(receptor, ligand);
    std::string written;
    for (char chain : ligand.chain_ids) written += renaming.chain[static_cast<unsigned char>(chain)];
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(renaming.remarks, c.remarks);
  }
}

// A complex of more than 62 chains stops, whether or not a ligand chain clashes: the count is
// the receptor's distinct chains and the ligand's, a blank chain counting once.
TEST(LigandChainRenaming, MoreThan62ChainsStop) {
  const struct {
    std::string receptor;
    std::string ligand;
    int chains;
  } cases[] = {
      {capitals + small + digits, "A", 63},
      {capitals + small + digits, "#", 63},  // no clash, still no file readers can take apart
      {capitals + small + digits, "AB ", 65},
      {capitals + small + "012345678" + " ", "A", 63},
      {capitals + small + "012345678" + "  ", "  ", 63},
      {capitals + small + "012345678", " A", 63},
      {capitals, small + digits + "A", 63},
      {"A", capitals + small + digits + "!", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("receptor '" + c.receptor + "', ligand '" + c.ligand + "'");
    const Molecule receptor = chains_molecule("renaming_receptor.pdb", c.receptor);
    const Molecule ligand = chains_molecule("renaming_ligand.pdb", c.ligand);
    try {
      ligand_chain_renaming(receptor, ligand);
      ADD_FAILURE() << "no stop";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exit_bad_input);
      EXPECT_EQ(e.stream, stderr);
      EXPECT_EQ(e.what(), "More than 62 chains in one PDB file: " + std::to_string(c.chains) + "\n");
    }
  }
}

// The remarks, the receptor, TER in 80 columns, the ligand's records from its moved coordinates
// with serials running on and chains renamed, END.
TEST(WriteComplexPdb, ReceptorTerLigandEnd) {
  Molecule receptor, ligand;
  read_pdb(write_fixture("complex_receptor.pdb",
                         "ATOM    500  N   VAL A  74      33.712   5.092  26.910  1.00 12.00      RECA N\n"
                         "ATOM    501  CA  VAL A  74      33.541   3.897  27.797  1.00 12.00      RECA C\n"
                         "ATOM    502  CA  GLY B   2      30.000   1.000  20.000  1.00 10.00      RECB C\n")
               .c_str(),
           receptor);
  read_pdb(write_fixture("complex_ligand.pdb",
                         "ATOM      1  N   THR A  85      19.981 -11.426  21.143  1.00  2.00      LIGA N\n"
                         "ATOM      2  CA  THR A  85      20.471 -10.398  20.180  1.00  2.00      LIGA C\n"
                         "HETATM    3 HD21 ASN C  86A     21.000 -10.000  19.000  0.50  3.00      LIGC H\n")
               .c_str(),
           ligand);
  for (int j = 0; j < ligand.atom_count; ++j) ligand.coords[0][j] += 100;  // as moved into a pose
  const std::string out = ::testing::TempDir() + "complex_out.pdb";
  write_complex_pdb(out.c_str(), receptor, ligand, ligand_chain_renaming(receptor, ligand));
  EXPECT_EQ(read_file(out),
            "REMARK   1 LIGAND CHAIN D WAS A\n"
            "ATOM      1  N   VAL A  74      33.712   5.092  26.910  1.00 12.00      RECA N  \n"
            "ATOM      2  CA  VAL A  74      33.541   3.897  27.797  1.00 12.00      RECA C  \n"
            "ATOM      3  CA  GLY B   2      30.000   1.000  20.000  1.00 10.00      RECB C  \n"
            "TER                                                                             \n"
            "ATOM      4  N   THR D  85     119.981 -11.426  21.143  1.00  2.00      LIGA N  \n"
            "ATOM      5  CA  THR D  85     120.471 -10.398  20.180  1.00  2.00      LIGA C  \n"
            "ATOM      6 HD21 ASN C  86A    121.000 -10.000  19.000  0.50  3.00      LIGC H  \n"
            "END\n");
  // The ligand itself is left as read: its next pose is written from the same records.
  EXPECT_EQ(ligand.chain_ids[0], 'A');
  EXPECT_EQ(ligand.segments[0].residues[0].atoms[0].ordinal, 1);
}

// Files without segment ids (zdock's inputs) have their chain written as the segment: a renamed
// ligand chain must not keep its old letter there, or a reader that goes by segments (ruvo's own
// selections, ruvo -p over these complexes) sees the ligand in the receptor's chain.
TEST(WriteComplexPdb, RenamedChainIsNoLongerTheSegmentOfTheReceptor) {
  Molecule receptor, ligand;
  read_pdb(write_fixture("stand_in_receptor.pdb",
                         "ATOM      1  CA  VAL A  74      33.541   3.897  27.797  1.00 12.00           C\n"
                         "ATOM      2  CA  GLY A  85      30.000   1.000  20.000  1.00 10.00           C\n")
               .c_str(),
           receptor);
  read_pdb(write_fixture("stand_in_ligand.pdb",
                         "ATOM      1  CA  THR A  85      20.471 -10.398  20.180  1.00  2.00           C\n")
               .c_str(),
           ligand);
  const std::string out = ::testing::TempDir() + "stand_in_complex.pdb";
  write_complex_pdb(out.c_str(), receptor, ligand, ligand_chain_renaming(receptor, ligand));
  Molecule complex;
  read_pdb(out.c_str(), complex);
  ASSERT_EQ(complex.atom_count, 3);
  EXPECT_EQ(complex.chain_ids[2], 'B');
  Selection receptor_side, ligand_side;
  match_atoms("/A/85/CA", receptor_side, complex);
  match_atoms("/B/85/CA", ligand_side, complex);
  EXPECT_EQ(receptor_side.ordinals, std::vector<int>{2});
  EXPECT_EQ(ligand_side.ordinals, std::vector<int>{3});
}

TEST(SerialText, DecimalAsSnprintfUpTo99999) {
  for (int ordinal = 0; ordinal <= 99999; ++ordinal) {
    char text[12], reference[12];
    serial_text(ordinal, text);
    std::snprintf(reference, sizeof reference, "%5d", ordinal);
    ASSERT_STREQ(text, reference);
  }
}

namespace {

// Records of every layout: fixed ones with 1- to 4-character names, and records that widen
// whatever their coordinates (a 5-digit residue number, an occupancy beyond its columns).
const char* const template_fixture =
    "ATOM      1  N   SER A   1      10.125  -3.500  22.750  1.00 15.20      PROA N  \n"
    "ATOM      2  CA  SER A   1      10.250  -3.375  22.625  1.00 15.80      PROA C  \n"
    "ATOM      3 HD21 ASN A   2      11.500  -1.500  21.000  1.00116.50      PROA H  \n"
    "ATOM      4  CA  GLY B12345      12.000  -1.000  20.000  0.50 18.00      PROB C  \n"
    "ATOM      5  OG1ATHR B  12      12.000  -1.000  20.000  0.50 18.00      PROB O1-\n"
    "ATOM      6  CA  TIP3   1      11.900  10.210  69.250123456.0  0.00      TIP3 O  \n"
    "ATOM      7  CA  ALA    2       1.900   0.210   9.250  1.00  0.00      TIP3 C  \n";

// Coordinates of a pose: most fit their columns, halfway cases and negative zeros included;
// now and then one widens its field or is not a number.
void random_pose(std::mt19937_64& random, CoordinateBlock& coords, bool widen) {
  const float awkward[] = {-1000.0f, 10000.0f, 123456.5f, -0.0f, -0.0004f, 0.0625f, -999.9995f, 9999.9995f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < coords.size(); ++i)
      coords[axis][i] = static_cast<float>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1024.0f;
  if (widen) coords[random() % 3][random() % coords.size()] = awkward[random() % std::size(awkward)];
}

}  // namespace

// Each file made from the template, with one set of bytes reused across files and templates,
// against write_pdb and write_complex_pdb of the same coordinates.
TEST(PoseFileTemplate, ByteIdenticalToTheWritersForAnyCoordinates) {
  Molecule mixed, fixed, receptor;
  read_pdb(write_fixture("template_mixed.pdb", template_fixture).c_str(), mixed);
  read_pdb(write_fixture("template_fixed.pdb", std::string(template_fixture, 3 * 81)).c_str(), fixed);
  read_pdb(write_fixture("template_receptor.pdb", three_atoms).c_str(), receptor);
  const ChainRenaming renaming = ligand_chain_renaming(receptor, mixed);
  ASSERT_FALSE(renaming.remarks.empty());
  const PoseFileTemplate mixed_file(mixed), fixed_file(fixed), complex_file(receptor, mixed, renaming);
  const std::string out = ::testing::TempDir() + "template_reference.pdb";
  std::mt19937_64 random(11);
  PoseFileBytes bytes;
  for (int k = 0; k < 600; ++k) {
    SCOPED_TRACE(k);
    const int which = static_cast<int>(random() % 3);
    Molecule& molecule = which == 1 ? fixed : mixed;
    random_pose(random, molecule.coords, random() % 4 == 0);
    if (which == 0) {
      mixed_file.format(mixed.coords, bytes);
      write_pdb(out.c_str(), mixed);
    } else if (which == 1) {
      fixed_file.format(fixed.coords, bytes);
      write_pdb(out.c_str(), fixed);
    } else {
      complex_file.format(mixed.coords, bytes);
      write_complex_pdb(out.c_str(), receptor, mixed, renaming);
    }
    ASSERT_EQ(std::string(bytes.bytes.data(), bytes.bytes.size()), read_file(out));
  }
}

}  // namespace ruvo
