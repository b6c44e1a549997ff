// Option parsing, the usage text and the dispatch to exactly one run.
#pragma once

#include <string>

#include "base/run_options.hpp"

namespace ruvo {

constexpr const char* option_string = "z:p:l:t:o:a:f:cd:bhs:x:i:m:1:2:";

// Fills options from the command line; throws the usage stop (-h) and the complaints.
void parse_options(int argc, char** argv, RunOptions& options);

// The usage of -h (its colour codes left out when NO_COLOR is set and not empty).
std::string usage_text();
// The help of --help, in the form man pages are made from, and the --version text.
std::string help_text();
std::string version_text();
void print_usage();  // the usage on standard output; nothing calls it yet, as the stops carry the text
[[noreturn]] void usage_exit(int code);

// The whole program below main: parse, then exactly one run; returns the exit status.
int run(int argc, char** argv);

}  // namespace ruvo
