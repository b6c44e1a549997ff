// The comparison of every pose with a known complex, from sums worked out once.
#include "filter/native_poses.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace ruvo {

namespace {

// Scores poses against a native complex by contacts, interface RMSD and ligand RMSD, joined into
// one DockQ value. The PoseComparison constructor does the work that no pose changes: residue
// spheres, the native's contacts, and centroids, spreads and cross sums of the backbone atoms.
// measure then moves only the ligand's spheres, and the atoms of residues that come near the
// receptor, and gets both RMSDs from the stored sums without visiting the backbone atoms again.
// The helpers above the constructor supply those sums and the least-squares rotation by Horn's
// quaternion method.
const ComparedResidue& residue_of(const std::vector<ComparedChain>& chains, int chain, int residue) {
  return chains[static_cast<size_t>(chain)].residues[static_cast<size_t>(residue)];
}

// The atom of that name in a residue, or -1.
int atom_named(const ComparedResidue& residue, const char* name) {
  // If a name occurs twice in a residue, the first one wins.
  for (size_t k = 0; k < residue.atom_names.size(); ++k)
    if (residue.atom_names[k] == name) return static_cast<int>(k);
  return -1;
}

// Backbone atoms present in both residues: model then native coordinates, appended.
void backbone_pairs(const ComparedResidue& model, const ComparedResidue& native, std::vector<double>& model_xyz,
                    std::vector<double>& native_xyz) {
  for (const char* name : {"N", "CA", "C", "O"}) {
    const int m = atom_named(model, name), n = atom_named(native, name);
    // An atom missing on either side is dropped from both lists. This keeps them equally long and
    // index-aligned, which add_cross and fixed_fit rely on.
    if (m < 0 || n < 0) continue;
    for (int axis = 0; axis < 3; ++axis) {
      model_xyz.push_back(model.xyz[static_cast<size_t>(3 * m + axis)]);
      native_xyz.push_back(native.xyz[static_cast<size_t>(3 * n + axis)]);
    }
  }
}

// An empty list gives the origin: the divisor becomes 1, so no NaN arises.
void centroid(const std::vector<double>& xyz, double c[3]) {
  const size_t n = xyz.size() / 3;
  c[0] = c[1] = c[2] = 0;
  for (size_t k = 0; k < n; ++k)
    for (int axis = 0; axis < 3; ++axis) c[axis] += xyz[3 * k + static_cast<size_t>(axis)];
  for (int axis = 0; axis < 3; ++axis) c[axis] /= double(n > 0 ? n : 1);
}

// The plain sum of squared distances, not divided by the number of points; measure divides once at
// the end.
double spread_about(const std::vector<double>& xyz, const double c[3]) {
  double sum = 0;
  for (size_t k = 0; k + 2 < xyz.size(); k += 3)
    for (int axis = 0; axis < 3; ++axis) {
      const double d = xyz[k + static_cast<size_t>(axis)] - c[axis];
      sum += d * d;
    }
  return sum;
}

// out[a][b] += sum of (first − cf)_a (second − cs)_b.
void add_cross(const std::vector<double>& first, const double cf[3], const std::vector<double>& second,
               const double cs[3], double out[3][3]) {
  // The length comes from first alone, so second must hold at least as many points, in the same
  // order.
  for (size_t k = 0; k + 2 < first.size(); k += 3)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        out[a][b] += (first[k + static_cast<size_t>(a)] - cf[a]) * (second[k + static_cast<size_t>(b)] - cs[b]);
}

// Horn's symmetric 4x4 matrix of s[a][b] = sum of model a times native b: its largest eigenvalue
// is the largest sum of native · (rotation · model) over rotations, and its eigenvector that
// rotation as a quaternion.
void horn_matrix(const double s[3][3], double a[4][4]) {
  // The order of s matters: with the native as rows and the model as columns, the first row and
  // column change sign, the eigenvalue stays the same and the quaternion describes the inverse
  // rotation.
  const double m[4][4] = {
      {s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0]},
      {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2]},
      {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1]},
      {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m[i][j];
}

// Cyclic Jacobi sweeps until the off-diagonal is gone: the largest eigenvalue, and its vector
// when asked for.
double largest_eigen(double a[4][4], double* vector) {
  // Starts as the identity and collects every rotation applied to a, so that column k ends up as
  // the eigenvector of a[k][k].
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // The largest entry makes the stopping test relative to the matrix's size. An all-zero matrix
  // skips the sweeps and yields eigenvalue 0 with vector (1, 0, 0, 0), the identity quaternion.
  double scale = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) scale = std::max(scale, std::fabs(a[i][j]));
  // The sweep limit guarantees an end even if rounding keeps the off-diagonal above the tolerance.
  for (int sweep = 0; sweep < 60 && scale > 0; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p)
      for (int r = p + 1; r < 4; ++r) off = std::max(off, std::fabs(a[p][r]));
    if (off <= 1e-15 * scale) break;
    for (int p = 0; p < 4; ++p)
      for (int r = p + 1; r < 4; ++r) {
        // Already zero: nothing to remove, and theta would divide by zero.
        if (a[p][r] == 0) continue;
        const double theta = (a[r][r] - a[p][p]) / (2 * a[p][r]);
        // t is the tangent of the rotation angle, the smaller root of t² + 2·theta·t − 1 = 0, so
        // the angle stays within 45 degrees. With a[p][p] = a[r][r] = a[p][r] = 1, theta is 0, t
        // is 1 and c = s = 0.707; the two diagonal entries become 0 and 2 and the off-diagonal one
        // vanishes.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns first, then rows on the result: together they form Jᵀ·a·J, which keeps a
        // symmetric and its eigenvalues unchanged. Either loop alone would break both.
        for (int k = 0; k < 4; ++k) {
          // Both old values are saved first, as each new one needs both.
          const double kp = a[k][p], kr = a[k][r];
          a[k][p] = c * kp - s * kr;
          a[k][r] = s * kp + c * kr;
        }
        for (int k = 0; k < 4; ++k) {
          const double pk = a[p][k], rk = a[r][k];
          a[p][k] = c * pk - s * rk;
          a[r][k] = s * pk + c * rk;
        }
        // The vectors take the column step only. Callers that want just the eigenvalue pass
        // nullptr and save this work.
        if (vector != nullptr)
          for (int k = 0; k < 4; ++k) {
            const double kp = v[k][p], kr = v[k][r];
            v[k][p] = c * kp - s * kr;
            v[k][r] = s * kp + c * kr;
          }
      }
  }
  // The diagonal now holds the eigenvalues in no particular order, so the largest has to be
  // searched for.
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (a[k][k] > a[best][best]) best = k;
  // v is a product of rotations, so this column has unit length; fixed_fit turns it into a
  // rotation matrix without normalising it.
  if (vector != nullptr)
    for (int k = 0; k < 4; ++k) vector[k] = v[k][best];
  return a[best][best];
}

// The rotation and offset carrying model onto native by least squares: native ~ u·model + c.
void fixed_fit(const std::vector<double>& model, const std::vector<double>& native, double u[3][3], double c[3]) {
  double cm[3], cn[3], s[3][3] = {}, a[4][4], q[4];
  centroid(model, cm);
  centroid(native, cn);
  // Model first, as horn_matrix expects, so that the quaternion turns the model onto the native
  // and not the reverse.
  add_cross(model, cm, native, cn, s);
  horn_matrix(s, a);
  largest_eigen(a, q);
  // The scalar part comes first, matching the row order of horn_matrix.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
  for (int i = 0; i < 3; ++i) {
    // With no pairs the fit is the identity and a zero offset, as both centroids are then the
    // origin.
    for (int j = 0; j < 3; ++j) u[i][j] = model.empty() ? double(i == j) : r[i][j];
    // The offset that carries the model's rotated centroid exactly onto the native's.
    c[i] = cn[i] - (u[i][0] * cm[0] + u[i][1] * cm[1] + u[i][2] * cm[2]);
  }
}

// out must not be the same array as v: out[0] is written before v[0] is read for out[1].
void times(const double m[3][3], const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

}  // namespace

// Each bound belongs to the class above it: 0.23 is acceptable, 0.49 medium and 0.80 high.
NativeClass native_class(double dockq) {
  if (dockq < 0.23) return native_incorrect;
  if (dockq < 0.49) return native_acceptable;
  if (dockq < 0.80) return native_medium;
  return native_high;
}

// The names stand in the order of the NativeClass values, which index them; a value past the last
// one reads as "incorrect".
const char* native_class_name(unsigned char quality) {
  static const char* const names[] = {"incorrect", "acceptable", "medium", "high"};
  return names[quality < 4 ? quality : 0];
}

// A residue's sphere: the centroid of its atoms and the distance to the farthest. A coordinate
// that is not finite makes the centre NaN, which the grid never finds: such a residue touches
// nothing, as no comparison with NaN holds in the plain comparison either.
void residue_sphere(const std::vector<double>& xyz, size_t first, size_t count, double centre[3], double& radius) {
  centre[0] = centre[1] = centre[2] = 0;
  // With count 0 the loop body does not run, so nothing is divided by zero and the sphere is a
  // point at the origin.
  for (size_t k = first; k < first + count; ++k)
    for (int axis = 0; axis < 3; ++axis) centre[axis] += xyz[3 * k + static_cast<size_t>(axis)] / double(count);
  radius = 0;
  for (size_t k = first; k < first + count; ++k) {
    double d2 = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = xyz[3 * k + static_cast<size_t>(axis)] - centre[axis];
      d2 += d * d;
    }
    radius = std::max(radius, std::sqrt(d2));
  }
}

// receptor and ligand must be the chain lists the pairing was made from, since its pairs hold
// indices into them. The native contacts and interface flags have to be known before the ligand
// residues' partners and the interface sums can be filled.
PoseComparison::PoseComparison(const NativePairing& pairing, const std::vector<ComparedChain>& receptor,
                               const std::vector<ComparedChain>& ligand) {
  const std::vector<ComparedChain>& native = pairing.native;
  receptor_residue_count_ = static_cast<int>(pairing.receptor_pairs.size());
  // Residues are appended in the order of the pairs, so receptor_residues_[i] belongs to
  // receptor_pairs[i] and ligand_residues_[j] to ligand_pairs[j]. The partner lists and marks
  // below depend on this shared index.
  for (int side = 0; side < 2; ++side) {
    const auto& pairs = side == 0 ? pairing.receptor_pairs : pairing.ligand_pairs;
    const auto& model = side == 0 ? receptor : ligand;
    auto& residues = side == 0 ? receptor_residues_ : ligand_residues_;
    auto& xyz = side == 0 ? receptor_xyz_ : ligand_xyz_;
    double& largest = side == 0 ? receptor_radius_ : ligand_radius_;
    for (const NativePairing::Pair& p : pairs) {
      const ComparedResidue& r = residue_of(model, p.model_chain, p.model_residue);
      PairedResidue residue;
      // Taken before the insert, while the array's end is still where this residue's atoms begin.
      residue.first_atom = static_cast<int>(xyz.size() / 3);
      residue.atom_count = static_cast<int>(r.atom_names.size());
      xyz.insert(xyz.end(), r.xyz.begin(), r.xyz.end());
      residue_sphere(xyz, static_cast<size_t>(residue.first_atom), static_cast<size_t>(residue.atom_count),
                     residue.centre, residue.radius);
      largest = std::max(largest, residue.radius);
      residues.push_back(std::move(residue));
    }
  }
  std::vector<double> centres;
  for (const PairedResidue& r : receptor_residues_) centres.insert(centres.end(), r.centre, r.centre + 3);
  // Both largest radii must be final here. Their sum plus 5 A and the margin is the widest search
  // measure can ask for, when the ligand's largest residue is looked up.
  receptor_centres_.emplace(centres, receptor_radius_ + ligand_radius_ + 5.0 + 1e-6);

  // The native's two sides: which residues touch (5 A) and which lie near the other side (10 A),
  // over every residue of their chains, paired or not.
  struct Place {
    int chain, residue;
  };
  std::vector<double> native_receptor_xyz;
  // Entry k tells which residue atom k of native_receptor_xyz belongs to, so the index the grid
  // hands back leads to its residue.
  std::vector<Place> native_receptor_atoms;
  for (int c : pairing.native_receptor_chains)
    for (size_t r = 0; r < native[static_cast<size_t>(c)].residues.size(); ++r) {
      const ComparedResidue& residue = native[static_cast<size_t>(c)].residues[r];
      native_receptor_xyz.insert(native_receptor_xyz.end(), residue.xyz.begin(), residue.xyz.end());
      for (size_t k = 0; k < residue.atom_names.size(); ++k) native_receptor_atoms.push_back({c, static_cast<int>(r)});
    }
  const ContactGrid native_grid(native_receptor_xyz, 10.0);
  // Keys of native residues: chain index times a stride plus residue index.
  long stride = 1;
  // One more than the longest chain's residue count, so keys of different chains cannot collide.
  // Chains of 120 and 80 residues give a stride of 121: residue 5 of chain 1 has key 126, and
  // near_other gets 242 entries.
  for (const ComparedChain& chain : native) stride = std::max(stride, static_cast<long>(chain.residues.size()) + 1);
  auto key = [stride](int chain, int residue) { return static_cast<long>(chain) * stride + residue; };
  std::vector<char> near_other(static_cast<size_t>(stride) * native.size(), 0);
  std::vector<std::pair<long, long>> contacts;  // (receptor key, ligand key)
  for (int c : pairing.native_ligand_chains)
    for (size_t r = 0; r < native[static_cast<size_t>(c)].residues.size(); ++r) {
      const ComparedResidue& residue = native[static_cast<size_t>(c)].residues[r];
      const long ligand_key = key(c, static_cast<int>(r));
      std::vector<long> touched;
      // Every hit of the 10 A search flags both residues as interface; only those under 25, which
      // is 5 A squared, also count as contacts.
      for (size_t k = 0; k < residue.atom_names.size(); ++k)
        native_grid.near(residue.xyz[3 * k], residue.xyz[3 * k + 1], residue.xyz[3 * k + 2], 10.0,
                         [&](int atom, double d2) {
                           const Place& place = native_receptor_atoms[static_cast<size_t>(atom)];
                           const long receptor_key = key(place.chain, place.residue);
                           near_other[static_cast<size_t>(receptor_key)] = 1;
                           near_other[static_cast<size_t>(ligand_key)] = 1;
                           if (d2 < 25.0) touched.push_back(receptor_key);
                         });
      // Residues that touch through several atoms make one contact: touched keys 7, 7, 12, 7
      // shrink to 7 and 12.
      std::sort(touched.begin(), touched.end());
      touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
      for (long t : touched) contacts.emplace_back(t, ligand_key);
    }
  // Counts contacts of unpaired residues too, though no pose can reproduce them. If 4 of 40
  // contacts involve an unpaired residue, fnat can reach 0.9 at most.
  native_contact_count_ = static_cast<long>(contacts.size());
  std::sort(contacts.begin(), contacts.end());

  // Which paired receptor residue stands for each native receptor residue.
  std::vector<int> receptor_of_native(near_other.size(), -1);
  // Entries left at -1 are native receptor residues without a counterpart; their contacts are left
  // out of the partner lists below.
  for (int i = 0; i < receptor_residue_count_; ++i) {
    const NativePairing::Pair& p = pairing.receptor_pairs[static_cast<size_t>(i)];
    receptor_of_native[static_cast<size_t>(key(p.native_chain, p.native_residue))] = i;
  }
  for (size_t j = 0; j < ligand_residues_.size(); ++j) {
    const NativePairing::Pair& p = pairing.ligand_pairs[j];
    const long ligand_key = key(p.native_chain, p.native_residue);
    for (const auto& [receptor_key, other] : contacts)
      if (other == ligand_key && receptor_of_native[static_cast<size_t>(receptor_key)] >= 0)
        ligand_residues_[j].native_partners.push_back(receptor_of_native[static_cast<size_t>(receptor_key)]);
  }

  // The interface backbone: the receptor's as it stands, the ligand's as read.
  std::vector<double> receptor_model, receptor_native, ligand_model, ligand_native;
  for (const NativePairing::Pair& p : pairing.receptor_pairs)
    if (near_other[static_cast<size_t>(key(p.native_chain, p.native_residue))])
      backbone_pairs(residue_of(receptor, p.model_chain, p.model_residue),
                     residue_of(native, p.native_chain, p.native_residue), receptor_model, receptor_native);
  for (const NativePairing::Pair& p : pairing.ligand_pairs)
    if (near_other[static_cast<size_t>(key(p.native_chain, p.native_residue))])
      backbone_pairs(residue_of(ligand, p.model_chain, p.model_residue),
                     residue_of(native, p.native_chain, p.native_residue), ligand_model, ligand_native);
  // Counts of backbone atoms, not of residues: each pair adds up to four.
  interface_receptor_ = static_cast<int>(receptor_model.size() / 3);
  interface_ligand_ = static_cast<int>(ligand_model.size() / 3);
  std::vector<double> all_native = receptor_native;
  all_native.insert(all_native.end(), ligand_native.begin(), ligand_native.end());
  double native_centre[3];
  // The native's centroid is taken over both sides together, because the interface is fitted as
  // one body. The model's centroids stay separate, as the distance between its sides changes with
  // the pose.
  centroid(all_native, native_centre);
  centroid(receptor_model, interface_receptor_centre_);
  centroid(ligand_model, interface_ligand_centre_);
  interface_spread_ =
      spread_about(receptor_model, interface_receptor_centre_) + spread_about(ligand_model, interface_ligand_centre_);
  interface_native_spread_ = spread_about(all_native, native_centre);
  add_cross(receptor_model, interface_receptor_centre_, receptor_native, native_centre, interface_receptor_cross_);
  add_cross(ligand_model, interface_ligand_centre_, ligand_native, native_centre, interface_ligand_cross_);
  // Not zero in general, because the centre is the joint one. measure needs this sum to account
  // for the shift of the whole ligand.
  for (size_t k = 0; k + 2 < ligand_native.size(); k += 3)
    for (int axis = 0; axis < 3; ++axis)
      interface_ligand_native_sum_[axis] += ligand_native[k + static_cast<size_t>(axis)] - native_centre[axis];

  // LRMSD: the larger side's backbone fitted once; the other side's sums about its centroids.
  receptor_fitted_ = pairing.receptor_is_larger;
  std::vector<double> fitted_model, fitted_native, measured_model, measured_native;
  const auto& fitted_pairs = receptor_fitted_ ? pairing.receptor_pairs : pairing.ligand_pairs;
  const auto& measured_pairs = receptor_fitted_ ? pairing.ligand_pairs : pairing.receptor_pairs;
  const auto& fitted_side = receptor_fitted_ ? receptor : ligand;
  const auto& measured_side = receptor_fitted_ ? ligand : receptor;
  // Here all pairs count, not just those near the interface.
  for (const NativePairing::Pair& p : fitted_pairs)
    backbone_pairs(residue_of(fitted_side, p.model_chain, p.model_residue),
                   residue_of(native, p.native_chain, p.native_residue), fitted_model, fitted_native);
  for (const NativePairing::Pair& p : measured_pairs)
    backbone_pairs(residue_of(measured_side, p.model_chain, p.model_residue),
                   residue_of(native, p.native_chain, p.native_residue), measured_model, measured_native);
  // Fitted on the coordinates as read; measure combines this one fit with each pose's motion, so
  // no pose needs a new fit for LRMSD.
  fixed_fit(fitted_model, fitted_native, fit_rotation_, fit_offset_);
  measured_.count = static_cast<int>(measured_model.size() / 3);
  centroid(measured_model, measured_.centre);
  centroid(measured_native, measured_.native_centre);
  measured_.spread = spread_about(measured_model, measured_.centre);
  measured_.native_spread = spread_about(measured_native, measured_.native_centre);
  // The native comes first here, unlike in the interface sums, so that cross[i][j] lines up with
  // a[i][j] in measure's trace.
  add_cross(measured_native, measured_.native_centre, measured_model, measured_.centre, measured_.cross);
}

// The receptor stays as read and a ligand point x goes to rotation·x + offset. All working buffers
// live in scratch, so concurrent calls each need their own.
NativeMeasures PoseComparison::measure(const PoseMotion& motion, PoseComparisonScratch& scratch) const {
  const double(&q)[3][3] = motion.rotation;
  const double* d = motion.offset;
  NativeMeasures m;

  // Contacts: each paired ligand residue's sphere moved, its atoms measured against those of the
  // receptor residues whose spheres it comes within 5 A of.
  const size_t residues = static_cast<size_t>(receptor_residue_count_);
  // Marks start at 0 and the first stamp used is 1, so a fresh scratch matches nothing. With the
  // size unchanged the stamp keeps growing from pose to pose, and old marks stay stale without
  // being cleared.
  if (scratch.native_mark.size() != residues) {
    scratch.native_mark.assign(residues, 0);
    scratch.stamp = 0;
  }
  long found = 0, contacts = 0;
  for (const PairedResidue& residue : ligand_residues_) {
    double centre[3];
    // A rigid motion leaves the radius as it is, so only the centre has to be moved.
    times(q, residue.centre, centre);
    for (int axis = 0; axis < 3; ++axis) centre[axis] += d[axis];
    scratch.candidates.clear();
    // The margin covers the rounding of the spheres: no pair within 5 A is lost to it.
    const double reach = residue.radius + 5.0 + 1e-6;
    // The search has to allow for the largest receptor residue; the lambda then narrows it to the
    // actual one. With a ligand radius of 3, a largest receptor radius of 4 and a receptor residue
    // of radius 2, the search goes out to 12 A but that residue is kept only within 10 A, margins
    // aside.
    receptor_centres_->near(centre[0], centre[1], centre[2], reach + receptor_radius_, [&](int i, double d2) {
      const double pair_reach = reach + receptor_residues_[static_cast<size_t>(i)].radius;
      if (d2 < pair_reach * pair_reach) scratch.candidates.push_back(i);
    });
    if (scratch.candidates.empty()) continue;
    // A new stamp for each ligand residue voids the marks of the one before: a partner marked with
    // 1 no longer matches once the stamp is 2.
    const std::uint64_t stamp = ++scratch.stamp;
    for (int i : residue.native_partners) scratch.native_mark[static_cast<size_t>(i)] = stamp;
    // The atoms are moved only now, once some receptor residue is known to be in reach.
    scratch.moved.resize(3 * static_cast<size_t>(residue.atom_count));
    for (int k = 0; k < residue.atom_count; ++k) {
      const double* p = &ligand_xyz_[3 * static_cast<size_t>(residue.first_atom + k)];
      for (int axis = 0; axis < 3; ++axis)
        scratch.moved[3 * static_cast<size_t>(k) + static_cast<size_t>(axis)] =
            ((q[axis][0] * p[0] + q[axis][1] * p[1]) + q[axis][2] * p[2]) + d[axis];
    }
    for (int i : scratch.candidates) {
      const PairedResidue& other = receptor_residues_[static_cast<size_t>(i)];
      // Only the ligand atoms within 5 A of the receptor residue's sphere can touch its atoms.
      const double atom_reach = other.radius + 5.0 + 1e-6;
      // Squared distance, starting at the contact limit: if no atom comes closer it stays 25 and
      // the pair is dropped below.
      double nearest = 25.0;
      // Stops once an atom pair is under 2 A (4 squared), as that already settles both contact and
      // clash; nearest is then not necessarily the true minimum.
      for (int k = 0; k < residue.atom_count && nearest >= 4.0; ++k) {
        const double* x = &scratch.moved[3 * static_cast<size_t>(k)];
        const double cx = x[0] - other.centre[0], cy = x[1] - other.centre[1], cz = x[2] - other.centre[2];
        // Written as a negated "less than" so that a NaN distance is skipped as well.
        if (!(cx * cx + cy * cy + cz * cz < atom_reach * atom_reach)) continue;
        for (int a = 0; a < other.atom_count; ++a) {
          const double* r = &receptor_xyz_[3 * static_cast<size_t>(other.first_atom + a)];
          const double dx = x[0] - r[0], dy = x[1] - r[1], dz = x[2] - r[2];
          nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
        }
      }
      // Strictly under 5 A, the same limit as for the native's contacts.
      if (!(nearest < 25.0)) continue;
      ++contacts;
      // One clash per residue pair, however many of its atoms are too close; the pair still counts
      // as a contact.
      if (nearest < 4.0) ++m.clashes;
      if (scratch.native_mark[static_cast<size_t>(i)] == stamp) ++found;
    }
  }
  // With 30 of 40 native contacts found among 50 in the pose, fnat is 0.75 and fnonnat 20/50 =
  // 0.4. Without contacts to divide by, each is 0.
  m.fnat = native_contact_count_ > 0 ? double(found) / double(native_contact_count_) : 0;
  m.fnonnat = contacts > 0 ? double(contacts - found) / double(contacts) : 0;

  // iRMSD, in the frame of the receptor's interface centroid: the ligand's points are q·l' + e.
  const int n = interface_receptor_ + interface_ligand_;
  if (n > 0) {
    double e[3];
    times(q, interface_ligand_centre_, e);
    // e is now the moved ligand centroid as seen from the receptor's.
    for (int axis = 0; axis < 3; ++axis) e[axis] += d[axis] - interface_receptor_centre_[axis];
    double h[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        // Sums (q·l' + e) times the native point over the ligand, plus the receptor's own part.
        // The model's joint centroid need not be subtracted, since the native points sum to zero
        // about theirs.
        double sum = interface_receptor_cross_[a][b] + e[a] * interface_ligand_native_sum_[b];
        for (int c = 0; c < 3; ++c) sum += q[a][c] * interface_ligand_cross_[c][b];
        h[a][b] = sum;
      }
    const double e2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    const double nl = interface_ligand_;
    // Moves the spread from the receptor's centroid to the joint one. With 10 atoms on each side
    // and e2 = 400, the separation adds 4000 − 100·400/20 = 2000, which is 20 atoms each 10 A from
    // the midpoint.
    const double model_spread = interface_spread_ + nl * e2 - nl * nl * e2 / n;
    double a[4][4];
    horn_matrix(h, a);
    const double best = largest_eigen(a, nullptr);
    // For a near-perfect match rounding can push the difference slightly below zero; the floor
    // keeps the root from becoming NaN.
    m.irmsd = std::sqrt(std::max(0.0, (model_spread + interface_native_spread_ - 2 * best) / n));
  }

  // LRMSD: the other side taken by the fit of the larger one, a·x + b.
  if (measured_.count > 0) {
    double a[3][3], b[3];
    const double(&u)[3][3] = fit_rotation_;
    if (receptor_fitted_) {
      // The pose's receptor is the receptor as read: the fit is u, c; the ligand came by q, d.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = u[i][0] * q[0][j] + u[i][1] * q[1][j] + u[i][2] * q[2][j];
      // Together a·x + b equals u·(q·x + d) + c: first the pose's motion, then the fit.
      times(u, d, b);
      for (int i = 0; i < 3; ++i) b[i] += fit_offset_[i];
    } else {
      // The pose's ligand fitted is the ligand as read fitted after undoing q, d.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = u[i][0] * q[j][0] + u[i][1] * q[j][1] + u[i][2] * q[j][2];
      // Undoing the pose is qᵀ·(x − d), so a is u·qᵀ and b becomes c − a·d.
      times(a, d, b);
      for (int i = 0; i < 3; ++i) b[i] = fit_offset_[i] - b[i];
    }
    double moved_centre[3], sum = 0, trace = 0;
    times(a, measured_.centre, moved_centre);
    // The gap between the centroids adds its square for each atom, on top of the mismatch in
    // orientation that the trace measures.
    for (int i = 0; i < 3; ++i) {
      const double gap = moved_centre[i] + b[i] - measured_.native_centre[i];
      sum += gap * gap;
      for (int j = 0; j < 3; ++j) trace += a[i][j] * measured_.cross[i][j];
    }
    // A rotation leaves measured_.spread unchanged, so the stored value serves every pose. If the
    // orientation is perfect and the centroids lie 3 A apart, 100 atoms give a total of 900 and an
    // LRMSD of 3.
    const double total = measured_.spread + measured_.native_spread - 2 * trace + measured_.count * sum;
    m.lrmsd = std::sqrt(std::max(0.0, total / measured_.count));
  }
  // Each RMSD is mapped to a share between 0 and 1 that is one half at 1.5 A for iRMSD and at 8.5
  // A for LRMSD. With fnat 0.5 and both RMSDs at those values, DockQ is 1.5 / 3 = 0.5, which is
  // medium.
  m.dockq = (m.fnat + 1 / (1 + (m.irmsd / 1.5) * (m.irmsd / 1.5)) + 1 / (1 + (m.lrmsd / 8.5) * (m.lrmsd / 8.5))) / 3;
  m.quality = native_class_name(native_class(m.dockq));
  return m;
}

}  // namespace ruvo
