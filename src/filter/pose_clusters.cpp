// Greedy clustering of accepted poses: moments instead of atom loops, a grid instead of all pairs.
#include "filter/pose_clusters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "base/interrupt.hpp"
#include "docking/pose.hpp"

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

PoseTerms pose_terms(const DockingRun& run, const PointMoments& moments, int pose) {
  const PoseMotion motion = pose_motion(run, pose);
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

// Grid cells of the moved means, one radius wide: a pose within the radius of a centre has its
// mean within the radius of the centre's, so only the 27 cells around it need looking at.
using CellKey = uint64_t;
constexpr int64_t cell_limit = 1 << 20;

bool cell_of(const double mean[3], double size, int64_t cell[3]) {
  for (int i = 0; i < 3; ++i) {
    const double c = std::floor(mean[i] / size);
    if (!std::isfinite(c)) return false;
    cell[i] = static_cast<int64_t>(std::clamp(c, double(-cell_limit), double(cell_limit)));
  }
  return true;
}

CellKey key_of(int64_t x, int64_t y, int64_t z) {
  const uint64_t bias = uint64_t(cell_limit) + 1;
  return ((uint64_t(x) + bias) << 42) | ((uint64_t(y) + bias) << 21) | (uint64_t(z) + bias);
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

double pose_rmsd(const DockingRun& run, const PointMoments& moments, int pose1, int pose2) {
  return std::sqrt(squared_rmsd(pose_terms(run, moments, pose1), pose_terms(run, moments, pose2)));
}

std::vector<PoseCluster> cluster_poses(const DockingRun& run, const std::vector<int>& poses,
                                       const PointMoments& moments, float radius) {
  std::vector<int> order = poses;
  sort_by_score(run, order);
  const size_t n = order.size();
  std::vector<PoseTerms> terms(n);
  std::vector<char> placed(n, 0), in_grid(n, 0);
  std::unordered_map<CellKey, std::vector<int>> grid;  // ranks, in score order
  std::vector<int64_t> cells(3 * n);
  const double r = radius;
  for (size_t k = 0; k < n; ++k) {
    terms[k] = pose_terms(run, moments, order[k]);
    if (cell_of(terms[k].moved_mean, r, &cells[3 * k])) {
      in_grid[k] = 1;
      grid[key_of(cells[3 * k], cells[3 * k + 1], cells[3 * k + 2])].push_back(static_cast<int>(k));
    }
  }
  std::vector<PoseCluster> clusters;
  std::vector<int> members;
  for (size_t k = 0; k < n; ++k) {
    if (placed[k]) continue;
    if (k % 256 == 0) stop_if_interrupted();
    placed[k] = 1;
    members.assign(1, static_cast<int>(k));
    // A pose whose mean is not a finite point (a broken record) is a cluster of its own.
    if (in_grid[k]) {
      const int64_t* c = &cells[3 * k];
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            auto found = grid.find(key_of(c[0] + dx, c[1] + dy, c[2] + dz));
            if (found == grid.end()) continue;
            std::vector<int>& cell = found->second;
            // Placed poses leave the cell as they are met, so later centres do not see them again.
            size_t kept = 0;
            for (size_t at = 0; at < cell.size(); ++at) {
              const int other = cell[at];
              if (placed[other]) continue;
              if (std::sqrt(squared_rmsd(terms[k], terms[other])) < r) {
                placed[other] = 1;
                members.push_back(other);
                continue;
              }
              cell[kept++] = other;
            }
            cell.resize(kept);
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

}  // namespace ruvo
