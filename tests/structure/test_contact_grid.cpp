// The grid's near points against a plain loop over every point.
#include "structure/contact_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace ruvo {
namespace {

std::set<int> near_by_loop(const std::vector<double>& xyz, const double q[3], double within) {
  std::set<int> found;
  for (size_t p = 0; p < xyz.size() / 3; ++p) {
    const double dx = xyz[3 * p] - q[0], dy = xyz[3 * p + 1] - q[1], dz = xyz[3 * p + 2] - q[2];
    if (dx * dx + dy * dy + dz * dz < within * within) found.insert(static_cast<int>(p));
  }
  return found;
}

TEST(ContactGrid, FindsWhatALoopOverEveryPointFinds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-30, 30);
  struct Case {
    int points;
    double spread;  // widens the box: far-apart points make the grid widen its cells
  };
  for (const Case c : {Case{1, 1}, Case{300, 1}, Case{2000, 1}, Case{300, 1e6}}) {
    std::vector<double> xyz;
    for (int p = 0; p < c.points; ++p)
      for (int axis = 0; axis < 3; ++axis) xyz.push_back(coordinate(random) * (p % 7 == 0 ? c.spread : 1));
    for (double within : {2.0, 5.0}) {
      const ContactGrid grid(xyz, 5.0);
      for (int n = 0; n < 400; ++n) {
        // Queries inside, beside and far outside the box, some exactly on a point.
        double q[3];
        for (int axis = 0; axis < 3; ++axis) q[axis] = coordinate(random) * (n % 5 == 0 ? 3 : 1);
        if (n % 9 == 0) q[0] = xyz[0], q[1] = xyz[1], q[2] = xyz[2];
        std::set<int> found;
        grid.near(q[0], q[1], q[2], within, [&](int p, double d2) {
          EXPECT_TRUE(found.insert(p).second) << "point " << p << " found twice";
          const double dx = xyz[3 * p] - q[0], dy = xyz[3 * p + 1] - q[1], dz = xyz[3 * p + 2] - q[2];
          EXPECT_EQ(d2, dx * dx + dy * dy + dz * dz);
        });
        EXPECT_EQ(found, near_by_loop(xyz, q, within)) << c.points << " points, query " << n;
      }
    }
  }
}

TEST(ContactGrid, PointsAndQueriesThatAreNotNumbersFindNothing) {
  const double nan = std::nan("");
  const std::vector<double> xyz = {0, 0, 0, nan, 0, 0, 1, 1, 1, INFINITY, 0, 0};
  const ContactGrid grid(xyz, 5.0);
  std::set<int> found;
  grid.near(0.5, 0.5, 0.5, 5.0, [&](int p, double) { found.insert(p); });
  EXPECT_EQ(found, (std::set<int>{0, 2}));
  int any = 0;
  grid.near(nan, 0, 0, 5.0, [&](int, double) { ++any; });
  grid.near(0, 0, -INFINITY, 5.0, [&](int, double) { ++any; });
  grid.near(1e300, 0, 0, 5.0, [&](int, double) { ++any; });
  EXPECT_EQ(any, 0);
  const ContactGrid empty(std::vector<double>{}, 5.0);
  empty.near(0, 0, 0, 5.0, [&](int, double) { ++any; });
  EXPECT_EQ(any, 0);
}

}  // namespace
}  // namespace ruvo
