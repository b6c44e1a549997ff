// Greedy clustering of accepted poses: moments instead of atom loops, a grid instead of all pairs.
#include "filter/pose_clusters.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>

#include "base/interrupt.hpp"
#include "docking/pose.hpp"
#include "docking/ring_pose.hpp"

namespace ruvo {

namespace {

// What a pose contributes to every pair it is in: its rotation A, A·S (S the moments'
// covariance), tr(A·S·Aᵀ) and where it moves the points' mean.
struct PoseTerms {
  double rotation[3][3];
  double rotated_covariance[3][3];
  double spread;
  double moved_mean[3];
};

PoseTerms motion_terms(const PoseMotion& motion, const PointMoments& moments) {
  PoseTerms t;
  for (int i = 0; i < 3; ++i) {
    t.moved_mean[i] = motion.offset[i];
    for (int j = 0; j < 3; ++j) {
      t.rotation[i][j] = motion.rotation[i][j];
      t.moved_mean[i] += motion.rotation[i][j] * moments.mean[j];
    }
  }
  t.spread = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += t.rotation[i][k] * moments.covariance[k][j];
      t.rotated_covariance[i][j] = sum;
      t.spread += sum * t.rotation[i][j];
    }
  return t;
}

PoseTerms pose_terms(const DockingRun& run, const PointMoments& moments, int pose) {
  return motion_terms(pose_motion(run, pose), moments);
}

// With y the points about their mean (whose own mean is zero), the two moves differ by
// (A₁ − A₂)·y + (c₁ − c₂), so the mean square is tr(A₁SA₁ᵀ) + tr(A₂SA₂ᵀ) − 2·tr(A₁SA₂ᵀ) + |c₁ − c₂|².
double squared_rmsd(const PoseTerms& a, const PoseTerms& b) {
  double cross = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cross += a.rotated_covariance[i][j] * b.rotation[i][j];
  double apart = 0;
  for (int i = 0; i < 3; ++i) {
    const double d = a.moved_mean[i] - b.moved_mean[i];
    apart += d * d;
  }
  // Rounding may take a pair of equal poses a hair below zero.
  return std::max(0.0, a.spread + b.spread - 2 * cross) + apart;
}

// A ring pose's terms: one PoseTerms per monomer, in the written frame.
std::vector<PoseTerms> ring_terms(const DockingRun& run, const PointMoments& moments, int pose) {
  std::vector<PoseMotion> motions;
  ring_motions(run, pose, motions);
  std::vector<PoseTerms> terms(motions.size());
  for (size_t k = 0; k < motions.size(); ++k) terms[k] = motion_terms(motions[k], moments);
  return terms;
}

// The mean square between two rings over every monomer's points, the monomers paired in the
// same order around the ring or in the opposite one, whichever is smaller: monomer 0 is the
// input in both, so a ring seen going round the other way is paired by k with n − k.
double ring_squared_rmsd(const PoseTerms* a, const PoseTerms* b, int n) {
  double same = 0, opposite = 0;
  for (int k = 0; k < n; ++k) {
    same += squared_rmsd(a[k], b[k]);
    opposite += squared_rmsd(a[k], b[(n - k) % n]);
  }
  return std::min(same, opposite) / n;
}

// Grid cells of the moved means, a little over one radius wide: a pose within the radius of a
// centre has its mean within the radius of the centre's, so only the 27 cells around it need
// looking at. Only occupied cells are kept, keyed by their full coordinates, so that no radius,
// however small, puts far-apart poses into one cell and compares all of them with each other.
struct CellKey {
  int64_t at[3];  // per axis floor(mean / cell width)
  bool operator==(const CellKey&) const = default;
};

// The occupied cells, each cell's ranks side by side in score order, found by key through an
// open-addressing table. Under a small radius nearly every pose has a cell of its own and most
// of the 27 lookups miss: a hash map with a node and a vector per cell took 66 ms on the 54,000
// poses of 1KXQ at 0.01 Å where this takes 40 ms.
class CellGrid {
 public:
  // The poses whose rank k has in_grid[k], into cells by keys[k].
  CellGrid(const std::vector<CellKey>& keys, const std::vector<char>& in_grid) {
    size_t capacity = 16;
    while (capacity < 2 * keys.size()) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    std::vector<int> cell_of_rank(keys.size(), -1);
    for (size_t k = 0; k < keys.size(); ++k) {
      if (!in_grid[k]) continue;
      int cell = find(keys[k]);
      if (cell < 0) {
        cell = static_cast<int>(keys_.size());
        keys_.push_back(keys[k]);
        const uint64_t h = hash(keys[k]);
        size_t at = h & mask_;
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = (h & ~uint64_t(0xffffffff)) | uint64_t(cell + 1);
        starts_.push_back(0);
      }
      cell_of_rank[k] = cell;
      ++starts_[static_cast<size_t>(cell)];
    }
    // Counts into starts, then each cell's ranks in rank order.
    sizes_ = starts_;
    size_t start = 0;
    for (size_t c = 0; c < starts_.size(); ++c) {
      const size_t count = starts_[c];
      starts_[c] = start;
      start += count;
    }
    ranks_.resize(start);
    std::vector<size_t> filled = starts_;
    for (size_t k = 0; k < keys.size(); ++k)
      if (cell_of_rank[k] >= 0) ranks_[filled[static_cast<size_t>(cell_of_rank[k])]++] = static_cast<int>(k);
  }

  // The cell of key, or -1 when no pose is in it.
  int find(const CellKey& key) const {
    const uint64_t h = hash(key);
    for (size_t at = h & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
      const uint64_t slot = slots_[at];
      if ((slot ^ h) >> 32 != 0) continue;
      const int cell = static_cast<int>(slot & 0xffffffff) - 1;
      if (keys_[static_cast<size_t>(cell)] == key) return cell;
    }
    return -1;
  }

  // The ranks still in a cell; keep(cell, n) leaves the first n of them.
  int* ranks(int cell) { return ranks_.data() + starts_[static_cast<size_t>(cell)]; }
  size_t size(int cell) const { return sizes_[static_cast<size_t>(cell)]; }
  void keep(int cell, size_t n) { sizes_[static_cast<size_t>(cell)] = n; }

 private:
  static uint64_t hash(const CellKey& key) {
    uint64_t h = 0;
    for (int64_t v : key.at) {
      h = (h ^ uint64_t(v)) * 0x9e3779b97f4a7c15ull;
      h ^= h >> 29;
    }
    return h * 0xbf58476d1ce4e5b9ull;
  }

  std::vector<uint64_t> slots_;  // the hash's top 32 bits, then the cell + 1; 0 for an empty slot
  size_t mask_ = 0;
  std::vector<CellKey> keys_;
  std::vector<size_t> starts_, sizes_;
  std::vector<int> ranks_;
};

// The width of the cells: at least the radius and a 2^20th more, and at least a 2^31st of the
// farthest coordinate. A quotient mean / width below 2^31 is then within 2^-22 of its true value,
// and the true quotients of two means within the radius differ by less than 1 - 2^-21, so the
// rounded quotients' floors are never two apart: the 27 cells hold every pose within the
// radius, however small the radius or far the poses (a radius far below the coordinates' own
// precision only makes the cells wider than it).
using Mean = std::array<double, 3>;
double cell_width(double radius, const std::vector<Mean>& means) {
  double farthest = 0;
  for (const Mean& mean : means)
    for (double x : mean)
      if (std::isfinite(x)) farthest = std::max(farthest, std::fabs(x));
  return std::max(radius * (1 + 0x1p-20), farthest * 0x1p-31);
}

bool cell_of(const double mean[3], double width, CellKey& key) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(mean[i])) return false;
    key.at[i] = static_cast<int64_t>(std::floor(mean[i] / width));
  }
  return true;
}

}  // namespace

void sort_by_score(const DockingRun& run, std::vector<int>& poses) {
  // A NaN score sorts after every number, so that the order stays a strict weak one.
  std::sort(poses.begin(), poses.end(), [&run](int a, int b) {
    const float sa = run.scores[a], sb = run.scores[b];
    const bool nan_a = std::isnan(sa), nan_b = std::isnan(sb);
    if (nan_a != nan_b) return nan_b;
    if (!nan_a && sa != sb) return sa > sb;
    return a < b;
  });
}

PointMoments point_moments(const CoordinateBlock& points, int count) {
  PointMoments m;
  if (count <= 0) return m;
  for (int axis = 0; axis < 3; ++axis) {
    double sum = 0;
    for (int j = 0; j < count; ++j) sum += points[axis][j];
    m.mean[axis] = sum / count;
  }
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      double sum = 0;
      for (int j = 0; j < count; ++j) sum += (points[i][j] - m.mean[i]) * (points[k][j] - m.mean[k]);
      m.covariance[i][k] = sum / count;
    }
  return m;
}

namespace {

// Greedy clusters of the poses of `order` (best first), squared_distance(k, other) between
// ranks (or any value above the radius squared for a pair known to be farther apart); a pose
// within the radius of a centre has its mean within the radius of the centre's.
template <class SquaredDistance>
std::vector<PoseCluster> greedy_clusters(const std::vector<int>& order, const std::vector<Mean>& means,
                                         float radius, SquaredDistance squared_distance) {
  const size_t n = order.size();
  std::vector<char> placed(n, 0), in_grid(n, 0);
  std::vector<CellKey> cells(n);
  const double r = radius;
  const double width = cell_width(r, means);
  // No pose is strictly within a radius that is not above zero.
  for (size_t k = 0; k < n; ++k) in_grid[k] = r > 0 && cell_of(means[k].data(), width, cells[k]);
  CellGrid grid(cells, in_grid);
  std::vector<PoseCluster> clusters;
  std::vector<int> members;
  for (size_t k = 0; k < n; ++k) {
    if (placed[k]) continue;
    if (k % 256 == 0) stop_if_interrupted();
    placed[k] = 1;
    members.assign(1, static_cast<int>(k));
    // A pose whose mean is not a finite point (a broken record) is a cluster of its own.
    if (in_grid[k]) {
      const CellKey& c = cells[k];
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            const CellKey near = {{c.at[0] + dx, c.at[1] + dy, c.at[2] + dz}};
            const int found = grid.find(near);
            if (found < 0) continue;
            int* cell = grid.ranks(found);
            const size_t size = grid.size(found);
            // Placed poses leave the cell as they are met, so later centres do not see them again.
            size_t kept = 0;
            for (size_t at = 0; at < size; ++at) {
              const int other = cell[at];
              if (placed[other]) continue;
              if (std::sqrt(squared_distance(k, static_cast<size_t>(other))) < r) {
                placed[other] = 1;
                members.push_back(other);
                continue;
              }
              cell[kept++] = other;
            }
            grid.keep(found, kept);
          }
    }
    std::sort(members.begin(), members.end());
    PoseCluster cluster;
    cluster.centre = order[k];
    for (int m : members) cluster.members.push_back(order[m]);
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

// Rings: the mean of every monomer's points stands for the ring in the grid. It is the mean of
// the monomers' means whichever way they are paired, and two rings within the radius have
// their means within it too. Most rings a centre meets there are turned another way: the
// monomers' means alone (a bound below the mean square, as the spread about them only adds)
// send those away from a few cache lines, before the full terms of a pair are read: 0.55 s
// against 1.52 s for a whole -z run clustering 54,000 C5 rings of a 3,000-atom monomer at 4 Å
// (bench_rings' inputs, --top 10), medians of 7 paired runs.
std::vector<PoseCluster> cluster_rings(const DockingRun& run, const std::vector<int>& order,
                                       const PointMoments& moments, float radius) {
  const size_t n = order.size();
  const int monomers = run.symmetry_order;
  const size_t stride = static_cast<size_t>(monomers);
  std::vector<PoseTerms> terms;
  terms.reserve(n * stride);
  std::vector<Mean> means(n), monomer_means(n * stride);
  for (size_t k = 0; k < n; ++k) {
    const std::vector<PoseTerms> ring = ring_terms(run, moments, order[k]);
    Mean mean = {0, 0, 0};
    for (size_t m = 0; m < stride; ++m)
      for (int i = 0; i < 3; ++i) {
        mean[i] += ring[m].moved_mean[i];
        monomer_means[k * stride + m][i] = ring[m].moved_mean[i];
      }
    for (int i = 0; i < 3; ++i) means[k][i] = mean[i] / monomers;
    terms.insert(terms.end(), ring.begin(), ring.end());
  }
  const double limit = double(radius) * double(radius) * monomers;
  return greedy_clusters(order, means, radius, [&](size_t a, size_t b) {
    const Mean* ma = &monomer_means[a * stride];
    const Mean* mb = &monomer_means[b * stride];
    double same = 0, opposite = 0;
    for (size_t k = 0; k < stride; ++k) {
      const Mean& x = ma[k];
      const Mean& y = mb[k];
      const Mean& z = mb[(stride - k) % stride];
      for (int i = 0; i < 3; ++i) {
        same += (x[i] - y[i]) * (x[i] - y[i]);
        opposite += (x[i] - z[i]) * (x[i] - z[i]);
      }
    }
    // Far apart in both pairings by the means alone (with room for rounding): no need of the rest.
    if (same > limit * (1 + 1e-9) && opposite > limit * (1 + 1e-9)) return same / monomers;
    return ring_squared_rmsd(&terms[a * stride], &terms[b * stride], monomers);
  });
}

}  // namespace

double pose_rmsd(const DockingRun& run, const PointMoments& moments, int pose1, int pose2) {
  if (run.layout == layout_ring)
    return std::sqrt(ring_squared_rmsd(ring_terms(run, moments, pose1).data(), ring_terms(run, moments, pose2).data(),
                                       run.symmetry_order));
  return std::sqrt(squared_rmsd(pose_terms(run, moments, pose1), pose_terms(run, moments, pose2)));
}

std::vector<PoseCluster> cluster_poses(const DockingRun& run, const std::vector<int>& poses,
                                       const PointMoments& moments, float radius) {
  std::vector<int> order = poses;
  sort_by_score(run, order);
  if (run.layout == layout_ring) return cluster_rings(run, order, moments, radius);
  const size_t n = order.size();
  std::vector<PoseTerms> terms(n);
  std::vector<Mean> means(n);
  for (size_t k = 0; k < n; ++k) {
    terms[k] = pose_terms(run, moments, order[k]);
    for (int i = 0; i < 3; ++i) means[k][i] = terms[k].moved_mean[i];
  }
  return greedy_clusters(order, means, radius,
                         [&terms](size_t a, size_t b) { return squared_rmsd(terms[a], terms[b]); });
}

void rank_clusters_by_size(std::vector<PoseCluster>& clusters) {
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const PoseCluster& a, const PoseCluster& b) { return a.members.size() > b.members.size(); });
}

}  // namespace ruvo
