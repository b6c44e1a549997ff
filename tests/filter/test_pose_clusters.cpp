// Pose clustering: the RMSD from moments against atom loops, the score order, and greedy clusters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "docking/pose.hpp"
#include "docking/ring_pose.hpp"
#include "docking_runs.hpp"
#include "filter/pose_clusters.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

CoordinateBlock block_of(const std::vector<std::array<float, 3>>& points) {
  CoordinateBlock block(static_cast<int>(points.size()));
  for (size_t j = 0; j < points.size(); ++j)
    for (int axis = 0; axis < 3; ++axis) block[axis][j] = points[j][axis];
  return block;
}

// The RMSD of the points as transform_pose moves them into the two poses, one atom at a time.
double atom_by_atom_rmsd(const DockingRun& run, const CoordinateBlock& points, int pose1, int pose2) {
  const int n = points.size();
  CoordinateBlock a(n), b(n);
  transform_pose(pose1, n, points, a, run);
  transform_pose(pose2, n, points, b, run);
  double sum = 0;
  for (int j = 0; j < n; ++j)
    for (int axis = 0; axis < 3; ++axis) {
      const double d = double(a[axis][j]) - b[axis][j];
      sum += d * d;
    }
  return std::sqrt(sum / n);
}

std::vector<std::vector<int>> members_of(const std::vector<PoseCluster>& clusters) {
  std::vector<std::vector<int>> members;
  for (const PoseCluster& c : clusters) {
    EXPECT_FALSE(c.members.empty());
    if (!c.members.empty()) {
      EXPECT_EQ(c.centre, c.members[0]);
    }
    members.push_back(c.members);
  }
  return members;
}

// The clustering rule read literally: all pairs, in score order, with the same pair measure.
std::vector<std::vector<int>> all_pairs_greedy(const DockingRun& run, std::vector<int> poses,
                                               const PointMoments& moments, float radius) {
  sort_by_score(run, poses);
  std::vector<char> placed(poses.size(), 0);
  std::vector<std::vector<int>> clusters;
  for (size_t k = 0; k < poses.size(); ++k) {
    if (placed[k]) continue;
    clusters.push_back({poses[k]});
    for (size_t other = k + 1; other < poses.size(); ++other)
      if (!placed[other] && pose_rmsd(run, moments, poses[k], poses[other]) < double(radius)) {
        placed[other] = 1;
        clusters.back().push_back(poses[other]);
      }
  }
  return clusters;
}

}  // namespace

// Real pose records of every header layout. The 2OOB ligand stands in for the structures of the
// runs whose files were temporaries; the identity holds for any points.
TEST(PoseRmsd, AtomByAtomOnRealPosesOfEveryLayout) {
  const std::string data = RUVO_TEST_DATA;
  const struct {
    const char* run;
    const char* ligand;
    std::vector<int> poses;  // 0-based; empty for all of them
  } cases[] = {
      // The first poses, near-native ones (24, 27, 30, 90, 2187 of the .rmsds file) and the last.
      {"zdock-1kxq/1KXQ.zd3.0.2.fg.fixed.out", "zdock-1kxq/1KXQ_l_u.pdb.ms",
       {0, 1, 2, 3, 4, 23, 26, 29, 89, 2186, 30000, 53999}},
      {"zdock-libzdock-formats/2OOB/zdock.first10.out", "zdock-libzdock-formats/2OOB/ligand.pdb", {}},
      {"zdock-libzdock-formats/6GWC.first3.zd.out", "zdock-libzdock-formats/2OOB/ligand.pdb", {}},
      {"zdock-libzdock-formats/4EEW.first3.zd.out", "zdock-libzdock-formats/2OOB/ligand.pdb", {}},
  };
  for (const auto& c : cases) {
    DockingRun run;
    read_docking_output((data + "/" + c.run).c_str(), run);
    Molecule ligand;
    read_pdb((data + "/" + c.ligand).c_str(), ligand);
    std::vector<int> poses = c.poses;
    if (poses.empty())
      for (int i = 0; i < run.pose_count; ++i) poses.push_back(i);
    for (const char* pattern : {"/*/*/CA", "/*/*/*"}) {
      SCOPED_TRACE(std::string(c.run) + " " + pattern);
      Selection selection;
      match_atoms(pattern, selection, ligand);
      ASSERT_GT(selection.count, 0);
      const CoordinateBlock points = gather_coordinates(selection.ordinals, ligand);
      const PointMoments moments = point_moments(points, selection.count);
      double largest = 0;
      for (int p : poses)
        for (int q : poses) {
          const double expected = atom_by_atom_rmsd(run, points, p, q);
          largest = std::max(largest, expected);
          EXPECT_NEAR(pose_rmsd(run, moments, p, q), expected, 1e-4) << "poses " << p + 1 << ", " << q + 1;
        }
      // Real distances, not a run of near-zeros.
      EXPECT_GT(largest, 10.0);
    }
  }
}

TEST(SortByScore, HigherFirstEqualScoresByPoseNumberNanLast) {
  DockingRun run;
  // Pose:          0  1  2    3  4     5    6   7  8    9
  const float scores[] = {1, 5, nan, 5, -inf, inf, -0.0f, 0, nan, 3};
  for (float s : scores) add_pose(run, 0, 0, 0, 0, 0, 0, s);
  std::vector<int> poses = {8, 7, 6, 5, 4, 3, 2, 1, 0, 9};
  sort_by_score(run, poses);
  EXPECT_EQ(poses, (std::vector<int>{5, 1, 3, 9, 0, 6, 7, 4, 2, 8}));
  // Only the poses given are ordered.
  std::vector<int> some = {9, 2, 3};
  sort_by_score(run, some);
  EXPECT_EQ(some, (std::vector<int>{3, 9, 2}));
}

// --cluster-rank size: largest first, equal sizes in the order they came (their centres' score).
TEST(RankClustersBySize, LargestFirstTiesByScoreRank) {
  const struct {
    std::vector<int> sizes;     // of the clusters in score rank order
    std::vector<int> centres;   // the score ranks, from 0, in the new order
  } cases[] = {
      {{}, {}},
      {{1}, {0}},
      {{1, 3, 3, 2, 1}, {1, 2, 3, 0, 4}},
      {{2, 2, 2}, {0, 1, 2}},
      {{1, 1, 5}, {2, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<PoseCluster> clusters;
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      PoseCluster cluster;
      cluster.centre = static_cast<int>(k);
      cluster.members.assign(static_cast<size_t>(c.sizes[k]), static_cast<int>(k));
      clusters.push_back(cluster);
    }
    rank_clusters_by_size(clusters);
    std::vector<int> centres;
    for (const PoseCluster& cluster : clusters) centres.push_back(cluster.centre);
    EXPECT_EQ(centres, c.centres);
  }
}

// Groups of small perturbations of far-apart base poses: each group is one cluster whatever the
// order of its members, so the clusters are known without measuring anything.
TEST(ClusterPoses, GroupsKnownByConstruction) {
  DockingRun run = docking_run(128, 1.2f);
  run.initial_angles[0] = 0.3f;
  run.initial_angles[1] = 1.1f;
  run.initial_angles[2] = -0.7f;
  run.receptor_center[0] = 10;
  run.receptor_center[1] = -5;
  run.receptor_center[2] = 3;
  // Eight points 3.5 Å at most from the ligand centre (the origin): a turn by 0.03 rad moves
  // none by more than 0.11 Å and a grid step moves every one by 1.2 Å, so a member is within
  // 1.31 Å of its base, two members within 2.62 Å of each other, and the bases at 30 steps
  // (36 Å) from each other are far beyond the 3 Å radius.
  const CoordinateBlock ligand =
      block_of({{2, 2, 2}, {2, 2, -2}, {2, -2, 2}, {2, -2, -2}, {-2, 2, 2}, {-2, 2, -2}, {-2, -2, 2}, {-2, -2, -2}});
  const float d = 0.03f;
  // Group 1 about shift (10, 10, 10): the best score, a tie, a NaN score, a copy of the base.
  add_pose(run, 0.5f, 1.0f, 1.5f, 10, 10, 10, 100);     // 0
  add_pose(run, 0.5f + d, 1.0f, 1.5f, 11, 10, 10, 90);  // 1
  add_pose(run, -1.0f, 2.0f, 0.2f, 40, 10, 10, 95);     // 2: group 2's base
  add_pose(run, 0.5f, 1.0f - d, 1.5f, 10, 9, 10, 90);   // 3: ties with 1
  add_pose(run, -1.0f, 2.0f, 0.2f + d, 40, 10, 11, 96); // 4: group 2, better than its base
  add_pose(run, 0.5f, 1.0f, 1.5f + d, 10, 10, 11, nan); // 5
  add_pose(run, 2.0f, 0.4f, -2.5f, 0, 50, 0, 50);       // 6: group 3 straddles the wrap
  add_pose(run, 0.5f, 1.0f, 1.5f, 10, 10, 10, 80);      // 7: pose 0 again
  add_pose(run, 2.0f, 0.4f, -2.5f, 127, 50, 0, 60);     // 8: shift −1, next to pose 6
  add_pose(run, 0.5f, 1.0f, 1.5f, 10, 11, 10, 99);      // 9: group 1, but not accepted
  add_pose(run, 1.0f, 1.0f, 1.0f, 10, 40, 40, nan);     // 10: group 4, NaN scores only
  add_pose(run, 1.0f, 1.0f - d, 1.0f, 10, 40, 39, nan); // 11
  add_pose(run, 0.0f, 0.0f, 0.0f, 63, 0, 0, 20);        // 12: shift 63, and
  add_pose(run, 0.0f, 0.0f, 0.0f, 64, 0, 0, 20);        // 13: shift 64 is −64, far from it
  add_pose(run, 2.0f, 0.4f + d, -2.5f, 1, 50, 0, 55);   // 14: group 3
  std::vector<int> accepted;
  for (int i = 0; i < run.pose_count; ++i)
    if (i != 9) accepted.push_back(i);
  const PointMoments moments = point_moments(ligand, ligand.size());
  const std::vector<std::vector<int>> expected = {
      {0, 1, 3, 7, 5}, {4, 2}, {8, 14, 6}, {12}, {13}, {10, 11}};
  EXPECT_EQ(members_of(cluster_poses(run, accepted, moments, 3)), expected);
  // The order the accepted poses come in plays no part.
  std::vector<int> reversed(accepted.rbegin(), accepted.rend());
  EXPECT_EQ(members_of(cluster_poses(run, reversed, moments, 3)), expected);
  EXPECT_TRUE(cluster_poses(run, {}, moments, 3).empty());
}

// Three poses on a line, 2 Å apart, moved without a turn: each RMSD is exactly the distance of
// the shifts, so the radius can sit right on it. A pose joins the centre, not the cluster: the
// greedy rule chains nothing.
TEST(ClusterPoses, StrictlyBelowTheRadiusOfTheCentre) {
  DockingRun run = docking_run(64, 1.0f);
  const CoordinateBlock ligand = block_of({{1, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, -3, 0}});
  const PointMoments moments = point_moments(ligand, ligand.size());
  const struct {
    float scores[3];  // of the poses at 0, 2 and 4 Å
    float radius;
    std::vector<std::vector<int>> clusters;
  } cases[] = {
      {{3, 2, 1}, 2.0f, {{0}, {1}, {2}}},
      {{3, 2, 1}, 2.01f, {{0, 1}, {2}}},
      {{3, 2, 1}, 4.0f, {{0, 1}, {2}}},
      {{3, 2, 1}, 4.01f, {{0, 1, 2}}},
      {{2, 3, 1}, 2.01f, {{1, 0, 2}}},
      {{1, 2, 3}, 2.01f, {{2, 1}, {0}}},
      {{1, 1, 1}, 2.01f, {{0, 1}, {2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scores[0] << " " << c.scores[1] << " " << c.scores[2] << " R " << c.radius);
    DockingRun line = run;
    for (int k = 0; k < 3; ++k) add_pose(line, 0, 0, 0, 2 * k, 0, 0, c.scores[k]);
    EXPECT_EQ(pose_rmsd(line, moments, 0, 1), 2.0);
    EXPECT_EQ(pose_rmsd(line, moments, 0, 2), 4.0);
    EXPECT_EQ(members_of(cluster_poses(line, {0, 1, 2}, moments, c.radius)), c.clusters);
  }
}

// The grid of cluster_poses against every pair: random poses crowded about the origin (means on
// both sides of cell borders), score ties, NaN scores, broken records, copies and near-copies,
// radii from a hair to all-embracing, and a run far from the origin under a radius so small that
// its cells run past the grid's range.
TEST(ClusterPoses, SameAsEveryPairInScoreOrder) {
  std::mt19937 random(1122);
  std::uniform_real_distribution<float> angle(-0.4f, 0.4f);
  std::uniform_int_distribution<int> shift(-4, 4), score(0, 12);
  const CoordinateBlock ligand = block_of(
      {{3, 1, 0}, {-2, 4, 1}, {0, -3, 2}, {1, 1, -4}, {-1, -2, -1}, {5, 0, 1}, {-4, 1, 3}, {2, -1, -3}});
  const PointMoments moments = point_moments(ligand, ligand.size());
  for (int layout : {int(layout_fixed_receptor), int(layout_receptor_rotated)}) {
    for (float centre : {0.0f, 3000.0f}) {
      DockingRun run = docking_run(128, 1.2f);
      run.layout = static_cast<DockingLayout>(layout);
      run.initial_angles[1] = 0.8f;
      if (layout == layout_receptor_rotated) run.kept_initial_angles[0] = 1.3f;
      run.receptor_center[0] = centre;
      run.receptor_center[1] = -centre;
      std::vector<int> poses;
      for (int i = 0; i < 700; ++i) {
        const int kind = i % 50;
        if (kind == 7 && i > 0) {
          // A copy of the pose before it, and a near-copy: both join it at any radius.
          add_pose(run, run.angle1.back(), run.angle2.back(), run.angle3.back(), run.shift_x.back(),
                   run.shift_y.back(), run.shift_z.back(), float(score(random)));
        } else if (kind == 8 && i > 1) {
          add_pose(run, run.angle1.back() + 1e-6f, run.angle2.back(), run.angle3.back(), run.shift_x.back(),
                   run.shift_y.back(), run.shift_z.back(), float(score(random)));
        } else {
          // Shifts about zero reach the grid's top through the wrap.
          auto s = [&] { return (shift(random) + 128) % 128; };
          add_pose(run, angle(random), 1.0f + angle(random), angle(random), s(), s(), s(),
                   kind == 3 ? nan : float(score(random)));
        }
        if (kind == 11) run.angle2.back() = nan;  // a broken record: a cluster of its own
        if (kind != 5) poses.push_back(i);        // one pose in 50 is not accepted
      }
      for (float radius : {1e-3f, 0.5f, 2.0f, 4.0f, 1e4f}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout << ", centre " << centre << ", R " << radius);
        const std::vector<std::vector<int>> clusters = members_of(cluster_poses(run, poses, moments, radius));
        EXPECT_EQ(clusters, all_pairs_greedy(run, poses, moments, radius));
        // Copies join their original: no radius leaves all 700 poses alone.
        EXPECT_LT(clusters.size(), poses.size());
      }
    }
  }
}

// Radii far below a grid step, down to the smallest float: the grid's cells become far finer
// than any real pose lies from the origin. Poses come in groups of one turn each, whose members
// differ only by shifts of 0.6 radii a step, so that within a group the RMSD is exactly the
// distance of the shifts (one step in, two out, a diagonal across two axes in, across three
// out); the turns move a
// ligand standing far from its centre up to 10^4 Å apart, the receptor centre takes every pose
// there, and copies and scores that tie are mixed in.
TEST(ClusterPoses, TinyRadiiSameAsEveryPair) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float turns[][3] = {{0, 0, 0}, {1.0f, 0.5f, -0.3f}, {2.5f, 1.2f, 0.7f}, {-1.4f, 2.9f, 0.1f}};
  const struct {
    float radius;
    float spacing;
    float receptor_center[3];
    float ligand_offset;  // of the ligand's points from its centre, along x
    bool one_per_turn;    // the shifts vanish in the coordinates' rounding: a turn's poses are copies
  } cases[] = {
      {1e-7f, 0.6e-7f, {0, 0, 0}, 0, false},
      {1e-7f, 0.6e-7f, {1e4f, -1e4f, 3e3f}, 5e3f, false},
      {1e-30f, 0.6e-30f, {0, 0, 0}, 0, false},
      {1e-30f, 0.6e-30f, {1e4f, -1e4f, 3e3f}, 0, true},  // 10^-30 Å steps vanish beside 10^4 Å
      {1e-30f, 0.6e-30f, {0, 0, 0}, 5e3f, false},        // and there along some axes only
      {tiny, tiny, {0, 0, 0}, 0, false},                 // a step is the radius itself: only copies join
      {3 * tiny, tiny, {0, 0, 0}, 0, false},
      {3 * tiny, tiny, {0, 0, 0}, 5e3f, false},
      {tiny, tiny, {1e4f, -1e4f, 3e3f}, 5e3f, true},
  };
  std::mt19937 random(1218);
  std::uniform_int_distribution<int> step(-2, 2), score(0, 6), group(0, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "R " << c.radius << ", centre " << c.receptor_center[0] << ", ligand at "
                                    << c.ligand_offset);
    const float o = c.ligand_offset;
    const CoordinateBlock ligand = block_of({{o + 3, 1, 0}, {o - 3, -1, 0}, {o, 2, -4}, {o, -2, 4}});
    const PointMoments moments = point_moments(ligand, ligand.size());
    DockingRun run;
    run.grid_size = 1 << 20;
    run.spacing = c.spacing;
    for (int axis = 0; axis < 3; ++axis) run.receptor_center[axis] = c.receptor_center[axis];
    std::vector<int> poses;
    for (int i = 0; i < 400; ++i) {
      if (i % 9 == 4) {
        add_pose(run, run.angle1.back(), run.angle2.back(), run.angle3.back(), run.shift_x.back(),
                 run.shift_y.back(), run.shift_z.back(), float(score(random)));
      } else {
        const float* turn = turns[group(random)];
        add_pose(run, turn[0], turn[1], turn[2], step(random), step(random), step(random), float(score(random)));
      }
      poses.push_back(i);
    }
    const std::vector<std::vector<int>> clusters = members_of(cluster_poses(run, poses, moments, c.radius));
    EXPECT_EQ(clusters, all_pairs_greedy(run, poses, moments, c.radius));
    // Copies join at any radius; where the steps survive, a turn's poses are not one cluster.
    EXPECT_LT(clusters.size(), poses.size());
    if (c.one_per_turn) {
      EXPECT_EQ(clusters.size(), 4u);
    } else {
      EXPECT_GT(clusters.size(), 4u);
    }
  }
}

}  // namespace ruvo

namespace ruvo {

// Poses one grid step apart under a radius a hair above the step: along an axis their means'
// quotients by the cell width fall just either side of cell borders, across binades too, and
// they must still meet. Pure shifts, so the pair's RMSD is the step itself.
TEST(ClusterPoses, StepsJustWithinTheRadiusAtCellBorders) {
  std::mt19937 random(2611);
  std::uniform_real_distribution<float> where(-3000.0f, 3000.0f);
  std::uniform_int_distribution<int> step(-3, 3), exponent(-40, 3);
  const CoordinateBlock ligand = block_of({{3, 1, 0}, {-3, -1, 0}, {0, 2, -4}, {0, -2, 4}});
  const PointMoments moments = point_moments(ligand, ligand.size());
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    DockingRun run;
    run.grid_size = 1 << 20;
    run.spacing = std::ldexp(1.0f + where(random) / 6000.0f, exponent(random));
    const float radius = std::nextafter(std::nextafter(run.spacing, 1e30f), 1e30f);
    for (int axis = 0; axis < 3; ++axis) run.receptor_center[axis] = trial % 3 == 0 ? 0 : where(random);
    std::vector<int> poses;
    for (int i = 0; i < 60; ++i) {
      add_pose(run, 0, 0, 0, step(random), step(random), step(random), float(i % 7));
      poses.push_back(i);
    }
    EXPECT_EQ(members_of(cluster_poses(run, poses, moments, radius)), all_pairs_greedy(run, poses, moments, radius));
  }
}

}  // namespace ruvo

namespace ruvo {

namespace {

// A ring run of n monomers about a centre, with `poses` random poses near one another.
DockingRun ring_run(std::mt19937& random, int n, int poses) {
  std::uniform_real_distribution<float> angle(-0.3f, 0.3f);
  std::uniform_int_distribution<int> shift(-3, 3), score(0, 9);
  DockingRun run = docking_run(81, 1.2f);
  run.layout = layout_ring;
  run.symmetry_order = n;
  run.initial_angles[0] = 0.4f;
  run.initial_angles[1] = 2.1f;
  for (int i = 0; i < 3; ++i) run.ligand_center[i] = run.receptor_center[i] = 5.0f * (i + 1);
  for (int i = 0; i < poses; ++i)
    add_pose(run, 1.0f + angle(random), 0.5f + angle(random), 0, (20 + shift(random)) % 81, (15 + shift(random)) % 81,
             0, float(score(random)));
  return run;
}

// The ring RMSD read literally: every monomer's points as transform_ring writes them, paired
// with the other ring's in the same order and in the opposite one.
double atom_by_atom_ring_rmsd(const DockingRun& run, const CoordinateBlock& points, int pose1, int pose2,
                              bool& opposite_smaller) {
  const int count = points.size(), n = run.symmetry_order;
  CoordinateBlock a(n * count), b(n * count);
  transform_ring(pose1, count, points, a, run);
  transform_ring(pose2, count, points, b, run);
  double same = 0, opposite = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < count; ++j)
      for (int axis = 0; axis < 3; ++axis) {
        const double d = double(a[axis][k * count + j]) - b[axis][k * count + j];
        const double e = double(a[axis][k * count + j]) - b[axis][((n - k) % n) * count + j];
        same += d * d;
        opposite += e * e;
      }
  opposite_smaller = opposite < same;
  return std::sqrt(std::min(same, opposite) / (n * count));
}

}  // namespace

TEST(PoseRmsd, RingsAtomByAtomInEitherOrder) {
  std::mt19937 random(77);
  const CoordinateBlock monomer = block_of({{8, 1, 0}, {6, 4, 1}, {9, -3, 2}, {7, 1, -4}, {10, -2, -1}});
  const PointMoments moments = point_moments(monomer, monomer.size());
  for (int n : {2, 3, 4, 5, 7}) {
    DockingRun run = ring_run(random, n, 12);
    // A C4 ring seen from the other side of the membrane: θ − π turns its axis over, and
    // swapping the shifts puts it back on the same axis, its monomers going round the other way.
    if (n == 4)
      add_pose(run, run.angle1[0], run.angle2[0] - static_cast<float>(std::numbers::pi), 0, run.shift_y[0],
               run.shift_x[0], 0, 0);
    int opposite_smaller = 0;
    for (int p = 0; p < run.pose_count; ++p)
      for (int q = 0; q < run.pose_count; ++q) {
        SCOPED_TRACE(testing::Message() << "n " << n << " poses " << p << " " << q);
        bool opposite = false;
        EXPECT_NEAR(pose_rmsd(run, moments, p, q), atom_by_atom_ring_rmsd(run, monomer, p, q, opposite), 1e-3);
        opposite_smaller += opposite;
      }
    if (n == 4) {
      bool opposite = false;
      EXPECT_NEAR(atom_by_atom_ring_rmsd(run, monomer, 0, 12, opposite), 0, 1e-3);
      EXPECT_TRUE(opposite);
      EXPECT_NEAR(pose_rmsd(run, moments, 0, 12), 0, 1e-3);
      EXPECT_GT(opposite_smaller, 0);
    }
  }
}

TEST(ClusterPoses, RingsSameAsEveryPairInScoreOrder) {
  std::mt19937 random(3);
  const CoordinateBlock monomer = block_of({{8, 1, 0}, {6, 4, 1}, {9, -3, 2}, {7, 1, -4}, {10, -2, -1}});
  const PointMoments moments = point_moments(monomer, monomer.size());
  for (int n : {2, 5}) {
    DockingRun run = ring_run(random, n, 400);
    run.angle2[17] = nan;  // a broken record: a cluster of its own
    std::vector<int> poses;
    for (int i = 0; i < run.pose_count; ++i)
      if (i % 9 != 4) poses.push_back(i);
    for (float radius : {0.5f, 2.0f, 6.0f, 1e4f}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " R " << radius);
      const std::vector<std::vector<int>> clusters = members_of(cluster_poses(run, poses, moments, radius));
      EXPECT_EQ(clusters, all_pairs_greedy(run, poses, moments, radius));
      if (radius > 1) {
        EXPECT_LT(clusters.size(), poses.size() / 2);
      }
    }
  }
}

}  // namespace ruvo
