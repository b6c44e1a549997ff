// The comparison of a model (receptor side and ligand side) with a known complex: fnat, fnonnat,
// clashes, iRMSD, LRMSD and DockQ, computed plainly, one structure at a time.
#pragma once

#include <string>
#include <vector>

#include "structure/molecule.hpp"

namespace ruvo {

// The native's chains of each side, as --native-chains names them ("AB:C"; '_' is a blank chain).
struct NativeChains {
  int given = 0;
  std::string receptor, ligand;
};

// Reads "R:L" into chains; false when the text is not of that form.
bool parse_native_chains(const char* text, NativeChains& chains);

// Element H; with blank element columns, an atom name whose first letter after any digits is H.
bool is_hydrogen(const char* element, const char* name);
// A residue named DUM: the membrane markers of OPM files, never part of a contact or interface.
bool is_membrane_marker(const char* residue_name);
// Atoms a and b (from 0) of one residue: the same chain, number, insertion code and name.
bool same_residue(const Molecule& molecule, size_t a, size_t b);

// One residue with its heavy atoms (hydrogens left out), in file order.
struct ComparedResidue {
  char chain_id = ' ';
  char name[5] = {};
  char code = 'X';  // the one-letter code the alignment compares
  std::vector<std::string> atom_names;
  std::vector<double> xyz;  // x, y, z per atom
};

struct ComparedChain {
  char id = ' ';
  std::vector<ComparedResidue> residues;
};

// The chains of a molecule in the order they first appear, without hydrogens and DUM residues;
// coordinates from molecule.coords (the ones that move).
std::vector<ComparedChain> compared_chains(const Molecule& molecule);

// The global alignment of two one-letter sequences (match 5, mismatch 0, a gap of length k
// costs 4 + 0.5 (k - 1), end gaps alike): for each position of a, the aligned position of b or -1.
std::vector<int> align_sequences(const std::string& a, const std::string& b);

struct NativeMeasures {
  double dockq = 0, fnat = 0, fnonnat = 0, irmsd = 0, lrmsd = 0;
  int clashes = 0;
  const char* quality = "incorrect";
};

const char* dockq_class(double dockq);

// The model's sides paired with the native once; compare_with_native then measures any
// placement of the same two sides.
struct NativePairing {
  // Paired residues of each side: model (chain, residue) with native (chain, residue).
  struct Pair {
    int model_chain, model_residue, native_chain, native_residue;
  };
  std::vector<Pair> receptor_pairs, ligand_pairs;
  std::vector<ComparedChain> native;
  std::vector<int> native_receptor_chains, native_ligand_chains;  // indices into native
  bool receptor_is_larger = true;                                  // the side LRMSD superposes
};

// Pairs the chains and residues of the model's receptor and ligand with the native's, or throws
// FatalError (99): a named chain the native lacks, a model chain matching none, no native contact.
void pair_with_native(const std::vector<ComparedChain>& receptor, const std::vector<ComparedChain>& ligand,
                      const std::vector<ComparedChain>& native, const NativeChains& chains, const char* receptor_path,
                      const char* ligand_path, const char* native_path, NativePairing& pairing);

NativeMeasures compare_with_native(const NativePairing& pairing, const std::vector<ComparedChain>& receptor,
                                   const std::vector<ComparedChain>& ligand);

// The least-squares superposition of moving onto fixed (x, y, z per point): rotation r (row-major)
// and translation t with fixed ~ r * moving + t.
void fit_points(const std::vector<double>& moving, const std::vector<double>& fixed, double r[9], double t[3]);

}  // namespace ruvo
