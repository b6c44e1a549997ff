// The -p run: distance constraints checked on every structure of a list against one target.
#pragma once

#include <string>
#include <vector>

#include "base/run_options.hpp"

namespace ruvo {

constexpr int structure_list_line_buffer = 128;  // longer lines are read as 127-character pieces

struct StructureList {
  int count = 0;
  std::vector<std::string> names;  // the first word of each entry line, possibly empty
};

void read_structure_list(const char* path, StructureList& list);
void run_structure_list(const RunOptions& options);

}  // namespace ruvo
