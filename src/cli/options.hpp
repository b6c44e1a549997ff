// The table of options: each option's names, argument, value rule, help and field in one row,
// from which the getopt tables, the parser and --help are made.
#pragma once

#include <span>
#include <string>

#include "base/run_options.hpp"

namespace ruvo {

// getopt_long's has_arg values.
enum Argument : int { argument_none = 0, argument_required = 1, argument_optional = 2 };

// The runs an option means something to, a bit each.
enum RunUse : unsigned {
  use_geometry = 1u << 0,     // -z by membrane geometry
  use_restraints = 1u << 1,   // -z with -d
  use_export = 1u << 2,       // -x
  use_list = 1u << 3,         // -p
  use_alignment = 1u << 4,    // -i
  use_clustering = 1u << 5,   // -z with --cluster, by either criterion
  use_air = 1u << 6,          // -z or -p with --air
  use_native = 1u << 7,       // -z or -p with --native
  use_every_run = (1u << 8) - 1
};

// Where --help lists an option.
enum HelpSection : int { help_runs, help_filter, help_other };

struct OptionRow {
  char short_name;          // 0 for long-only options
  const char* long_name;    // nullptr for short-only options
  Argument argument;
  const char* value_name;   // the argument as --help names it; nullptr without one
  // Reads and checks the value (nullptr without an argument) into its fields, or throws
  // FatalError; name is the option as it was typed ("-a", "--top"), for the complaint.
  void (*store)(RunOptions& options, const char* text, const char* name);
  HelpSection section;
  const char* help;         // the --help line(s), already wrapped; nullptr: listed with the row before
  unsigned runs;            // the runs that read it, RunUse bits
};

// Every option, in the order --help lists them.
std::span<const OptionRow> option_rows();

// The option as the messages name it: "-s" or, for a long-only option, "--report".
std::string option_name(const OptionRow& row);

// The getopt option string made from the table ("z:x:p:...").
std::string short_option_string();

}  // namespace ruvo
