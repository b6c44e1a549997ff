// --slab and --slab-min: every pose's interface residues and the share of them in the membrane
// slab |z| <= h of the receptor's frame.
#pragma once

#include <memory>
#include <vector>

#include "docking/pose.hpp"
#include "filter/other_criteria.hpp"
#include "filter/run_result.hpp"
#include "structure/contact_grid.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

// Residues of either partner with a heavy atom closer than this to the other partner's.
constexpr double slab_contact_distance = 5.0;

// The BASE-slab.log lines.
constexpr const char* slab_log_header = "# %5s %10s %9s %7s %7s\n";
constexpr const char* slab_log_line = "  %5d %10.3f %9d %7d %7.3f\n";

// h of the receptor file's "1/2 of bilayer thickness:" REMARK line (as membrane databases write
// it), or 0 when it has none with a number above zero.
float remark_half_thickness(const char* path);

// The interface of one placement of the ligand against the receptor, counted by residue.
// Residues are runs of atoms sharing chain, number, insertion code and name; hydrogens and
// residues named DUM (membrane markers) never touch anything. A residue lies in the slab when
// its CA does, else its first atom.
class SlabInterface {
 public:
  SlabInterface(const Molecule& receptor, const Molecule& ligand, float half_thickness);

  // What a pose's interface marks, kept by each thread from one pose to the next.
  struct Scratch {
    std::vector<unsigned char> receptor_marked, ligand_marked;
    std::vector<int> receptor_touched, ligand_touched;
  };
  // The ligand's atoms as read, moved by motion (p' = rotation·p + offset); false when the
  // interface has more residues than a count holds.
  bool measure(const PoseMotion& motion, Scratch& scratch, SlabCounts& counts) const {
    return measure(&motion, 1, scratch, counts);
  }
  // The same against several copies of the ligand at once (a ring's monomer 0 against its two
  // neighbours): a receptor residue counts once however many copies it touches, each copy's
  // residues count apart.
  bool measure(const PoseMotion* motions, int copies, Scratch& scratch, SlabCounts& counts) const;

 private:
  struct Residues {
    std::vector<int> of_atom;    // the residue of each heavy atom kept, in their order
    std::vector<double> xyz;     // the heavy atoms kept, as read
    std::vector<double> marker;  // x, y, z of each residue's CA or first atom
  };
  static Residues residues_of(const Molecule& molecule);
  // Whether some receptor atom may be near a point of the cell: most ligand atoms of a pose
  // are nowhere near the receptor, and one look at a byte costs less than the grid's 27 cells
  // (all 54,000 poses of 1KXQ on one thread: 4.0 s against 5.2 s without it, the median of
  // three paired runs; bench_slab).
  bool may_touch(double x, double y, double z) const;

  double half_thickness_;
  Residues receptor_, ligand_;
  std::vector<unsigned char> receptor_in_slab_;
  ContactGrid grid_;
  double near_origin_[3] = {0, 0, 0};
  double near_cell_ = 1;
  int near_dims_[3] = {0, 0, 0};
  std::vector<unsigned char> near_;
};

// nullptr without --slab or --slab-min.
std::unique_ptr<PoseCriterion> make_slab_criterion(const PoseInputs& inputs);

}  // namespace ruvo
