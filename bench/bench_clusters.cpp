// Clustering the 54,000 poses of the real 1KXQ run at 4 Å: cluster_poses, an atom-by-atom greedy, whole -z runs;
// and at radii far below any distance of two poses (0.01 Å, 1e-7 Å), where every pose is a cluster of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_runs.hpp"
#include "bench_support.hpp"
#include "real_1kxq.hpp"
#include "base/fatal.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/pose_clusters.hpp"
#include "filter/pose_export.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace ruvo::bench {

namespace {

constexpr float radius = 4;

// Every pose of the run and the ligand's CA atoms as read, the clustering's default selection.
struct Poses {
  DockingRun run;
  CoordinateBlock points;
  int count = 0;
  std::vector<int> all;
};

const Poses& poses_1kxq() {
  static const Poses p = [] {
    Poses p;
    read_docking_output(shared_path("1KXQ.zd3.0.2.fg.fixed.out").c_str(), p.run);
    Molecule ligand;
    read_pdb(shared_path("1KXQ_l_u.pdb.ms").c_str(), ligand);
    Selection selection;
    match_atoms(export_default_selection, selection, ligand);
    p.points = gather_coordinates(selection.ordinals, ligand);
    p.count = selection.count;
    for (int i = 0; i < p.run.pose_count; ++i) p.all.push_back(i);
    return p;
  }();
  return p;
}

// The greedy rule the plain way: every pose's atoms moved with transform_pose, then each centre
// against every pose left, one atom at a time. `near` counts the pairs within 1e-4 Å of the
// radius, the only ones on which the two clusterings may disagree.
std::vector<PoseCluster> atom_by_atom_clusters(const Poses& p, int& near) {
  std::vector<int> order = p.all;
  sort_by_score(p.run, order);
  const size_t n = order.size();
  const int atoms = p.count;
  std::vector<float> moved(n * 3 * size_t(atoms));
  CoordinateBlock block(atoms);
  for (size_t k = 0; k < n; ++k) {
    transform_pose(order[k], atoms, p.points, block, p.run);
    for (int axis = 0; axis < 3; ++axis)
      std::copy(block[axis], block[axis] + atoms, moved.begin() + (k * 3 + axis) * atoms);
  }
  std::vector<char> placed(n, 0);
  std::vector<PoseCluster> clusters;
  near = 0;
  for (size_t k = 0; k < n; ++k) {
    if (placed[k]) continue;
    PoseCluster cluster;
    cluster.centre = order[k];
    cluster.members.push_back(order[k]);
    const float* a = &moved[k * 3 * atoms];
    for (size_t other = k + 1; other < n; ++other) {
      if (placed[other]) continue;
      const float* b = &moved[other * 3 * atoms];
      double sum = 0;
      for (int j = 0; j < 3 * atoms; ++j) {
        const double d = double(a[j]) - b[j];
        sum += d * d;
      }
      const double rmsd = std::sqrt(sum / atoms);
      if (std::fabs(rmsd - radius) <= 1e-4) ++near;
      if (rmsd < radius) {
        placed[other] = 1;
        cluster.members.push_back(order[other]);
      }
    }
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

bool same_clusters(const std::vector<PoseCluster>& a, const std::vector<PoseCluster>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].centre != b[k].centre || a[k].members != b[k].members) return false;
  return true;
}

void BM_cluster_poses_1kxq(benchmark::State& state) {
  if (!have_1kxq(state)) return;
  const Poses& p = poses_1kxq();
  size_t clusters = 0;
  for (auto _ : state) {
    // The moments are part of the work: cluster_poses is given them by the run.
    const PointMoments moments = point_moments(p.points, p.count);
    clusters = cluster_poses(p.run, p.all, moments, radius).size();
    benchmark::DoNotOptimize(clusters);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.all.size()));
  state.counters["poses"] = double(p.all.size());
  state.counters["atoms"] = p.count;
  state.counters["clusters"] = double(clusters);
}

// Radii at which no two poses of the run cluster: the grid's cells are that small, so they
// cost what the occupied cells cost, however small the radius.
void BM_cluster_poses_1kxq_radius(benchmark::State& state, float small_radius) {
  if (!have_1kxq(state)) return;
  const Poses& p = poses_1kxq();
  size_t clusters = 0;
  for (auto _ : state) {
    const PointMoments moments = point_moments(p.points, p.count);
    clusters = cluster_poses(p.run, p.all, moments, small_radius).size();
    benchmark::DoNotOptimize(clusters);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.all.size()));
  state.counters["poses"] = double(p.all.size());
  state.counters["clusters"] = double(clusters);
}

// Checked against cluster_poses once, untimed: the same clusters, or the benchmark skips itself
// unless a pair within 1e-4 Å of the radius may explain the difference.
void BM_cluster_atom_by_atom_1kxq(benchmark::State& state) {
  if (!have_1kxq(state)) return;
  const Poses& p = poses_1kxq();
  std::vector<PoseCluster> clusters;
  int near = 0;
  for (auto _ : state) {
    clusters = atom_by_atom_clusters(p, near);
    benchmark::DoNotOptimize(clusters.data());
  }
  const bool same = same_clusters(clusters, cluster_poses(p.run, p.all, point_moments(p.points, p.count), radius));
  if (!same && near == 0) {
    state.SkipWithError("the atom-by-atom clusters differ from cluster_poses'");
    return;
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.all.size()));
  state.counters["poses"] = double(p.all.size());
  state.counters["clusters"] = double(clusters.size());
  state.counters["pairs_near_R"] = near;
  state.counters["same_clusters"] = same;
}

// `ruvo -z 1KXQ… -a 10 -o 1e9 --cluster 4`: every pose accepted, both logs, the clusters log and
// a ligand file per centre; with --top 10, the same run with ten files only.
void z_cluster_run(benchmark::State& state, const std::vector<std::string>& more, const char* folder_name,
                   const char* cluster_radius = "4") {
  if (!have_1kxq(state)) return;
  const Poses& p = poses_1kxq();
  WholeRun run;
  // About 9,000 centre files of the 916-atom ligand, 75 kB each.
  const std::uint64_t bytes = std::uint64_t(10000) * file_size(shared_path("1KXQ_l_u.pdb.ms"));
  if (!enter_scratch(state, folder_name, bytes, run.folder)) return;
  run.args = {"ruvo", "-z", shared_path("1KXQ.zd3.0.2.fg.fixed.out"), "-t", shared_path("1KXQ_r_u.pdb.ms"),
              "-l", shared_path("1KXQ_l_u.pdb.ms"), "-a", "10", "-o", "1e9", "--cluster", cluster_radius, "-s", "bench"};
  run.args.insert(run.args.end(), more.begin(), more.end());
  std::uint64_t clusters = 0;
  size_t files = 0;
  run.check = [&] {
    clusters = count_lines(run.folder + "/bench-clusters.log") - 1;
    files = files_in(run.folder).size();
    return std::string();
  };
  if (!time_whole_runs(state, run)) return;
  state.SetItemsProcessed(state.iterations() * int64_t(p.all.size()));
  state.counters["poses"] = double(p.all.size());
  state.counters["clusters"] = double(clusters);
  state.counters["files"] = double(files);
}

void BM_z_cluster_run_1kxq(benchmark::State& state) { z_cluster_run(state, {}, "z_cluster_run"); }
void BM_z_cluster_run_1kxq_top10(benchmark::State& state) {
  z_cluster_run(state, {"--top", "10"}, "z_cluster_run_top10");
}

// Every pose its own cluster: only the ten best get a file, so the clustering is what differs.
void BM_z_cluster_run_1kxq_top10_radius(benchmark::State& state, const char* small_radius) {
  z_cluster_run(state, {"--top", "10"}, "z_cluster_run_small_radius", small_radius);
}

BENCHMARK(BM_cluster_poses_1kxq)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cluster_poses_1kxq_radius, 0.01, 0.01f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cluster_poses_1kxq_radius, 1e-7, 1e-7f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cluster_atom_by_atom_1kxq)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_z_cluster_run_1kxq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_z_cluster_run_1kxq_top10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_z_cluster_run_1kxq_top10_radius, 0.01, "0.01")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_z_cluster_run_1kxq_top10_radius, 1e-7, "1e-7")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

}  // namespace ruvo::bench

int main(int argc, char** argv) { return ruvo::bench::main(argc, argv); }
