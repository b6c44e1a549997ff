// The guard rails of the command line: warnings, never errors, and only for a terminal.
#include "cli/guard_rails.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string_view>

#include "base/fatal.hpp"

namespace ruvo {

namespace {

const OptionRow* row_of_short(char c) {
  for (const OptionRow& row : option_rows())
    if (row.short_name != 0 && row.short_name == c) return &row;
  return nullptr;
}

// The long option getopt_long takes name (up to any "=") for: the one of that name, else the
// only one it abbreviates.
const OptionRow* row_of_long(std::string_view name) {
  name = name.substr(0, name.find('='));
  const OptionRow* found = nullptr;
  int prefixed = 0;
  for (const OptionRow& row : option_rows()) {
    if (row.long_name == nullptr) continue;
    const std::string_view long_name = row.long_name;
    if (long_name == name) return &row;
    if (!name.empty() && long_name.substr(0, name.size()) == name) {
      found = &row;
      ++prefixed;
    }
  }
  if (prefixed == 1) return found;
  // Several: the one whose name begins all the others' (--clu is --cluster beside --cluster-rank).
  const OptionRow* shortest = nullptr;
  for (const OptionRow& row : option_rows())
    if (row.long_name != nullptr && !name.empty() && std::string_view(row.long_name).substr(0, name.size()) == name &&
        (shortest == nullptr || std::strlen(row.long_name) < std::strlen(shortest->long_name)))
      shortest = &row;
  for (const OptionRow& row : option_rows())
    if (row.long_name != nullptr && !name.empty() && std::string_view(row.long_name).substr(0, name.size()) == name &&
        std::string_view(row.long_name).substr(0, std::strlen(shortest->long_name)) != shortest->long_name)
      return nullptr;
  return shortest;
}

const OptionRow* row_named_exactly(std::string_view name) {
  name = name.substr(0, name.find('='));
  for (const OptionRow& row : option_rows())
    if (row.long_name != nullptr && name == row.long_name) return &row;
  return nullptr;
}

// The run the options select, as the messages name it, and the runs whose options it reads.
struct SelectedRun {
  const char* name = nullptr;  // nullptr: no run
  unsigned uses = 0;
};

SelectedRun selected_run(const RunOptions& options) {
  if (options.export_given) return {"-x", use_export};
  switch (options.mode) {
    case mode_docking_filter: {
      // Options that refine another (--cluster-rank, --air-min, --native-chains) mean nothing
      // without it.
      const unsigned more = (options.cluster_given ? unsigned{use_clustering} : 0u) |
                            (options.air_given ? unsigned{use_air} : 0u) |
                            (options.native_given ? unsigned{use_native} : 0u);
      if (options.distance_given) return {"-z -d", use_restraints | more};
      return {"-z", use_geometry | more};
    }
    case mode_structure_list:
      return {"-p", use_list | (options.air_given ? unsigned{use_air} : 0u) |
                        (options.native_given ? unsigned{use_native} : 0u)};
    case mode_membrane_alignment:
      return {"-i", use_alignment};
    default:
      return {};
  }
}

}  // namespace

std::vector<std::string> misspelled_long_options(int argc, char** argv) {
  std::vector<std::string> lines;
  // getopt reads options past other words unless told to stop at the first of them.
  const bool in_order = std::getenv("POSIXLY_CORRECT") != nullptr;
  for (int k = 1; k < argc; ++k) {
    const char* word = argv[k];
    if (std::strcmp(word, "--") == 0) break;
    if (word[0] != '-' || word[1] == '\0') {
      if (in_order) break;
      continue;
    }
    if (word[1] == '-') {
      const OptionRow* row = row_of_long(word + 2);
      if (row != nullptr && row->argument == argument_required && std::strchr(word, '=') == nullptr) ++k;
      // An optional value is taken only after "=": "--slab 12" leaves 12 a stray word.
      if (row != nullptr && row->argument == argument_optional && std::strchr(word, '=') == nullptr && k + 1 < argc) {
        const char* next = argv[k + 1];
        char* end = nullptr;
        std::strtod(next, &end);
        if (end != next && *end == '\0')
          lines.push_back(format_message("ruvo: %s %s leaves %s unread; did you mean --%s=%s?\n", word, next, next,
                                         row->long_name, next));
      }
      continue;
    }
    // The word as getopt splits it: options until one takes the rest of the word (or the next
    // word) as its argument, or one it does not know ends the parse.
    std::string read_as;
    for (const char* c = word + 1; *c != '\0'; ++c) {
      if (!read_as.empty()) read_as += ' ';
      read_as += '-';
      read_as += *c;
      const OptionRow* row = row_of_short(*c);
      if (row == nullptr) break;
      if (row->argument == argument_required) {
        if (c[1] != '\0')
          read_as += std::string(" ") + (c + 1);
        else
          ++k;
        break;
      }
    }
    const OptionRow* spelled = row_named_exactly(word + 1);
    if (spelled != nullptr)
      lines.push_back(format_message("ruvo: %s is read as %s; did you mean --%s?\n", word, read_as.c_str(),
                                     spelled->long_name));
  }
  return lines;
}

std::vector<std::string> option_warnings(const RunOptions& options, const std::vector<const OptionRow*>& met) {
  std::vector<std::string> lines;
  const SelectedRun run = selected_run(options);
  if (run.name == nullptr) return lines;
  // z-tor is an angle of 0 to pi: -a 30, meant as degrees, would accept every pose.
  if ((run.uses & use_geometry) != 0 && double(options.max_angle) >= std::numbers::pi)
    lines.push_back(format_message("ruvo: -a %g passes every tilt (-a is in radians)\n", double(options.max_angle)));
  std::vector<const OptionRow*> told;
  for (const OptionRow* row : met) {
    if ((row->runs & run.uses) != 0 || std::find(told.begin(), told.end(), row) != told.end()) continue;
    told.push_back(row);
    lines.push_back(format_message("ruvo: %s is not used by %s\n", option_name(*row).c_str(), run.name));
  }
  return lines;
}

}  // namespace ruvo
