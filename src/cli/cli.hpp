// Option parsing, the usage text and the dispatch to exactly one run.
#pragma once

#include <string>
#include <vector>

#include "base/run_options.hpp"

namespace ruvo {

struct OptionRow;

// Fills options from the command line; throws the usage stop (-h) and the complaints. When met
// is given, the row of each option read is added to it, in the order read.
void parse_options(int argc, char** argv, RunOptions& options, std::vector<const OptionRow*>* met = nullptr);

// The usage of -h (its colour codes left out when NO_COLOR is set and not empty).
std::string usage_text();
// The help of --help, in the form man pages are made from, and the --version text.
std::string help_text();
std::string version_text();
void print_usage();  // the usage on standard output
// Prints the usage (after "You need some arguments!" for code 0) and throws the stop, status 0.
[[noreturn]] void usage_exit(int code);

// The whole program below main: parse, then exactly one run; returns the exit status.
int run(int argc, char** argv);

}  // namespace ruvo
