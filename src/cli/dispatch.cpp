// run: parse the command line, then hand the settings to exactly one run.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "base/fatal.hpp"
#include "base/file.hpp"
#include "cli/guard_rails.hpp"
#include "filter/docking_filter.hpp"
#include "filter/pose_export.hpp"
#include "filter/structure_list.hpp"
#include "membrane/alignment.hpp"

namespace ruvo {

namespace {

void put_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fputs(line.c_str(), stderr);
}

}  // namespace

int run(int argc, char** argv) {
  if (argc <= 1) usage_exit(0);
  // The guard rails speak to a person only: a script's standard error gets not a byte more.
  const bool terminal = isatty(STDERR_FILENO) == 1;
  // Ahead of getopt's own complaint about the word, when it has one.
  if (terminal) put_lines(misspelled_long_options(argc, argv));
  RunOptions options;
  std::vector<const OptionRow*> met;
  parse_options(argc, argv, options, &met);
  if (terminal) put_lines(option_warnings(options, met));
  // Before any worker starts: the pose files of -z wait ahead of their names, up to four a
  // worker, and -p reads ahead as much.
  reserve_open_files(64 + 8 * options.thread_count);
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
