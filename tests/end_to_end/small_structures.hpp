// The smallest structures of the binary-level tests: a three-atom ligand (chain B, segment LIGB)
// and a two-atom receptor (chain A, segment RECA), one residue each, and pose records of a
// docking output with them: one that both criteria accept, one that both reject; and the
// docking output over any two such files.
#pragma once

#include <string>

namespace ruvo {

inline const std::string small_ligand =
    "ATOM      1  N   GLY B   1      10.000  -2.500   0.250  1.00 12.00      LIGB N\n"
    "ATOM      2  CA  GLY B   1      11.250  -1.750   0.750  1.00 13.50      LIGB C\n"
    "ATOM      3  O   HOH W   3       8.000   1.000   2.000  1.00 30.00      LIGB O\n";
inline const std::string small_receptor =
    "ATOM      1  CA  ALA A  10       1.000   2.000   0.500  1.00 10.00      RECA C\n"
    "ATOM      2  CB  ALA A  10       1.500   2.500   1.000  1.00 10.00      RECA C\n";
inline const std::string accepted_pose = "0\t0\t0\t0\t0\t0\t1500.250\n";
inline const std::string rejected_pose = "0\t0.9\t0\t0\t0\t64\t1400.000\n";

// A four-line docking output naming receptor and ligand, then the pose records given.
inline std::string docking_output(const std::string& receptor, const std::string& ligand,
                                  const std::string& records = "") {
  return "128\t1.2\n0\t0\t0\n" + receptor + "\t1.000\t2.000\t0.500\n" + ligand + "\t10.000\t-1.000\t0.500\n" +
         records;
}

}  // namespace ruvo
