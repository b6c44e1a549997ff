// Input and scratch folders of the benchmarks, whole-file reads and folder clean-up.
#include "bench_support.hpp"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"
#include "base/file.hpp"

namespace ruvo::bench {

namespace {

// Both strings start empty and are filled by run_all before it starts the benchmarks; until then
// input_path would give a path directly under the root, such as "/docking.out".
std::string inputs;
std::string scratch;

// mkdir creates the last path component alone, so the parent has to exist already. A folder left
// by an earlier run is accepted through EEXIST.
void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    throw FatalError(exit_bad_input, format_message(" (EE) %s: %s\n", std::strerror(errno), path.c_str()));
}

}  // namespace

const std::string& input_folder() { return inputs; }
const std::string& scratch_folder() { return scratch; }
std::string input_path(const char* name) { return inputs + "/" + name; }

std::string fresh_scratch(const char* name) {
  // The parent comes first, because make_folder cannot create two levels in one call.
  make_folder(scratch);
  std::string folder = scratch + "/" + name;
  make_folder(folder);
  remove_files_in(folder);
  return folder;
}

std::vector<char> read_whole_file(const char* path) {
  File file = open_or_die(path, "rb");
  std::vector<char> bytes;
  struct stat status;
  // The size is only a hint that saves reallocations: if fstat fails, the loop below still
  // collects the bytes, and the count read decides the final length.
  if (fstat(fileno(file.get()), &status) == 0) bytes.reserve(static_cast<size_t>(status.st_size));
  char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as an empty one, so remove_files_in
  // then does nothing.
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// files_in has closed the directory before the first unlink, so entries do not vanish under
// readdir. Results are ignored, and a subfolder stays because unlink does not remove directories
// on Linux.
void remove_files_in(const std::string& folder) {
  for (const std::string& name : files_in(folder)) ::unlink((folder + "/" + name).c_str());
}

std::uint64_t free_bytes(const std::string& path) {
  struct statvfs fs;
  if (::statvfs(path.c_str(), &fs) != 0) return 0;
  // f_bavail counts blocks of f_frsize bytes. Widening before the product keeps it in 64 bits:
  // 2,000,000 blocks of 4,096 bytes are 8,192,000,000, beyond 32 bits.
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::uint64_t file_size(const std::string& path) {
  struct stat status;
  // A missing file and an empty one both give 0, which lets callers reject either with a single
  // test.
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

bool same_bytes(const std::string& a, const std::string& b) {
  File fa = open_or_die(a.c_str(), "rb"), fb = open_or_die(b.c_str(), "rb");
  std::vector<char> ca(1 << 20), cb(1 << 20);
  for (;;) {
    const size_t na = std::fread(ca.data(), 1, ca.size(), fa.get());
    const size_t nb = std::fread(cb.data(), 1, cb.size(), fb.get());
    // Equal files of 1,572,864 bytes compare 1,048,576, then 524,288, then 0 bytes, and only that
    // last round returns true. Files of different length show up as unequal counts, tested before
    // memcmp.
    if (na != nb || std::memcmp(ca.data(), cb.data(), na) != 0) return false;
    if (na == 0) return true;
  }
}

std::uint64_t count_lines(const std::string& path) {
  File file = open_or_die(path.c_str(), "rb");
  std::vector<char> chunk(1 << 20);
  std::uint64_t lines = 0;
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
    for (size_t i = 0; i < n; ++i) lines += chunk[i] == '\n';
  // Newline bytes are counted, not lines of text: "a\nb" gives 1.
  return lines;
}

int expected_accepted(const std::string& distance_file) {
  File file = open_or_die(distance_file.c_str(), "r");
  char line[256];
  int expected, entries;
  // The first line on which both numbers convert decides: "# expected: 12 of 40 accepted" returns
  // 12. The second number is parsed only to recognise the line.
  while (std::fgets(line, sizeof line, file.get()) != nullptr)
    if (std::sscanf(line, "# expected: %d of %d accepted", &expected, &entries) == 2) return expected;
  return -1;
}

QuietStdout::QuietStdout() {
  // Text already buffered belongs to the real output, so it is flushed before the descriptor
  // changes.
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  // If /dev/null cannot be opened, output simply stays visible.
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

QuietStdout::~QuietStdout() {
  // This flush must precede the dup2 below: progress text still in the buffer then goes to
  // /dev/null instead of into the benchmark table.
  std::fflush(stdout);
  if (saved_ >= 0) {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
}

namespace {

int run_all(int argc, char** argv) {
  const char* env_inputs = std::getenv("RUVO_BENCH_INPUTS");
  const char* env_scratch = std::getenv("RUVO_BENCH_SCRATCH");
  // For each folder an argument wins over its environment variable.
  if (argc > 1) inputs = argv[1];
  else if (env_inputs != nullptr) inputs = env_inputs;
  if (argc > 2) scratch = argv[2];
  else if (env_scratch != nullptr) scratch = env_scratch;
  if (argc > 3 || inputs.empty()) {
    std::fprintf(stderr,
                 "usage: %s [benchmark flags] INPUTS [SCRATCH]\n"
                 "  INPUTS   folder written by bench/make_inputs.py (or RUVO_BENCH_INPUTS)\n"
                 "  SCRATCH  folder for the files the benchmarks write (or RUVO_BENCH_SCRATCH;\n"
                 "           default INPUTS/../scratch)\n",
                 argv[0]);
    return 1;
  }
  if (scratch.empty()) scratch = inputs + "/../scratch";
  // Absolute, so that a benchmark that changes directory leaves the others their paths.
  make_folder(scratch);
  // realpath fails on a path that does not exist, which is why the scratch folder is made just
  // before; a missing input folder ends the run here.
  for (std::string* folder : {&inputs, &scratch}) {
    // With a null buffer realpath allocates the result, so it is copied into the string and then
    // freed.
    char* absolute = ::realpath(folder->c_str(), nullptr);
    if (absolute == nullptr) {
      std::fprintf(stderr, "%s: %s: %s\n", argv[0], folder->c_str(), std::strerror(errno));
      return 1;
    }
    *folder = absolute;
    std::free(absolute);
  }
  benchmark::AddCustomContext("inputs", inputs);
  benchmark::AddCustomContext("scratch", scratch);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the flags it recognises from argv, so run_all finds the folders at argv[1]
  // and argv[2].
  benchmark::Initialize(&argc, argv);
  int status;
  try {
    status = run_all(argc, argv);
  } catch (const FatalError& e) {
    // The exception carries its own stream and exit status, and Shutdown still runs afterwards.
    std::fputs(e.what(), e.stream);
    status = e.status;
  }
  benchmark::Shutdown();
  return status;
}

}  // namespace ruvo::bench
