// open_or_die: the one way files are opened.
#include "structure/file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/fatal.hpp"

namespace ruvo {

File open_or_die(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  // A directory opens for reading on this system and then reads as empty; say what it is.
  struct stat status;
  if (f != nullptr && fstat(fileno(f), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(f);
    f = nullptr;
    errno = EISDIR;
  }
  if (f == nullptr)
    throw FatalError(exit_bad_input, format_message(" (EE) %s: %s\n", std::strerror(errno), path));
  return File(f);
}

}  // namespace ruvo
