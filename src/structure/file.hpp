// Opening files: every file of the program goes through open_or_die.
#pragma once

#include <cstdio>
#include <memory>

namespace ruvo {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens path with fopen's mode, or throws the " (EE) error: path" stop with status 99.
File open_or_die(const char* path, const char* mode);

}  // namespace ruvo
