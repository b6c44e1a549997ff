// The interface in the membrane slab: measured for every pose on every thread, logged after the
// verdicts.
#include "filter/slab_criterion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "base/interrupt.hpp"
#include "base/parallel_blocks.hpp"
#include "docking/ring_pose.hpp"
#include "structure/native_comparison.hpp"

namespace ruvo {

namespace {

// Leading blanks are skipped, so " CA " and "CA" both match; the test on the third character keeps
// longer names such as "CAB" out.
bool is_ca(const char* atom_name) {
  const char* c = atom_name;
  while (*c == ' ') ++c;
  return c[0] == 'C' && c[1] == 'A' && (c[2] == '\0' || c[2] == ' ');
}

// A cell of the near map, from the map's corner; false outside it (and for NaN).
bool cell_of(const double at[3], const double origin[3], double cell, const int dims[3], long index[3]) {
  // The range is tested while the cell number is still a double, because casting NaN or a huge
  // value to long is undefined. The negated test sends NaN to the false branch. On false, index
  // may be partly filled and must not be used.
  for (int axis = 0; axis < 3; ++axis) {
    const double c = std::floor((at[axis] - origin[axis]) / cell);
    if (!(c >= 0 && c < double(dims[axis]))) return false;
    index[axis] = static_cast<long>(c);
  }
  return true;
}

}  // namespace

// Returns the first usable value and reads no further. A REMARK line whose key is followed by no
// number, or by zero, a negative or a non-finite one, is passed over and the search goes on.
float remark_half_thickness(const char* path) {
  File file = open_or_die(path, "r");
  static const char key[] = "1/2 of bilayer thickness:";
  char line[1024];
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    if (std::strncmp(line, "REMARK", 6) != 0) continue;
    const char* at = std::strstr(line, key);
    if (at == nullptr) continue;
    char* end = nullptr;
    // sizeof key counts the terminating zero, hence the - 1 to land just behind the colon. strtod
    // leaves end at its starting point when it finds no number, which the next line tests.
    const double h = std::strtod(at + sizeof key - 1, &end);
    if (end != at + sizeof key - 1 && std::isfinite(h) && h > 0) return static_cast<float>(h);
  }
  return 0;
}

// Walks the atoms run by run, comparing each with the first atom of its run, so a residue's atoms
// must stand together: if they are split by another residue, they count as two.
SlabInterface::Residues SlabInterface::residues_of(const Molecule& molecule) {
  Residues residues;
  const size_t n = static_cast<size_t>(molecule.atom_count);
  size_t k = 0;
  while (k < n) {
    size_t end = k + 1;
    while (end < n && same_residue(molecule, end, k)) ++end;
    if (!is_membrane_marker(molecule.residue_names[k])) {
      // The next residue number is the count of markers so far. This holds because a marker is
      // pushed exactly when a run has a heavy atom: a run of hydrogens alone adds nothing to
      // of_atom, xyz or marker and uses up no number.
      const int residue = static_cast<int>(residues.marker.size() / 3);
      long marker = -1, first = -1;
      for (size_t a = k; a < end; ++a) {
        if (is_hydrogen(molecule.elements[a], molecule.atom_names[a])) continue;
        if (first < 0) first = static_cast<long>(a);
        // The first CA wins, so a second one in the same residue (an alternate position, say) does
        // not move the marker.
        if (marker < 0 && is_ca(molecule.atom_names[a])) marker = static_cast<long>(a);
        residues.of_atom.push_back(residue);
        for (int axis = 0; axis < 3; ++axis) residues.xyz.push_back(molecule.coords[axis][a]);
      }
      if (first >= 0) {
        const size_t at = static_cast<size_t>(marker >= 0 ? marker : first);
        for (int axis = 0; axis < 3; ++axis) residues.marker.push_back(molecule.coords[axis][at]);
      }
    }
    k = end;
  }
  return residues;
}

// Members are initialised in the order the class declares them, so receptor_ has to stay declared
// ahead of grid_, which is built from its coordinates.
SlabInterface::SlabInterface(const Molecule& receptor, const Molecule& ligand, float half_thickness)
    : half_thickness_(half_thickness),
      receptor_(residues_of(receptor)),
      ligand_(residues_of(ligand)),
      grid_(receptor_.xyz, slab_contact_distance) {
  // The receptor never moves, so its residues are placed in or out of the slab once here; the
  // ligand's depend on the pose and are tested in measure.
  for (size_t r = 0; 3 * r < receptor_.marker.size(); ++r)
    receptor_in_slab_.push_back(std::fabs(receptor_.marker[3 * r + 2]) <= half_thickness_);

  // The near map: cells flagged when a receptor atom lies closer than the contact distance
  // plus half a cell's diagonal to the cell's centre; a point of an unflagged cell is at least
  // the contact distance from every receptor atom.
  const size_t atoms = receptor_.xyz.size() / 3;
  // The box around the receptor's finite atoms. One NaN or infinite coordinate would spoil the
  // map's size, so such atoms are left out here and again when cells are flagged.
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  bool any = false;
  for (size_t p = 0; p < atoms; ++p) {
    const double* q = &receptor_.xyz[3 * p];
    if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]))) continue;
    for (int axis = 0; axis < 3; ++axis) {
      if (!any || q[axis] < low[axis]) low[axis] = q[axis];
      if (!any || q[axis] > high[axis]) high[axis] = q[axis];
    }
    any = true;
  }
  // Without a finite atom near_ stays empty, and may_touch then answers false for every point.
  if (!any) return;
  // A map of at most 16 M cells: atoms spread far apart (a broken file) get wider cells.
  for (;;) {
    const double margin = slab_contact_distance + near_cell_;
    double cells = 1;
    // The product is taken in double, so a huge extent cannot overflow before it is compared. An
    // extent of 300 on each axis gives 312 cells a side at width 1, about 30 million; at width 2
    // the margin is 7 and 157 cells a side, about 3.9 million, fit.
    for (int axis = 0; axis < 3; ++axis) cells *= std::ceil((high[axis] - low[axis] + 2 * margin) / near_cell_);
    if (cells <= double(1 << 24)) break;
    near_cell_ *= 2;
  }
  const double margin = slab_contact_distance + near_cell_;
  for (int axis = 0; axis < 3; ++axis) {
    // The margin exceeds the contact distance by a whole cell, so a point outside the map is too
    // far from the box to touch any atom. That is what lets may_touch answer false there.
    near_origin_[axis] = low[axis] - margin;
    near_dims_[axis] = static_cast<int>(std::ceil((high[axis] - low[axis] + 2 * margin) / near_cell_));
  }
  near_.assign(static_cast<size_t>(near_dims_[0]) * near_dims_[1] * near_dims_[2], 0);
  // A hair over the half diagonal, so that rounding never leaves a touching cell unflagged.
  const double reach = slab_contact_distance + near_cell_ * (std::sqrt(3.0) / 2 + 1e-6);
  for (size_t p = 0; p < atoms; ++p) {
    const double* q = &receptor_.xyz[3 * p];
    if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]))) continue;
    long from[3], to[3];
    for (int axis = 0; axis < 3; ++axis) {
      // Only the cube of cells around the atom is visited. With cells of width 1 the reach is
      // about 5.87 and the margin 6, so the cube lies inside the map and the clamps matter only
      // for rounding.
      from[axis] = std::max(0L, static_cast<long>(std::floor((q[axis] - reach - near_origin_[axis]) / near_cell_)));
      to[axis] = std::min(static_cast<long>(near_dims_[axis]) - 1,
                          static_cast<long>(std::floor((q[axis] + reach - near_origin_[axis]) / near_cell_)));
    }
    for (long i = from[0]; i <= to[0]; ++i) {
      const double dx = near_origin_[0] + (double(i) + 0.5) * near_cell_ - q[0];
      for (long j = from[1]; j <= to[1]; ++j) {
        const double dy = near_origin_[1] + (double(j) + 0.5) * near_cell_ - q[1];
        // z runs fastest, then y, then x; may_touch must compute its index in the same order.
        unsigned char* row = &near_[static_cast<size_t>((i * near_dims_[1] + j) * near_dims_[2])];
        for (long k = from[2]; k <= to[2]; ++k) {
          const double dz = near_origin_[2] + (double(k) + 0.5) * near_cell_ - q[2];
          if (dx * dx + dy * dy + dz * dz < reach * reach) row[k] = 1;
        }
      }
    }
  }
}

// False is final, true is only a hint: a flagged cell may hold points beyond the contact distance,
// so measure still asks the grid.
bool SlabInterface::may_touch(double x, double y, double z) const {
  if (near_.empty()) return false;
  const double at[3] = {x, y, z};
  long index[3];
  if (!cell_of(at, near_origin_, near_cell_, near_dims_, index)) return false;
  return near_[static_cast<size_t>((index[0] * near_dims_[1] + index[1]) * near_dims_[2] + index[2])] != 0;
}

// Needs every mark in scratch to be zero on entry and leaves them so on return, even when it
// returns false. Marks are undone through the touched lists, so the cost of clearing follows the
// interface and not the size of the structures. counts is written only on success.
bool SlabInterface::measure(const PoseMotion* motions, int copies, Scratch& scratch, SlabCounts& counts) const {
  // New elements start at zero, but a vector already of this size is left as it is, so this does
  // not clear marks from an earlier pose.
  scratch.receptor_marked.resize(receptor_.marker.size() / 3);
  scratch.ligand_marked.resize(ligand_.marker.size() / 3);
  long interface = 0, in_slab = 0;
  for (int copy = 0; copy < copies; ++copy) {
    const double(&r)[3][3] = motions[copy].rotation;
    const double* o = motions[copy].offset;
    const size_t atoms = ligand_.xyz.size() / 3;
    for (size_t a = 0; a < atoms; ++a) {
      const double x = ligand_.xyz[3 * a], y = ligand_.xyz[3 * a + 1], z = ligand_.xyz[3 * a + 2];
      const double px = ((r[0][0] * x + r[0][1] * y) + r[0][2] * z) + o[0];
      const double py = ((r[1][0] * x + r[1][1] * y) + r[1][2] * z) + o[1];
      const double pz = ((r[2][0] * x + r[2][1] * y) + r[2][2] * z) + o[2];
      if (!may_touch(px, py, pz)) continue;
      bool touched = false;
      grid_.near(px, py, pz, slab_contact_distance, [&](int p, double) {
        // Set before the early return below: a ligand atom that meets only receptor residues
        // already marked is still in contact, and its own residue must count.
        touched = true;
        const int residue = receptor_.of_atom[static_cast<size_t>(p)];
        if (scratch.receptor_marked[static_cast<size_t>(residue)] != 0) return;
        scratch.receptor_marked[static_cast<size_t>(residue)] = 1;
        scratch.receptor_touched.push_back(residue);
      });
      const int residue = ligand_.of_atom[a];
      if (touched && scratch.ligand_marked[static_cast<size_t>(residue)] == 0) {
        scratch.ligand_marked[static_cast<size_t>(residue)] = 1;
        scratch.ligand_touched.push_back(residue);
      }
    }
    // Counted and unmarked within the copy's turn, so the next copy starts afresh, while receptor
    // marks last through all copies. If one receptor residue touches ligand residue 10 of both
    // copies, the interface is 3: two for the ligand, one for the receptor.
    for (int residue : scratch.ligand_touched) {
      scratch.ligand_marked[static_cast<size_t>(residue)] = 0;
      const double* m = &ligand_.marker[3 * static_cast<size_t>(residue)];
      // The slab is bounded in z alone, so only the marker's moved z is worked out. The marker
      // decides even when other atoms of the residue made the contact.
      const double z = ((r[2][0] * m[0] + r[2][1] * m[1]) + r[2][2] * m[2]) + o[2];
      ++interface;
      in_slab += std::fabs(z) <= half_thickness_;
    }
    scratch.ligand_touched.clear();
  }
  for (int residue : scratch.receptor_touched) {
    scratch.receptor_marked[static_cast<size_t>(residue)] = 0;
    ++interface;
    in_slab += receptor_in_slab_[static_cast<size_t>(residue)];
  }
  scratch.receptor_touched.clear();
  scratch.ligand_touched.clear();
  // Two counts of 16 bits keep 54,000 poses in a fifth of a megabyte; more residues than that
  // in one interface would take two structures of over 30,000 residues pressed together.
  if (interface > 65535) return false;
  // in_slab never exceeds interface, so the one range check covers both casts.
  counts.interface = static_cast<unsigned short>(interface);
  counts.in_slab = static_cast<unsigned short>(in_slab);
  return true;
}

namespace {

// The constructor only keeps the inputs. prepare must run before measure, which uses interface_,
// and measure before write_log, which reads the counts from the result.
class SlabCriterion : public PoseCriterion {
 public:
  explicit SlabCriterion(const PoseInputs& inputs) : inputs_(inputs) {}

  // Names the log through log_path, as write_log does, so the file announced and the file opened
  // cannot differ.
  void add_files(std::vector<std::string>&, std::vector<std::string>& outputs) const override {
    outputs.push_back(log_path());
  }

  void prepare() override {
    const RunOptions& options = inputs_.options;
    // A thickness given as an option takes precedence, and the receptor file is then not searched
    // for one.
    half_thickness_ = options.slab_half_thickness_given ? options.slab_half_thickness
                                                        : remark_half_thickness(inputs_.receptor_file);
    // Written as a negation so that NaN is refused along with zero, the reader's answer for "none
    // found", and negative values.
    if (!(half_thickness_ > 0))
      throw FatalError(exit_bad_input, format_message("No membrane half-thickness in %s: give --slab=H\n",
                                                      inputs_.receptor_file));
    interface_ = std::make_unique<SlabInterface>(inputs_.receptor, inputs_.ligand, half_thickness_);
  }

  void measure(RunResult& result) override {
    const RunOptions& options = inputs_.options;
    const DockingRun& run = inputs_.run;
    result.slab_half_thickness = half_thickness_;
    // Sized before the threads start: each then writes only the elements of its own poses, in slab
    // and in poses, and no lock is needed. result.poses must already have an entry for each pose.
    result.slab.assign(static_cast<size_t>(run.pose_count), SlabCounts{});
    run_in_blocks(run.pose_count, options.thread_count, 256, [&](long first, long count) {
      stop_if_interrupted();
      SlabInterface::Scratch scratch;
      std::vector<PoseMotion> ring;
      for (long i = first; i < first + count; ++i) {
        SlabCounts counts;
        bool counted;
        if (run.layout == layout_ring) {
          // Monomer 0 against its two neighbours, 1 and n - 1 (one and the same in a ring of two).
          ring_motions(run, static_cast<int>(i), ring);
          const int n = run.symmetry_order;
          const PoseMotion neighbours[2] = {ring[1], ring[static_cast<size_t>(n - 1)]};
          // In a ring of two both entries are ring[1]; measuring the pair would count that
          // neighbour's residues twice. In a ring of five they are ring[1] and ring[4].
          counted = interface_->measure(neighbours, n == 2 ? 1 : 2, scratch, counts);
        } else {
          counted = interface_->measure(pose_motion(run, static_cast<int>(i)), scratch, counts);
        }
        if (!counted)
          throw FatalError(exit_bad_input, format_message("Pose %ld of %s has more than 65535 interface residues\n",
                                                          i + 1, options.input_file));
        result.slab[static_cast<size_t>(i)] = counts;
        // At least the share F passes, so that F = 1 can; no interface fails any F above 0.
        if (options.slab_min_given && !(slab_share(counts) >= options.slab_min))
          result.poses[static_cast<size_t>(i)].failed |= failed_slab;
      }
    });
  }

  void write_log(RunResult& result) override {
    const std::string path = log_path();
    OutputFile log(path.c_str());
    const std::string header = format_message(slab_log_header, "Pose", "Score", "Interface", "InSlab", "Share");
    write_checked(log.get(), log.path(), header.data(), header.size());
    const DockingRun& run = inputs_.run;
    write_pose_lines(log, run.pose_count, inputs_.options.thread_count, [&](int first, int end, std::string& text) {
      // Room for the widest score a float can hold.
      char line[160];
      for (int i = first; i < end; ++i) {
        const SlabCounts counts = result.slab[static_cast<size_t>(i)];
        const int length = std::snprintf(line, sizeof line, slab_log_line, i + 1, double(run.scores[static_cast<size_t>(i)]),
                                         int(counts.interface), int(counts.in_slab), slab_share(counts));
        // snprintf returns the length the full line would have had, so it is capped at the 159
        // characters the buffer can hold.
        text.append(line, static_cast<size_t>(std::min<int>(length, sizeof line - 1)));
      }
    });
    log.close();
  }

 private:
  std::string log_path() const { return format_message("%s-slab.log", inputs_.options.output_basename); }

  const PoseInputs inputs_;
  float half_thickness_ = 0;
  std::unique_ptr<SlabInterface> interface_;
};

}  // namespace

std::unique_ptr<PoseCriterion> make_slab_criterion(const PoseInputs& inputs) {
  if (!inputs.options.slab_given) return nullptr;
  return std::make_unique<SlabCriterion>(inputs);
}

}  // namespace ruvo
