// The plain comparison of a model with a known complex, residue pair by residue pair.
#include "structure/native_comparison.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.hpp"

namespace ruvo {

namespace {

// Strips blanks only, at both ends; text that is all blanks gives an empty string. Callers compare
// the result with unpadded names such as "CA", so column padding in a record does not matter.
std::string trimmed(const char* text) {
  std::string s(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

// A filled element column decides alone. Only when it is blank does the atom name count, and then
// leading digits are skipped: "1HB" is judged by its H, and a name of digits only is not a
// hydrogen.
bool is_hydrogen(const char* element, const char* name) {
  const std::string e = trimmed(element);
  if (!e.empty()) return e == "H" || e == "h";
  const std::string n = trimmed(name);
  size_t k = 0;
  while (k < n.size() && n[k] >= '0' && n[k] <= '9') ++k;
  return k < n.size() && (n[k] == 'H' || n[k] == 'h');
}

// The fourth character must end the name or be a blank, so a longer name that merely starts with
// DUM is not a marker. Reading c[3] is within the text because the three characters before it have
// just matched.
bool is_membrane_marker(const char* residue_name) {
  const char* c = residue_name;
  while (*c == ' ') ++c;
  return std::strncmp(c, "DUM", 3) == 0 && (c[3] == '\0' || c[3] == ' ');
}

// The insertion code takes part because residues such as 52 and 52A share chain and number. The
// name is compared last, once the cheap fields agree.
bool same_residue(const Molecule& m, size_t a, size_t b) {
  return m.chain_ids[a] == m.chain_ids[b] && m.residue_numbers[a] == m.residue_numbers[b] &&
         m.insertion_codes[a] == m.insertion_codes[b] && std::strcmp(m.residue_names[a], m.residue_names[b]) == 0;
}

namespace {

// Expects a trimmed name. Variants share the letter of their parent, so MSE aligns with MET and
// HSD with HIS, and all unknown names share X. A letter match is therefore weaker than a name
// match, and pair_with_native compares the full names again after the alignment.
char one_letter(const std::string& name) {
  static const struct { const char* name; char code; } codes[] = {
      {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
      {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
      {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}, {"MSE", 'M'},
      {"SEC", 'U'}, {"PYL", 'O'}, {"HSD", 'H'}, {"HSE", 'H'}, {"HSP", 'H'}, {"HID", 'H'}, {"HIE", 'H'},
      {"HIP", 'H'}, {"CYX", 'C'}};
  for (const auto& c : codes)
    if (name == c.name) return c.code;
  return 'X';
}

// For messages only: shows a blank chain as '_', the same sign that parse_native_chains accepts
// for it.
char chain_letter(char id) { return id == ' ' || id == '\0' ? '_' : id; }

// Chains and residues as a list of the chain's one-letter codes.
std::string sequence_of(const ComparedChain& chain) {
  std::string s;
  for (const ComparedResidue& r : chain.residues) s += r.code;
  return s;
}

double squared_distance(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// True as soon as one atom pair lies closer than the cutoff. Squares are compared to spare a root
// per pair, and the test is strict, so a distance equal to the cutoff does not count. A residue
// without atoms is near nothing.
bool residues_within(const ComparedResidue& a, const ComparedResidue& b, double cutoff) {
  const double limit = cutoff * cutoff;
  for (size_t i = 0; i < a.atom_names.size(); ++i)
    for (size_t j = 0; j < b.atom_names.size(); ++j)
      if (squared_distance(&a.xyz[3 * i], &b.xyz[3 * j]) < limit) return true;
  return false;
}

const ComparedResidue& residue_at(const std::vector<ComparedChain>& chains, int chain, int residue) {
  return chains[static_cast<size_t>(chain)].residues[static_cast<size_t>(residue)];
}

// The backbone atoms present in both residues, by name, appended to model and native.
void add_backbone(const ComparedResidue& model, const ComparedResidue& native, std::vector<double>& model_xyz,
                  std::vector<double>& native_xyz) {
  static const char* const backbone[] = {"N", "CA", "C", "O"};
  for (const char* name : backbone) {
    // The first atom of each name is taken, and an atom missing on either side is skipped on both.
    // That keeps the two arrays equally long with matching points at the same index, which
    // fit_points and rmsd rely on.
    int m = -1, n = -1;
    for (size_t k = 0; k < model.atom_names.size() && m < 0; ++k)
      if (model.atom_names[k] == name) m = static_cast<int>(k);
    for (size_t k = 0; k < native.atom_names.size() && n < 0; ++k)
      if (native.atom_names[k] == name) n = static_cast<int>(k);
    if (m < 0 || n < 0) continue;
    for (int axis = 0; axis < 3; ++axis) {
      model_xyz.push_back(model.xyz[static_cast<size_t>(3 * m + axis)]);
      native_xyz.push_back(native.xyz[static_cast<size_t>(3 * n + axis)]);
    }
  }
}

// Replaces every point p by r * p + t, with r stored row by row as fit_points returns it.
void apply(const double r[9], const double t[3], std::vector<double>& xyz) {
  for (size_t k = 0; k + 2 < xyz.size(); k += 3) {
    // The old coordinates are copied first, because each new one needs all three.
    const double x = xyz[k], y = xyz[k + 1], z = xyz[k + 2];
    for (int i = 0; i < 3; ++i) xyz[k + static_cast<size_t>(i)] = r[3 * i] * x + r[3 * i + 1] * y + r[3 * i + 2] * z + t[i];
  }
}

// Both arrays must have the same length. The sum runs over coordinates but is divided by the
// number of points: one point displaced by (3, 4, 0) gives sqrt(25 / 1) = 5. No points give 0.
double rmsd(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty()) return 0;
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum / double(a.size() / 3));
}

// The eigenvector of the largest eigenvalue of a symmetric 4x4 matrix, by cyclic Jacobi rotations.
void largest_eigenvector(double a[4][4], double q[4]) {
  // Gathers the product of all rotations, so its columns turn into the eigenvectors while a
  // becomes diagonal. Being a product of rotations, it keeps its columns at unit length, and the
  // result needs no normalising.
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p)
      for (int r = p + 1; r < 4; ++r) off += a[p][r] * a[p][r];
    // The matrix counts as diagonal once the squares above the diagonal sum to almost nothing. A
    // zero matrix stops here at once and yields (1, 0, 0, 0), which fit_points turns into the
    // identity rotation.
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p)
      for (int r = p + 1; r < 4; ++r) {
        if (a[p][r] == 0) continue;
        const double theta = (a[r][r] - a[p][p]) / (2 * a[p][r]);
        // The smaller of the two tangents that make a[p][r] zero. It is at most 1 in size, so a
        // rotation never exceeds 45 degrees and the entries cleared earlier are disturbed little.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns first, then rows: together they apply the rotation from both sides, which keeps
        // a symmetric and its eigenvalues unchanged. The eigenvectors in v take the column step
        // only.
        for (int k = 0; k < 4; ++k) {
          const double akp = a[k][p], akr = a[k][r];
          a[k][p] = c * akp - s * akr;
          a[k][r] = s * akp + c * akr;
        }
        for (int k = 0; k < 4; ++k) {
          const double apk = a[p][k], ark = a[r][k];
          a[p][k] = c * apk - s * ark;
          a[r][k] = s * apk + c * ark;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkr = v[k][r];
          v[k][p] = c * vkp - s * vkr;
          v[k][r] = s * vkp + c * vkr;
        }
      }
  }
  // The diagonal now holds the eigenvalues, in no particular order.
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (a[k][k] > a[best][best]) best = k;
  for (int k = 0; k < 4; ++k) q[k] = v[k][best];
}

}  // namespace

// Accepts exactly one colon with at least one chain on each side: "AB:C" gives receptor chains A
// and B and ligand chain C. An id may appear once over both sides, so no chain can be claimed
// twice. On failure the caller's chains stay untouched, since the result is built in a local and
// copied at the end.
bool parse_native_chains(const char* text, NativeChains& chains) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon == text || colon[1] == '\0' || std::strchr(colon + 1, ':') != nullptr) return false;
  NativeChains parsed;
  parsed.given = 1;
  for (const char* c = text; *c != '\0'; ++c) {
    if (c == colon) continue;
    // isalnum is undefined for negative values, which a plain char can hold.
    const unsigned char u = static_cast<unsigned char>(*c);
    if (!(std::isalnum(u) || *c == '_')) return false;
    // A blank id is what compared_chains stores for a chain without a letter, so the lookup by id
    // in pair_with_native finds it.
    const char id = *c == '_' ? ' ' : *c;
    std::string& side = c < colon ? parsed.receptor : parsed.ligand;
    if (parsed.receptor.find(id) != std::string::npos || parsed.ligand.find(id) != std::string::npos) return false;
    side += id;
  }
  chains = parsed;
  return true;
}

// Turns the atom columns into chains of residues holding heavy atoms only. Markers and residues
// left without atoms are dropped, and none of this depends on coordinates, so the residue indices
// stay the same for every pose of one molecule.
std::vector<ComparedChain> compared_chains(const Molecule& molecule) {
  std::vector<ComparedChain> chains;
  const int n = molecule.atom_count;
  for (int k = 0; k < n;) {
    // A residue: the run of atoms sharing chain, number, insertion code and name.
    int end = k + 1;
    while (end < n && same_residue(molecule, static_cast<size_t>(end), static_cast<size_t>(k))) ++end;
    const std::string name = trimmed(molecule.residue_names[static_cast<size_t>(k)]);
    const bool marker = is_membrane_marker(molecule.residue_names[static_cast<size_t>(k)]);
    ComparedResidue residue;
    residue.chain_id = molecule.chain_ids[static_cast<size_t>(k)];
    if (residue.chain_id == '\0') residue.chain_id = ' ';
    std::strncpy(residue.name, name.c_str(), 4);
    residue.code = one_letter(name);
    for (int a = k; a < end; ++a) {
      const size_t i = static_cast<size_t>(a);
      if (is_hydrogen(molecule.elements[i], molecule.atom_names[i])) continue;
      const std::string atom = trimmed(molecule.atom_names[i]);
      // The first location in file order wins; a second CA of the same residue is ignored.
      bool seen = false;  // an alternate location of an atom already taken
      for (const std::string& other : residue.atom_names) seen = seen || other == atom;
      if (seen) continue;
      residue.atom_names.push_back(atom);
      // The position comes from coords, which follows the pose, and not from the xs, ys and zs
      // columns.
      residue.xyz.push_back(molecule.coords[0][i]);
      residue.xyz.push_back(molecule.coords[1][i]);
      residue.xyz.push_back(molecule.coords[2][i]);
    }
    k = end;
    if (marker || residue.atom_names.empty()) continue;
    // Chains are looked up by id rather than by adjacency, so residues that come later in the file
    // under an earlier id join that chain.
    ComparedChain* chain = nullptr;
    for (ComparedChain& c : chains)
      if (c.id == residue.chain_id) chain = &c;
    if (chain == nullptr) {
      chains.push_back(ComparedChain{});
      // Fetched after the push_back, which may have moved the whole list.
      chain = &chains.back();
      chain->id = residue.chain_id;
    }
    chain->residues.push_back(std::move(residue));
  }
  return chains;
}

// Global alignment with affine gaps. The result has one entry per letter of a: the index of its
// partner in b, or -1 where it faces a gap. Three full tables are kept for the way back, so memory
// grows with the product of the lengths, about 24 MB for two chains of 1000 residues.
std::vector<int> align_sequences(const std::string& a, const std::string& b) {
  const double match = 5, mismatch = 0, open = -4, extend = -0.5;
  const size_t n = a.size(), m = b.size();
  // Marks states that cannot be reached. It is so low that no sum built on it can win a maximum.
  const double none = -1e300;
  // m_: ends in a pair; x_: ends in a gap of b (a letter of a alone); y_: ends in a gap of a.
  std::vector<double> mm((n + 1) * (m + 1), none), xx(mm), yy(mm);
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  mm[at(0, 0)] = 0;
  // The first letter of a gap costs open and each further one extend, so three letters cost -4 -
  // 0.5 - 0.5 = -5. Gaps at the ends are charged like those inside.
  for (size_t i = 1; i <= n; ++i) xx[at(i, 0)] = open + extend * double(i - 1);
  for (size_t j = 1; j <= m; ++j) yy[at(0, j)] = open + extend * double(j - 1);
  auto best3 = [](double p, double q, double r) { return std::max(p, std::max(q, r)); };
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const double s = a[i - 1] == b[j - 1] ? match : mismatch;
      mm[at(i, j)] = best3(mm[at(i - 1, j - 1)], xx[at(i - 1, j - 1)], yy[at(i - 1, j - 1)]) + s;
      xx[at(i, j)] = best3(mm[at(i - 1, j)] + open, xx[at(i - 1, j)] + extend, yy[at(i - 1, j)] + open);
      yy[at(i, j)] = best3(mm[at(i, j - 1)] + open, xx[at(i, j - 1)] + open, yy[at(i, j - 1)] + extend);
    }
  std::vector<int> aligned(n, -1);
  size_t i = n, j = m;
  // Ties go to a pair first, then to a gap of b, then to a gap of a.
  int state = 0;
  {
    const double p = mm[at(i, j)], q = xx[at(i, j)], r = yy[at(i, j)];
    state = p >= q && p >= r ? 0 : (q >= r ? 1 : 2);
  }
  // Walks back from the far corner, finding at each step which table the score came from.
  // Comparing doubles with == works because every reachable score is a multiple of 0.5 and so
  // exact. Changing the scores to values such as 0.1 would break this.
  while (i > 0 || j > 0) {
    if (state == 0) {
      const double s = a[i - 1] == b[j - 1] ? match : mismatch;
      const double here = mm[at(i, j)] - s;
      aligned[i - 1] = static_cast<int>(j - 1);
      --i;
      --j;
      state = mm[at(i, j)] == here ? 0 : (xx[at(i, j)] == here ? 1 : 2);
    } else if (state == 1) {
      const double here = xx[at(i, j)];
      --i;
      state = i > 0 || j > 0 ? (mm[at(i, j)] + open == here ? 0 : (xx[at(i, j)] + extend == here ? 1 : 2)) : 0;
      // On an edge only one kind of gap is left, so the state is forced; this also keeps i and j
      // from stepping below 0.
      if (i == 0 && j > 0) state = 2;
      if (i > 0 && j == 0) state = 1;
    } else {
      const double here = yy[at(i, j)];
      --j;
      state = i > 0 || j > 0 ? (mm[at(i, j)] + open == here ? 0 : (xx[at(i, j)] + open == here ? 1 : 2)) : 0;
      if (i == 0 && j > 0) state = 2;
      if (i > 0 && j == 0) state = 1;
    }
  }
  return aligned;
}

// Each bound belongs to the better class: exactly 0.23 is acceptable and exactly 0.80 is high.
const char* dockq_class(double dockq) {
  if (dockq < 0.23) return "incorrect";
  if (dockq < 0.49) return "acceptable";
  if (dockq < 0.80) return "medium";
  return "high";
}

// Finds the rotation r and shift t that bring moving onto fixed with the least squared distance,
// using the unit quaternion method. Point k of one array must correspond to point k of the other.
// The result is always a proper rotation, never a mirror image. Without points it is the identity
// and a zero shift.
void fit_points(const std::vector<double>& moving, const std::vector<double>& fixed, double r[9], double t[3]) {
  const size_t n = moving.size() / 3;
  double cm[3] = {0, 0, 0}, cf[3] = {0, 0, 0};
  for (size_t k = 0; k < n; ++k)
    for (int axis = 0; axis < 3; ++axis) {
      cm[axis] += moving[3 * k + static_cast<size_t>(axis)];
      cf[axis] += fixed[3 * k + static_cast<size_t>(axis)];
    }
  for (int axis = 0; axis < 3; ++axis) {
    cm[axis] /= double(n > 0 ? n : 1);
    cf[axis] /= double(n > 0 ? n : 1);
  }
  double s[3][3] = {};  // s[a][b] = sum of moving a times fixed b, about the centroids
  for (size_t k = 0; k < n; ++k)
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q)
        s[p][q] += (moving[3 * k + static_cast<size_t>(p)] - cm[p]) * (fixed[3 * k + static_cast<size_t>(q)] - cf[q]);
  // For a unit quaternion q, the product q * a * q is the overlap of the rotated moving points
  // with the fixed ones. The largest eigenvalue's vector maximises it, which is the same as
  // minimising the squared distances.
  double a[4][4] = {
      {s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0]},
      {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2]},
      {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1]},
      {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]}};
  double q[4];
  largest_eigenvector(a, q);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double rot[9] = {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
                         2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                         2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z};
  for (int k = 0; k < 9; ++k) r[k] = rot[k];
  // The rotation turns about the origin, so the shift has to carry the rotated moving centroid
  // onto the fixed one.
  for (int i = 0; i < 3; ++i) t[i] = cf[i] - (r[3 * i] * cm[0] + r[3 * i + 1] * cm[1] + r[3 * i + 2] * cm[2]);
}

// Decides once which native chain and residue each model residue stands for; compare_with_native
// then uses the stored indices. Throws when a requested chain is missing, a side matches nothing,
// or the native sides do not touch. The pairing is reset first, so native must not be the
// pairing's own list, and a throw can leave it partly filled.
void pair_with_native(const std::vector<ComparedChain>& receptor, const std::vector<ComparedChain>& ligand,
                      const std::vector<ComparedChain>& native, const NativeChains& chains, const char* receptor_path,
                      const char* ligand_path, const char* native_path, NativePairing& pairing) {
  pairing = NativePairing{};
  pairing.native = native;
  auto native_index = [&](char id) {
    for (size_t k = 0; k < native.size(); ++k)
      if (native[k].id == id) return static_cast<int>(k);
    return -1;
  };
  std::vector<int> receptor_candidates, ligand_candidates;
  if (chains.given) {
    for (int side = 0; side < 2; ++side)
      for (char id : side == 0 ? chains.receptor : chains.ligand) {
        const int k = native_index(id);
        if (k < 0) throw FatalError(exit_bad_input, format_message("No chain %c in %s\n", chain_letter(id), native_path));
        (side == 0 ? receptor_candidates : ligand_candidates).push_back(k);
      }
  } else {
    for (size_t k = 0; k < native.size(); ++k) receptor_candidates.push_back(static_cast<int>(k));
    // Without given chains both sides may choose from the whole native.
    ligand_candidates = receptor_candidates;
  }
  // Shared by both sides. With two identical native chains the receptor, paired first, takes the
  // earlier one and the ligand gets the other.
  std::vector<bool> used(native.size(), false);
  // Each model chain in file order takes the unused candidate of highest identity; ties the earlier.
  auto pair_side = [&](const std::vector<ComparedChain>& model, const std::vector<int>& candidates, const char* path,
                       std::vector<NativePairing::Pair>& pairs, std::vector<int>& native_chains) {
    for (size_t c = 0; c < model.size(); ++c) {
      const std::string sequence = sequence_of(model[c]);
      int best = -1;
      // Below any real identity, so a candidate with identity 0 is still recorded and then meets
      // the 0.3 limit.
      double best_identity = -1;
      std::vector<int> best_alignment;
      bool any = false;
      for (int k : candidates) {
        if (used[static_cast<size_t>(k)]) continue;
        any = true;
        const std::vector<int> aligned = align_sequences(sequence, sequence_of(native[static_cast<size_t>(k)]));
        int pairs_aligned = 0, identical = 0;
        for (size_t i = 0; i < aligned.size(); ++i) {
          if (aligned[i] < 0) continue;
          ++pairs_aligned;
          if (std::strcmp(model[c].residues[i].name, native[static_cast<size_t>(k)].residues[static_cast<size_t>(aligned[i])].name) == 0)
            ++identical;
        }
        // Measured over aligned pairs, not over the chain length, so a model that covers only part
        // of the native chain is not penalised: 12 equal names in 30 pairs give 0.4.
        const double identity = pairs_aligned > 0 ? double(identical) / pairs_aligned : 0;
        if (identity > best_identity) {
          best_identity = identity;
          best = k;
          best_alignment = aligned;
        }
      }
      if (!any) continue;  // every native chain of the side is taken: this chain plays no part
      if (best_identity < 0.3)
        throw FatalError(exit_bad_input, format_message("No chain of %s matches the native %s\n", path, native_path));
      used[static_cast<size_t>(best)] = true;
      native_chains.push_back(best);
      // Only residues with equal names become pairs; aligned but different ones are left out of
      // all later measures.
      for (size_t i = 0; i < best_alignment.size(); ++i)
        if (best_alignment[i] >= 0 &&
            std::strcmp(model[c].residues[i].name,
                        native[static_cast<size_t>(best)].residues[static_cast<size_t>(best_alignment[i])].name) == 0)
          pairs.push_back({static_cast<int>(c), static_cast<int>(i), best, best_alignment[i]});
    }
    if (native_chains.empty())
      throw FatalError(exit_bad_input, format_message("No chain of %s matches the native %s\n", path, native_path));
  };
  pair_side(receptor, receptor_candidates, receptor_path, pairing.receptor_pairs, pairing.native_receptor_chains);
  pair_side(ligand, ligand_candidates, ligand_path, pairing.ligand_pairs, pairing.native_ligand_chains);
  bool contact = false;
  for (int rc : pairing.native_receptor_chains)
    for (const ComparedResidue& a : native[static_cast<size_t>(rc)].residues)
      for (int lc : pairing.native_ligand_chains)
        for (const ComparedResidue& b : native[static_cast<size_t>(lc)].residues)
          contact = contact || residues_within(a, b, 5.0);
  if (!contact) throw FatalError(exit_bad_input, format_message("No contact between the two sides of %s\n", native_path));
  const size_t nr = pairing.receptor_pairs.size(), nl = pairing.ligand_pairs.size();
  if (nr != nl) {
    // The side with more paired residues is the one fitted for the LRMSD.
    pairing.receptor_is_larger = nr > nl;
  } else {
    // On equal counts the side holding the latest native chain counts as larger. No tie remains,
    // as both sides have a chain and share none. For a receptor on chain 0 and a ligand on chain 1
    // the ligand is the larger.
    int last_r = 0, last_l = 0;
    for (int k : pairing.native_receptor_chains) last_r = std::max(last_r, k);
    for (int k : pairing.native_ligand_chains) last_l = std::max(last_l, k);
    pairing.receptor_is_larger = last_r > last_l;
  }
}

// The receptor and ligand lists must have the same chains and residues in the same order as those
// given to pair_with_native, since the pairing holds indices into them; only the coordinates may
// differ.
NativeMeasures compare_with_native(const NativePairing& pairing, const std::vector<ComparedChain>& receptor,
                                   const std::vector<ComparedChain>& ligand) {
  const std::vector<ComparedChain>& native = pairing.native;
  NativeMeasures m;
  // Native contacts over every residue of the two native sides.
  struct Key {
    int chain, residue;
  };
  std::vector<std::pair<Key, Key>> native_contacts;
  for (int rc : pairing.native_receptor_chains)
    for (size_t i = 0; i < native[static_cast<size_t>(rc)].residues.size(); ++i)
      for (int lc : pairing.native_ligand_chains)
        for (size_t j = 0; j < native[static_cast<size_t>(lc)].residues.size(); ++j)
          if (residues_within(native[static_cast<size_t>(rc)].residues[i], native[static_cast<size_t>(lc)].residues[j], 5.0))
            native_contacts.push_back({{rc, static_cast<int>(i)}, {lc, static_cast<int>(j)}});
  auto native_contact = [&](const NativePairing::Pair& r, const NativePairing::Pair& l) {
    for (const auto& c : native_contacts)
      if (c.first.chain == r.native_chain && c.first.residue == r.native_residue && c.second.chain == l.native_chain &&
          c.second.residue == l.native_residue)
        return true;
    return false;
  };
  int found = 0, model_contacts = 0, nonnative = 0;
  for (const NativePairing::Pair& r : pairing.receptor_pairs)
    for (const NativePairing::Pair& l : pairing.ligand_pairs) {
      const ComparedResidue& a = residue_at(receptor, r.model_chain, r.model_residue);
      const ComparedResidue& b = residue_at(ligand, l.model_chain, l.model_residue);
      if (!residues_within(a, b, 5.0)) continue;
      ++model_contacts;
      // Counts residue pairs, not atom pairs. Testing after the 5.0 check loses nothing, as
      // anything within 2.0 is also within 5.0.
      if (residues_within(a, b, 2.0)) ++m.clashes;
      if (native_contact(r, l))
        ++found;
      else
        ++nonnative;
    }
  // The divisor includes contacts of native residues that have no partner in the model, so an
  // incomplete model cannot reach 1. With 40 native contacts and 10 found the value is 0.25.
  m.fnat = native_contacts.empty() ? 0 : double(found) / double(native_contacts.size());
  m.fnonnat = model_contacts == 0 ? 0 : double(nonnative) / model_contacts;
  // The interface: paired native residues within 10 A of any residue of the other native side.
  auto near_other_side = [&](const ComparedResidue& residue, const std::vector<int>& other) {
    for (int c : other)
      for (const ComparedResidue& o : native[static_cast<size_t>(c)].residues)
        if (residues_within(residue, o, 10.0)) return true;
    return false;
  };
  // Both sides go into one pair of arrays and are fitted together, so an error in their relative
  // placement shows up in the result. The residues are chosen by native distances, which makes the
  // set independent of the pose.
  std::vector<double> model_xyz, native_xyz;
  for (int side = 0; side < 2; ++side) {
    const auto& pairs = side == 0 ? pairing.receptor_pairs : pairing.ligand_pairs;
    const auto& model = side == 0 ? receptor : ligand;
    const auto& other = side == 0 ? pairing.native_ligand_chains : pairing.native_receptor_chains;
    for (const NativePairing::Pair& p : pairs) {
      const ComparedResidue& n = residue_at(native, p.native_chain, p.native_residue);
      if (near_other_side(n, other)) add_backbone(residue_at(model, p.model_chain, p.model_residue), n, model_xyz, native_xyz);
    }
  }
  double r[9], t[3];
  fit_points(model_xyz, native_xyz, r, t);
  apply(r, t, model_xyz);
  m.irmsd = rmsd(model_xyz, native_xyz);
  // LRMSD: the larger side fitted, the other side measured where that fit puts it.
  std::vector<double> fit_model, fit_native, moved_model, moved_native;
  const bool receptor_fitted = pairing.receptor_is_larger;
  for (const NativePairing::Pair& p : receptor_fitted ? pairing.receptor_pairs : pairing.ligand_pairs)
    add_backbone(residue_at(receptor_fitted ? receptor : ligand, p.model_chain, p.model_residue),
                 residue_at(native, p.native_chain, p.native_residue), fit_model, fit_native);
  for (const NativePairing::Pair& p : receptor_fitted ? pairing.ligand_pairs : pairing.receptor_pairs)
    add_backbone(residue_at(receptor_fitted ? ligand : receptor, p.model_chain, p.model_residue),
                 residue_at(native, p.native_chain, p.native_residue), moved_model, moved_native);
  // The fit uses the larger side alone and is then applied to the other side, which takes no part
  // in it.
  fit_points(fit_model, fit_native, r, t);
  apply(r, t, moved_model);
  m.lrmsd = rmsd(moved_model, moved_native);
  // The mean of three terms that each reach 1 for a perfect model. An fnat of 0.5 with an irmsd of
  // 1.5 and an lrmsd of 8.5 gives (0.5 + 0.5 + 0.5) / 3 = 0.5, which is medium.
  m.dockq = (m.fnat + 1 / (1 + (m.irmsd / 1.5) * (m.irmsd / 1.5)) + 1 / (1 + (m.lrmsd / 8.5) * (m.lrmsd / 8.5))) / 3;
  m.quality = dockq_class(m.dockq);
  return m;
}

}  // namespace ruvo
