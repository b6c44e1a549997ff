// reserve_open_files: the table of open files grown ahead of the workers, to the count asked or
// to the process's limit, with nothing left open.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/file.hpp"

namespace ruvo {

namespace {

// The size of this process's table of open files, as the kernel tells it ("FDSize:").
long table_size() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[8192];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char* line = std::strstr(text, "\nFDSize:");
  return line ? std::strtol(line + 8, nullptr, 10) : -1;
}

long open_files() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return -1;
  long count = 0;
  while (readdir(folder)) ++count;
  closedir(folder);
  return count;
}

// Runs check in a child process of one thread (the table is the child's own) and returns its
// exit status: 0 when every expectation held, else the number of the one that failed.
template <class Check>
int in_child(Check check) {
  const pid_t child = fork();
  if (child == 0) _exit(check());
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(ReserveOpenFiles, GrowsTheTableToTheCountAskedOrToTheLimitLeavingNothingOpen) {
  // The count asked: past the table the child starts with, whatever its parent left it.
  EXPECT_EQ(in_child([] {
              const long before = table_size(), files = open_files();
              if (before <= 0 || files <= 0) return 1;
              const int wanted = static_cast<int>(4 * before + 100);
              reserve_open_files(wanted);
              if (table_size() < wanted) return 2;
              if (open_files() != files) return 3;
              return 0;
            }),
            0);
  // A limit below the count asked: the table grows to the limit, and the call does not fail.
  EXPECT_EQ(in_child([] {
              const long before = table_size(), files = open_files();
              if (before <= 0 || files <= 0) return 1;
              struct rlimit limit;
              if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 4;
              const rlim_t lowered = static_cast<rlim_t>(2 * before + 10);
              if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < lowered) return 0;  // nothing to show
              limit.rlim_cur = lowered;
              if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 5;
              reserve_open_files(static_cast<int>(10 * lowered));
              if (table_size() < static_cast<long>(lowered)) return 2;
              if (open_files() != files) return 3;
              return 0;
            }),
            0);
}

}  // namespace ruvo
