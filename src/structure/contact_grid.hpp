// ContactGrid: fixed points (a receptor's atoms) in cubic cells, for the points near a moving one.
#pragma once

#include <cmath>
#include <vector>

namespace ruvo {

class ContactGrid {
 public:
  // xyz holds x, y, z of each point. `within` is the largest distance near() will be asked for;
  // the cells are at least that wide, so a query looks at 27 cells at most.
  ContactGrid(const std::vector<double>& xyz, double within);

  // found(index, squared distance) for every point closer than `within` to (x, y, z), strictly,
  // cell by cell (not in index order). A point with a NaN coordinate finds nothing.
  template <class Found>
  void near(double x, double y, double z, double within, Found found) const {
    if (count_ == 0) return;
    const double limit = within * within;
    int low[3], high[3];
    const double at[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
      const double c = std::floor((at[axis] - origin_[axis]) / cell_);
      // Also false for NaN: such a point is near nothing.
      if (!(c >= -1.0 && c <= double(dims_[axis]))) return;
      const int cell = static_cast<int>(c);
      low[axis] = cell > 0 ? cell - 1 : 0;
      high[axis] = cell + 1 < dims_[axis] ? cell + 1 : dims_[axis] - 1;
    }
    for (int i = low[0]; i <= high[0]; ++i)
      for (int j = low[1]; j <= high[1]; ++j)
        for (int k = low[2]; k <= high[2]; ++k) {
          const long cell = (static_cast<long>(i) * dims_[1] + j) * dims_[2] + k;
          for (int s = starts_[static_cast<size_t>(cell)]; s < starts_[static_cast<size_t>(cell) + 1]; ++s) {
            const int p = members_[static_cast<size_t>(s)];
            const double dx = xyz_[3 * static_cast<size_t>(p)] - x;
            const double dy = xyz_[3 * static_cast<size_t>(p) + 1] - y;
            const double dz = xyz_[3 * static_cast<size_t>(p) + 2] - z;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < limit) found(p, d2);
          }
        }
  }

 private:
  std::vector<double> xyz_;
  int count_ = 0;
  double origin_[3] = {0, 0, 0};
  double cell_ = 1;
  int dims_[3] = {1, 1, 1};
  std::vector<int> starts_;   // per cell, into members_; one more entry than cells
  std::vector<int> members_;  // point indices, cell by cell
};

}  // namespace ruvo
