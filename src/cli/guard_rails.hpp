// Lines for a person at a terminal about a command line that most likely does not do what was
// meant: each a whole line, "ruvo: ...\n", for standard error ahead of the run's own output.
#pragma once

#include <string>
#include <vector>

#include "base/run_options.hpp"
#include "cli/options.hpp"

namespace ruvo {

// Before parsing: each word of short options that spells a long option, as getopt will split
// it ("-cluster is read as -c -l uster; did you mean --cluster?"), and a number after an option
// whose value is taken only after "=" ("--slab 12 leaves 12 unread; did you mean --slab=12?").
std::vector<std::string> misspelled_long_options(int argc, char** argv);

// After parsing, from the rows met: an -a that lets every tilt through, and each option the
// run does not read.
std::vector<std::string> option_warnings(const RunOptions& options, const std::vector<const OptionRow*>& met);

}  // namespace ruvo
