// run: parse the command line, then hand the settings to exactly one run.
#include <cstdio>

#include "cli/cli.hpp"
#include "base/fatal.hpp"
#include "filter/docking_filter.hpp"
#include "filter/pose_export.hpp"
#include "filter/structure_list.hpp"
#include "membrane/alignment.hpp"

namespace ruvo {

int run(int argc, char** argv) {
  if (argc <= 1) usage_exit(0);
  RunOptions options;
  parse_options(argc, argv, options);
  // The export goes ahead of every mode: -x with -z exports and does not filter.
  if (options.export_given) {
    export_pose_coordinates(options);
    return exit_ok;
  }
  switch (options.mode) {
    case mode_docking_filter:
      run_docking_filter(options);
      return exit_ok;
    case mode_structure_list:
      run_structure_list(options);
      return exit_ok;
    case mode_membrane_alignment:
      run_membrane_alignment(options);
      return exit_ok;
    default:
      // No run selected is a failure, not a success.
      throw FatalError(exit_bad_command_line, "Something's wrong with the command line argument.\n", stdout);
  }
}

}  // namespace ruvo
