// The binary-level tests' way of running ruvo: in a folder of its own, its streams to files;
// and of reading the logs it writes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace ruvo {

// A new empty folder stem.XXXXXX in the test's temporary folder.
inline std::filesystem::path fresh_folder(const char* stem) {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / (std::string(stem) + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
  return pattern;
}

// ruvo args started in folder, standard output and error written to the files out and err (an
// empty path leaves the stream as it is).
inline pid_t start_ruvo(const std::filesystem::path& folder, const std::vector<std::string>& args,
                        const std::filesystem::path& out, const std::filesystem::path& err) {
  std::vector<std::string> words = {"ruvo"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (!out.empty()) dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
    if (!err.empty()) dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
    execv(RUVO_BINARY, argv.data());
    _exit(127);
  }
  return child;
}

// The exit status of a started run, or 1000 + the signal that ended it.
inline int wait_for_ruvo(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

struct RunOutcome {
  int status = -1;
  std::string out, err;
};

// ruvo args run to its end in folder, its standard output and error kept in the files out and err.
inline RunOutcome run_ruvo_in(const std::filesystem::path& folder, const std::vector<std::string>& args,
                              const std::filesystem::path& out, const std::filesystem::path& err) {
  RunOutcome o;
  o.status = wait_for_ruvo(start_ruvo(folder, args, out, err));
  if (!out.empty()) o.out = read_file(out.string());
  if (!err.empty()) o.err = read_file(err.string());
  return o;
}

// The lines of a log's text after its header lines (those starting with "#"), each split into
// its words.
inline std::vector<std::vector<std::string>> log_rows_of(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string>& row = rows.emplace_back();
    for (std::string word; words >> word;) row.push_back(word);
  }
  return rows;
}

inline std::vector<std::vector<std::string>> log_rows(const std::filesystem::path& path) {
  return log_rows_of(read_file(path.string()));
}

// The words of each row of a log but its first `skip`, as numbers.
inline std::vector<std::vector<double>> log_numbers(const std::filesystem::path& path, int skip) {
  std::vector<std::vector<double>> numbers;
  for (const auto& row : log_rows(path)) {
    std::vector<double>& values = numbers.emplace_back();
    for (size_t k = skip; k < row.size(); ++k) values.push_back(std::stod(row[k]));
  }
  return numbers;
}

// The pose numbers of a -z log's text, the second word of each line (-1 for a line without one,
// which no whole log holds).
inline std::vector<int> logged_poses(const std::string& text) {
  std::vector<int> poses;
  for (const auto& row : log_rows_of(text)) poses.push_back(row.size() > 1 ? std::stoi(row[1]) : -1);
  return poses;
}

}  // namespace ruvo
