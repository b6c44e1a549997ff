// write_pdb: the record layout, where the values come from, and byte identity with printf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/fatal.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "reference_pdb.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

const char* const three_atoms =
    "HETATM 1001  CA  GLY A  -5       1.000   2.000   3.000  1.00 20.00      PROA C\n"
    "ATOM   1007 HD21 ASN A  12     -10.5    0.0625  -0.0004 0.50  5.25           H  \n"
    "ATOM   1008  FE  HEM  9999    10000.000  -1000.000 1.0    1.00  0.00      HETA FE2+\n"
    "ATOM   1009 \n";

}  // namespace

TEST(WritePdb, RecordsInFileOrderThenEnd) {
  Molecule m;
  read_pdb(write_fixture("three_atoms.pdb", three_atoms).c_str(), m);
  const std::string out = ::testing::TempDir() + "three_atoms_out.pdb";
  write_pdb(out.c_str(), m);
  // Serials become ordinals; HETATM becomes ATOM; columns 17 and 27 stay blank. The third
  // record shows the widths at work on input (10000.000 is read as 10000.00 and 0), the fourth
  // a record that ended early: empty texts, zeros and a blank chain.
  const char* expected =
      "ATOM      1  CA  GLY A  -5       1.000   2.000   3.000  1.00 20.00      PROA C  \n"
      "ATOM      2 HD21 ASN A  12     -10.500   0.062  -0.000  0.50  5.25      H       \n"
      "ATOM      3  FE  HEM  9999    10000.000   0.000-1000.000  0.00  1.00      1.000.00\n"
      "ATOM      4              0       0.000   0.000   0.000  0.00  0.00              \n"
      "END\n";
  EXPECT_EQ(read_file(out), expected);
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

// The fast record writer against snprintf of the named formats, over many random records.
TEST(PutAtomRecord, ByteIdenticalToSnprintf) {
  std::mt19937_64 random(20261222);
  const char* names[] = {"", "N", "CA", "OG1", "HD21", "C1'"};
  const char* residues[] = {"", "A", "GL", "ALA"};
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
  char fast[2048], slow[2048];
  for (int k = 0; k < 300000; ++k) {
    const char* name = names[random() % std::size(names)];
    const char* residue = residues[random() % std::size(residues)];
    const char chain = "A bZ"[random() % 4];
    const char* segment = segments[random() % std::size(segments)];
    const char* element = short_texts[random() % std::size(short_texts)];
    const char* charge = short_texts[random() % std::size(short_texts)];
    const int ordinal = any_int(), number = any_int();
    const float x = any_float(), y = any_float(), z = any_float(), occupancy = any_float(), b = any_float();
    char* end = put_atom_record(fast, ordinal, name, residue, chain, number, x, y, z, occupancy, b, segment,
                                element, charge);
    const int length = snprintf_atom_record(slow, sizeof slow, ordinal, name, residue, chain, number, x, y, z,
                                            occupancy, b, segment, element, charge);
    ASSERT_EQ(std::string(fast, end), std::string(slow, length))
        << "x=" << x << " y=" << y << " z=" << z << " occupancy=" << occupancy << " b=" << b;
  }
}

// Most records of real files fit their columns and take the fixed-layout path: values near
// every column limit, halfway cases and negative zeros, against snprintf.
TEST(PutAtomRecord, RecordsThatFitTheirColumnsByteIdenticalToSnprintf) {
  std::mt19937_64 random(7);
  const char* names[] = {"", "N", "CA", "OG1", "HD21"};
  const char* texts[] = {"", "A", "GL", "ALA", "POPC"};
  const char* short_texts[] = {"", "N", "FE"};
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
  char fast[2048], slow[2048];
  for (int k = 0; k < 1000000; ++k) {
    const char* name = names[random() % std::size(names)];
    const char* residue = texts[random() % std::size(texts)];
    const char* segment = texts[random() % std::size(texts)];
    const char* element = short_texts[random() % std::size(short_texts)];
    const char* charge = short_texts[random() % std::size(short_texts)];
    const int ordinal = static_cast<int>(random() % 2 ? random() % 100002 : random() % 12000000);
    const int number = static_cast<int>(static_cast<int64_t>(random() % 11002) - 1001);
    const char chain = "A \0z"[random() % 4];
    const float x = coordinate(14000), y = coordinate(1400), z = coordinate(140);
    const float occupancy = coordinate(1200), b = coordinate(120);
    char* end = put_atom_record(fast, ordinal, name, residue, chain, number, x, y, z, occupancy, b, segment, element,
                                charge);
    const int length = snprintf_atom_record(slow, sizeof slow, ordinal, name, residue, chain, number, x, y, z,
                                            occupancy, b, segment, element, charge);
    ASSERT_EQ(std::string(fast, end), std::string(slow, length))
        << "x=" << x << " y=" << y << " z=" << z << " occupancy=" << occupancy << " b=" << b;
  }
}

TEST(PutAtomRecord, NulChainIsWrittenAsBlank) {
  char line[2048];
  char* end = put_atom_record(line, 1, "CA", "ALA", '\0', 1, 0, 0, 0, 0, 0, "", "", "");
  EXPECT_EQ(std::string(line, end).substr(17, 5), "ALA  ");
  EXPECT_EQ(std::memchr(line, '\0', end - line), nullptr);
}

}  // namespace ruvo
