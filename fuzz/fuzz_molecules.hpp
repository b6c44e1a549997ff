// Two small fixed molecules for the targets that select atoms: several segments, negative residue numbers.
#pragma once

#include <cstring>

#include "fuzz_support.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"

namespace ruvo::fuzz {

// RECA: LYS -2, GLY -1, ALA 10; RECB: SER 5, TRP 150, ASN 1500 (a 4-character name); MEMB: one P.
constexpr const char* target_pdb =
    "ATOM      1  N   LYS A  -2       0.000   0.000   0.000  1.00 20.00      RECA N\n"
    "ATOM      2  CA  LYS A  -2       1.500  -0.500   0.250  1.00 20.00      RECA C\n"
    "ATOM      3  CB  LYS A  -2       3.000  -1.000   0.500  1.00 20.00      RECA C\n"
    "ATOM      4  N   GLY A  -1       4.500  -1.500   0.750  1.00 20.00      RECA N\n"
    "ATOM      5  CA  GLY A  -1       6.000  -2.000   1.000  1.00 20.00      RECA C\n"
    "ATOM      6  CA  ALA A  10       7.500  -2.500   1.250  1.00 20.00      RECA C\n"
    "ATOM      7  CB  ALA A  10       9.000  -3.000   1.500  1.00 20.00      RECA C\n"
    "ATOM      8  CA  SER B   5      10.500  -3.500   1.750  1.00 20.00      RECB C\n"
    "ATOM      9  OG  SER B   5      12.000  -4.000   2.000  1.00 20.00      RECB O\n"
    "ATOM     10  CA  TRP B 150      13.500  -4.500   2.250  1.00 20.00      RECB C\n"
    "ATOM     11 HD21 ASN B1500      15.000  -5.000   2.500  1.00 20.00      RECB H\n"
    "HETATM   12  P   POP M   7      16.500  -5.500   2.750  1.00 20.00      MEMB P\n";

// LIGB: MET -5, ALA 1, GLU 3; WAT: HOH -30 (a segment name of three characters).
constexpr const char* ligand_pdb =
    "ATOM      1  N   MET L  -5      10.000  -1.000   0.500  1.00 20.00      LIGB N\n"
    "ATOM      2  CA  MET L  -5      11.000  -1.500   1.500  1.00 20.00      LIGB C\n"
    "ATOM      3  CA  ALA L   1      12.000  -2.000   2.500  1.00 20.00      LIGB C\n"
    "ATOM      4  CB  ALA L   1      13.000  -2.500   3.500  1.00 20.00      LIGB C\n"
    "ATOM      5  O   ALA L   1      14.000  -3.000   4.500  1.00 20.00      LIGB O\n"
    "ATOM      6  CA  GLU L   3      15.000  -3.500   5.500  1.00 20.00      LIGB C\n"
    "ATOM      7  O   GLU L   3      16.000  -4.000   6.500  1.00 20.00      LIGB O\n"
    "HETATM    8  O   HOH W -30      17.000  -4.500   7.500  1.00 20.00      WAT  O\n";

// Read once at start, through the reader under test like any structure.
inline Molecule* read_fixture(const char* text) {
  ScratchFile file("fuzz_fixture");
  auto* molecule = new Molecule;
  read_pdb(file.fill(text, std::strlen(text)), *molecule);
  return molecule;
}

}  // namespace ruvo::fuzz
