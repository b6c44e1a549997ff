// The cells of a contact grid: sized to the points' box, never more cells than a few per point.
#include "structure/contact_grid.hpp"

#include <algorithm>

namespace ruvo {

ContactGrid::ContactGrid(const std::vector<double>& xyz, double within) : xyz_(xyz) {
  count_ = static_cast<int>(xyz.size() / 3);
  cell_ = within > 0 ? within : 1;
  // Points with a NaN or infinite coordinate are never near anything, and take no cell.
  std::vector<int> placed;
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (int p = 0; p < count_; ++p) {
    const double* q = &xyz_[3 * static_cast<size_t>(p)];
    if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]))) continue;
    for (int axis = 0; axis < 3; ++axis) {
      if (placed.empty() || q[axis] < low[axis]) low[axis] = q[axis];
      if (placed.empty() || q[axis] > high[axis]) high[axis] = q[axis];
    }
    placed.push_back(p);
  }
  // Atoms spread far apart (a broken file) would ask for more cells than memory holds: the
  // cells widen until there are at most a few per point.
  const double budget = 8.0 * double(placed.size()) + 64.0;
  for (;;) {
    double cells = 1;
    for (int axis = 0; axis < 3; ++axis) cells *= std::floor((high[axis] - low[axis]) / cell_) + 1;
    if (cells <= budget) break;
    cell_ *= 2;
  }
  for (int axis = 0; axis < 3; ++axis) {
    origin_[axis] = low[axis];
    dims_[axis] = static_cast<int>(std::floor((high[axis] - low[axis]) / cell_)) + 1;
  }
  const size_t cells = static_cast<size_t>(dims_[0]) * static_cast<size_t>(dims_[1]) * static_cast<size_t>(dims_[2]);
  std::vector<long> cell_of(placed.size());
  starts_.assign(cells + 1, 0);
  for (size_t n = 0; n < placed.size(); ++n) {
    const double* q = &xyz_[3 * static_cast<size_t>(placed[n])];
    int c[3];
    for (int axis = 0; axis < 3; ++axis)
      c[axis] = std::min(dims_[axis] - 1, static_cast<int>(std::floor((q[axis] - origin_[axis]) / cell_)));
    cell_of[n] = (static_cast<long>(c[0]) * dims_[1] + c[1]) * dims_[2] + c[2];
    ++starts_[static_cast<size_t>(cell_of[n]) + 1];
  }
  for (size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
  members_.resize(placed.size());
  std::vector<int> fill(starts_.begin(), starts_.end() - 1);
  for (size_t n = 0; n < placed.size(); ++n) members_[static_cast<size_t>(fill[static_cast<size_t>(cell_of[n])]++)] = placed[n];
}

}  // namespace ruvo
