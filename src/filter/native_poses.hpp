// Every pose of a docking run against a known complex, fast: the receptor never moves, so what
// depends on it alone is worked out once, and each pose costs a contact search of its ligand
// against a grid of the receptor's atoms, a few 3x3 products and one 4x4 eigenvalue.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docking/pose.hpp"
#include "structure/contact_grid.hpp"
#include "structure/native_comparison.hpp"

namespace ruvo {

// The quality classes of DockQ as small numbers, worst first.
enum NativeClass : unsigned char { native_incorrect = 0, native_acceptable = 1, native_medium = 2, native_high = 3 };
NativeClass native_class(double dockq);
const char* native_class_name(unsigned char quality);

// What one thread keeps from pose to pose.
struct PoseComparisonScratch {
  std::vector<std::uint64_t> native_mark;  // per receptor residue
  std::vector<int> candidates;
  std::vector<double> moved;
  std::uint64_t stamp = 0;
};

class PoseComparison {
 public:
  // receptor and ligand as read (the ligand unmoved), paired with the native by pairing.
  PoseComparison(const NativePairing& pairing, const std::vector<ComparedChain>& receptor,
                 const std::vector<ComparedChain>& ligand);

  // The ligand moved by motion (p' = rotation·p + offset), the receptor where it stands.
  NativeMeasures measure(const PoseMotion& motion, PoseComparisonScratch& scratch) const;

 private:
  // Points of one side about their centroid, with the native's points about theirs.
  struct CentredPairs {
    int count = 0;
    double centre[3] = {0, 0, 0}, native_centre[3] = {0, 0, 0};
    double spread = 0, native_spread = 0;  // sums of squared distances from the centroids
    double cross[3][3] = {};               // cross[a][b] = sum of native a times model b, centred
  };

  // Paired residues, each a sphere about its atoms' centroid: the receptor's centres in a grid,
  // so that a ligand residue's atoms meet only those of the receptor residues whose spheres
  // come within 5 A of its own.
  struct PairedResidue {
    int first_atom = 0, atom_count = 0;
    double centre[3] = {0, 0, 0}, radius = 0;
    std::vector<int> native_partners;  // ligand side: paired receptor residues it touches in the native
  };
  std::vector<PairedResidue> receptor_residues_, ligand_residues_;
  std::vector<double> receptor_xyz_, ligand_xyz_;
  double receptor_radius_ = 0, ligand_radius_ = 0;  // the largest of each side
  std::optional<ContactGrid> receptor_centres_;
  int receptor_residue_count_ = 0;
  long native_contact_count_ = 0;

  // iRMSD: interface backbone, the receptor's fixed, the ligand's unmoved, all about one origin.
  int interface_receptor_ = 0, interface_ligand_ = 0;
  double interface_receptor_centre_[3] = {0, 0, 0}, interface_ligand_centre_[3] = {0, 0, 0};
  double interface_spread_ = 0, interface_native_spread_ = 0;
  double interface_receptor_cross_[3][3] = {}, interface_ligand_cross_[3][3] = {};
  double interface_ligand_native_sum_[3] = {0, 0, 0};

  // LRMSD: the larger side's fixed fit, and the other side's backbone against the native's.
  bool receptor_fitted_ = true;
  double fit_rotation_[3][3] = {}, fit_offset_[3] = {0, 0, 0};
  CentredPairs measured_;
};

}  // namespace ruvo
