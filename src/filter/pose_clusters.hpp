// Greedy clustering of accepted poses by ligand RMSD, from the poses' rigid motions.
#pragma once

#include <cstdio>
#include <vector>

#include "docking/docking_run.hpp"
#include "structure/coordinate_block.hpp"

namespace ruvo {

// BASE-clusters.log: rank, centre pose, size, centre score, the centre's z-tor and z-off, then
// " %d" per member pose in score order, centre first.
constexpr const char* clusters_header = "# Cluster  Centre   Size     Score    z-tor    z-off  Members\n";
constexpr const char* cluster_line_start = "%9d %7d %6d %9.3f %8.3f %8.3f";
constexpr const char* cluster_member = " %d";

struct PoseCluster {
  int centre = 0;            // 0-based pose
  std::vector<int> members;  // 0-based poses in score order, centre first
};

// The poses ordered best first: higher score first, equal scores by pose number.
void sort_by_score(const DockingRun& run, std::vector<int>& poses);

// The second moments of a point set about its mean, in double: what the RMSD between two rigid
// moves of the set needs, so that a pair costs a handful of operations instead of a loop over
// the atoms.
struct PointMoments {
  double mean[3] = {};
  double covariance[3][3] = {};  // mean of (x − mean)(x − mean)ᵀ
};
PointMoments point_moments(const CoordinateBlock& points, int count);

// The RMSD, without superposition, between the points moved into two poses; for two rings,
// between every monomer's points in the written frame, the monomers paired in the same order
// around the ring or in the opposite one, whichever gives the smaller.
double pose_rmsd(const DockingRun& run, const PointMoments& moments, int pose1, int pose2);

// Greedy clusters of `poses` in score order: the best pose not yet in a cluster starts one, and
// every pose left whose ligand RMSD to it is strictly below radius joins it. Clusters come in
// rank order (their centres' score order).
std::vector<PoseCluster> cluster_poses(const DockingRun& run, const std::vector<int>& poses,
                                       const PointMoments& moments, float radius);

// Clusters of rank order by score put in order of size, largest first; equal sizes keep their
// order, that of their centres' score.
void rank_clusters_by_size(std::vector<PoseCluster>& clusters);

}  // namespace ruvo
