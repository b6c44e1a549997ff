// run: parse the command line, then hand the settings to exactly one run.
#include <cstdio>

#include "cli/cli.hpp"
#include "cli/fatal.hpp"
#include "filter/docking_filter.hpp"

namespace ruvo {

namespace {

[[noreturn]] void not_available(const char* what) {
  throw FatalError(exit_bad_command_line, format_message("ruvo: %s is not available in this version\n", what));
}

}  // namespace

int run(int argc, char** argv) {
  if (argc <= 1) usage_exit(0);
  static RunOptions options;
  options = RunOptions{};
  parse_options(argc, argv, options);
  if (options.export_given) not_available("the coordinate export (-x)");
  switch (options.mode) {
    case mode_docking_filter:
      if (options.distance_given) not_available("the distance-constraint filter (-z with -d)");
      run_docking_filter(options);
      return exit_ok;
    case mode_structure_list: not_available("the structure-list check (-p)");
    case mode_membrane_alignment: not_available("the membrane alignment (-i)");
    default:
      // No run selected is a failure, not a success.
      std::fputs("Something's wrong with the command line argument.\n", stdout);
      return exit_bad_command_line;
  }
}

}  // namespace ruvo
