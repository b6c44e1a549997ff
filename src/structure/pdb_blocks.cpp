// Reading the bytes of a PDB file in blocks, from a stream or from a stretch of a file.
#include "structure/pdb_blocks.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace ruvo::pdb {

size_t read_at(int fd, char* out, size_t n, size_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

long file_size(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long>(status.st_size);
}

}  // namespace ruvo::pdb
