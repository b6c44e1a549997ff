// The run report of -z --report: written at the run's end, from what it found, as a page and a PyMOL script.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_options.hpp"
#include "docking/docking_run.hpp"
#include "filter/run_result.hpp"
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

// Without --report it does nothing, so that a run without it writes what it always wrote.
class RunReport {
 public:
  // The run's clock started at `start`. With --report, opens the page and the script under
  // their temporary names at once, so that an unwritable path stops the run before the poses.
  RunReport(const RunOptions& options, std::chrono::steady_clock::time_point start);
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;
  ~RunReport();

  bool active() const { return page_ != nullptr; }
  // Writes the page and the script from what the run found, each renamed onto its name once
  // whole. The restraints of -d are named by the atoms they found.
  void finish(const DockingRun& run, const RunResult& result, const Molecule& target, const Molecule& ligand,
              const char* target_file, const char* ligand_file);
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
};

}  // namespace ruvo
