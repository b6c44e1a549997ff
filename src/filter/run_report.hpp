// The run report of -z --report: collected as the run goes, written at its end as a page and a PyMOL script.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_options.hpp"
#include "docking/docking_run.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/pose_clusters.hpp"
#include "base/file.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

// Above this many poses the z-tor/z-off figure bins them instead of drawing one mark each, so
// that a 54,000-pose page stays small and opens at once.
constexpr int report_scatter_limit = 5000;

// Where BASE.pml goes: the report's folder, named after the last part of the base name.
std::string pymol_script_path(const char* report_file, const char* output_basename);

// `text` as a Python bytes literal (b"..."), for the file names of the PyMOL script: every byte
// reads back as it is, and the literal is printable ASCII only, so that no name can end the
// script's line or its Python block early, whatever the script's encoding is taken to be.
std::string python_bytes_literal(std::string_view text);

// Without --report every call does nothing, so that a run without it writes what it always
// wrote and keeps nothing per pose.
class RunReport {
 public:
  // The run's clock started at `start`. With --report, opens the page and the script under
  // their temporary names at once, so that an unwritable path stops the run before the poses.
  RunReport(const RunOptions& options, std::chrono::steady_clock::time_point start);
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;
  ~RunReport();

  bool active() const { return page_ != nullptr; }
  // A pose decided by the geometry (0-based, in any order).
  void decided(int pose, bool accepted);
  // The restraints of -d, named by the atoms they found, and a pose decided by them.
  void restraints(const ConstraintList& list, const Molecule& target, const Molecule& ligand);
  void decided(int pose, bool accepted, const std::vector<float>& distances);
  // The clusters of --cluster in rank order, and each pose file as it is written.
  void clusters(const std::vector<PoseCluster>& clusters);
  void written(int pose, const std::string& path);
  // Writes the page and the script, each renamed onto its name once whole.
  void finish(const DockingRun& run, const Molecule& target, const char* target_file, const char* ligand_file);
  // For the closing line on a terminal: "; report in FILE" or nothing.
  std::string summary() const;

  struct Restraint {
    std::string target_atom, ligand_atom;  // "/A/196/CA LYS"
    float limit = 0;
  };

 private:
  const RunOptions& options_;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<WholeFile> page_, script_;
  std::vector<unsigned char> accepted_;  // per pose: 0 not decided, 1 rejected, 2 accepted
  std::vector<Restraint> restraints_;
  std::vector<float> distances_;  // pose-major, one per restraint
  std::vector<PoseCluster> clusters_;
  std::vector<std::pair<int, std::string>> written_;  // pose and path, in writing order
};

}  // namespace ruvo
