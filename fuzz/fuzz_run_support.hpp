// What the whole-run targets share: the input cut into the run's files, a scratch folder to run in,
// the run as main makes it, and the checks of what any run leaves behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "cli/cli.hpp"
#include "docking/docking_run.hpp"
#include "fuzz_support.hpp"

namespace ruvo::fuzz {

// The input of a run target. Its first line chooses the options, a byte each (a byte past the
// line's end counts as 0); the rest holds the run's files one after another, each ended by a
// line "%%" and the last by the end of the input. Files the target does not use are ignored,
// files the input lacks are empty.
constexpr const char* file_separator = "%%";

struct RunInput {
  std::string options;
  std::vector<std::string> files;

  unsigned option(size_t k) const { return k < options.size() ? static_cast<unsigned char>(options[k]) : 0u; }
  std::string file(size_t k) const { return k < files.size() ? files[k] : std::string(); }
  // File k's first line up to its first NUL byte: one word of a command line.
  std::string word(size_t k) const {
    const std::string text = file(k);
    return text.substr(0, text.find_first_of(std::string("\n\0", 2)));
  }
};

inline RunInput split_run_input(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RunInput input;
  size_t at = text.find('\n');
  input.options = text.substr(0, at);
  if (at == std::string::npos) return input;
  ++at;
  std::string current;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    if (newline != std::string::npos && text.compare(at, newline - at, file_separator) == 0) {
      input.files.push_back(current);
      current.clear();
    } else {
      current.append(text, at, end - at);
    }
    at = end;
  }
  input.files.push_back(current);
  return input;
}

// Removes everything inside the open folder `folder`, never following a link.
inline void remove_inside(int folder) {
  const int listing_fd = dup(folder);
  DIR* listing = listing_fd < 0 ? nullptr : fdopendir(listing_fd);
  if (listing == nullptr) {
    std::perror("scratch folder");
    std::abort();
  }
  // The copy shares the folder's reading position with the original, left at the end last time.
  rewinddir(listing);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(listing);
  for (const std::string& name : names) {
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner >= 0) {
        remove_inside(inner);
        close(inner);
      }
      unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(folder, name.c_str(), 0);
    }
  }
}

// One folder per process, made under TMPDIR at start and emptied before every run. A run works
// inside it; the process's own folder is taken back afterwards, so that libFuzzer's corpus and
// artifacts stay where they were asked for. The folder goes at exit, but stays after a finding,
// holding what the run left.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* target) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + target + ".XXXXXX";
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_ < 0 || mkdtemp(pattern.data()) == nullptr) {
      std::perror("scratch folder");
      std::abort();
    }
    path_ = pattern;
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      std::perror(path_.c_str());
      std::abort();
    }
  }
  const std::string& path() const { return path_; }

  // Empties the folder and goes into it.
  void enter() {
    remove_inside(fd_);
    if (fchdir(fd_) != 0) {
      std::perror(path_.c_str());
      std::abort();
    }
  }
  void leave() const {
    if (fchdir(home_) != 0) {
      std::perror("the fuzzer's folder");
      std::abort();
    }
  }
  void remove() {
    remove_inside(fd_);
    close(fd_);
    rmdir(path_.c_str());
  }

 private:
  std::string path_;
  int home_ = -1, fd_ = -1;
};

// The folder of the target's process, made once, removed when the fuzzer ends.
inline ScratchFolder& scratch_folder(const char* target = "ruvo_fuzz") {
  static ScratchFolder* folder = [target] {
    ScratchFolder* made = new ScratchFolder(target);
    std::atexit([] { scratch_folder().remove(); });
    return made;
  }();
  return *folder;
}

// libFuzzer writes a finding to a path relative to the folder it runs in when the finding is
// made, which for these targets is the scratch folder: relative artifact paths are made absolute
// here, before libFuzzer reads its flags, and the default prefix is the folder it was started in.
inline void absolute_artifact_paths(int* argc, char*** argv) {
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  char folder[4096];
  if (getcwd(folder, sizeof folder) == nullptr) return;
  bool prefix_given = false;
  for (int k = 0; k < *argc; ++k) {
    std::string word = (*argv)[k];
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      const size_t length = std::strlen(flag);
      if (word.compare(0, length, flag) != 0) continue;
      if (std::strcmp(flag, "-artifact_prefix=") == 0) prefix_given = true;
      if (word.size() > length && word[length] != '/') word = flag + std::string(folder) + "/" + word.substr(length);
    }
    words.push_back(word);
  }
  if (!prefix_given) words.push_back("-artifact_prefix=" + std::string(folder) + "/");
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(words.size());
  *argv = pointers.data();
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(name.c_str());
    std::abort();
  }
}

// The bytes of a file, or false when it cannot be read.
inline bool read_file(const std::string& name, std::string& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

inline bool exists(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

inline bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every entry below folder that is not a folder, as "name" or "sub/name", folders descended.
inline void list_files(const std::string& folder, const std::string& prefix, std::vector<std::string>& found) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(listing);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
      list_files(path, prefix + name + "/", found);
    else
      found.push_back(prefix + name);
  }
}

// The whole lines of a file, each without its newline.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    if (newline == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, newline - at));
    at = newline + 1;
  }
  return lines;
}

// One run, as main makes it: the status it would exit with and what it would print.
struct RunResult {
  int status = 0;
  std::string message;
};

// A run on its inputs in the scratch folder, and the checks of what it left there. Every failed
// check stops the process with the run's command line, its status and the folder it left.
class WholeRun {
 public:
  WholeRun(const char* target, std::vector<std::string> words) : target_(target), words_(std::move(words)) {}

  void add_input(const std::string& name, const std::string& bytes) {
    write_file(name, bytes);
    inputs_.push_back({name, bytes});
  }
  void add_word(const std::string& word) { words_.push_back(word); }
  void add_words(std::initializer_list<const char*> words) {
    for (const char* word : words) words_.emplace_back(word);
  }

  const RunResult& run() {
    std::vector<std::string> args{"ruvo"};
    args.insert(args.end(), words_.begin(), words_.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    try {
      result_.status = ruvo::run(static_cast<int>(args.size()), argv.data());
    } catch (const FatalError& e) {
      check_fatal(e);
      result_.status = e.status;
      result_.message = e.what();
    } catch (const std::bad_alloc&) {
      result_.status = exit_bad_input;
      result_.message = "ruvo: out of memory\n";
    }
    // For replaying an input by hand: RUVO_FUZZ_SHOW=1 prints each run and how it ended.
    static const bool show = std::getenv("RUVO_FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(report_stream, "%s\n  status %d: %s", command().c_str(), result_.status,
                           result_.message.empty() ? "\n" : result_.message.c_str());
    return result_;
  }
  bool succeeded() const { return result_.status == exit_ok; }

  // The command line, each word quoted for a shell.
  std::string command() const {
    std::string line = "ruvo";
    for (const std::string& word : words_) {
      line += " '";
      for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += "'";
    }
    return line;
  }

  [[noreturn]] void fail(const std::string& what) const {
    std::fprintf(report_stream, "%s: %s\n  after: %s\n  which ended with status %d%s%s  in %s (left as it was)\n",
                 target_, what.c_str(), command().c_str(), result_.status, result_.message.empty() ? "" : ": ",
                 result_.message.empty() ? "\n" : result_.message.c_str(), scratch_folder().path().c_str());
    scratch_folder().leave();
    std::abort();
  }

  // What the run left beside its inputs, after the checks every run must pass: no temporary
  // file (a hidden ".<name>.XXXXXX") survives, and every input holds what it held, except
  // `rewritten`, an input the run was asked to write on success.
  std::vector<std::string> outputs(const std::string& rewritten = "") const {
    std::vector<std::string> found, outputs;
    list_files(".", "", found);
    for (const std::string& name : found) {
      const size_t slash = name.rfind('/');
      if (name[slash == std::string::npos ? 0 : slash + 1] == '.') fail("a temporary file survived the run: " + name);
      bool input = false;
      for (const auto& [input_name, bytes] : inputs_) input = input || input_name == name;
      if (!input) outputs.push_back(name);
    }
    for (const auto& [name, bytes] : inputs_) {
      if (name == rewritten && succeeded()) continue;
      std::string now;
      if (!read_file(name, now) || now != bytes) fail("the input " + name + " was changed");
    }
    return outputs;
  }

  std::string contents(const std::string& name) const {
    std::string bytes;
    if (!read_file(name, bytes)) fail("cannot read " + name);
    return bytes;
  }
  // A PDB file the run wrote is whole: it ends in END.
  void expect_whole_pdb(const std::string& name) const {
    if (!ends_with(contents(name), "END\n")) fail("the PDB file " + name + " does not end in END");
  }
  // A log holds whole lines only.
  void expect_whole_lines(const std::string& name) const {
    const std::string bytes = contents(name);
    if (!bytes.empty() && bytes.back() != '\n') fail("the log " + name + " ends in the middle of a line");
  }

 private:
  const char* target_;
  std::vector<std::string> words_;
  std::vector<std::pair<std::string, std::string>> inputs_;
  RunResult result_;
};

// The docking output dock.out as a -z or -x run reads it, or false when the run stops on it.
inline bool read_docking_input(DockingRun& docking) {
  try {
    read_docking_output("dock.out", docking);
    return true;
  } catch (const FatalError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A structure the header names is read as named only when it is a file of the scratch folder;
// any other gets -t rec.pdb or -l lig.pdb. Returns the ligand the run reads.
inline std::string name_structures(WholeRun& run, bool given, bool readable, const DockingRun& docking) {
  const auto outside = [](const std::string& name) { return name.find('/') != std::string::npos; };
  if (given || (readable && outside(docking.receptor_file))) run.add_words({"-t", "rec.pdb"});
  if (given || (readable && outside(docking.ligand_file))) {
    run.add_words({"-l", "lig.pdb"});
    return "lig.pdb";
  }
  return docking.ligand_file;
}

// Prepares a run target's process: quiet standard output, absolute artifact paths.
inline void initialize_run_target(int* argc, char*** argv, const char* target) {
  silence_stdout();
  absolute_artifact_paths(argc, argv);
  scratch_folder(target);
}

}  // namespace ruvo::fuzz
