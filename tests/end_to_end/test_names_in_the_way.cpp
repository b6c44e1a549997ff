// Outputs named by devices, pipes and symbolic links, and writes past the file-size limit: what
// stands under a name stays what it was, links are written through, and a failed write is a
// message and status 99, never a killed process or a file left half-written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_ruvo.hpp"
#include "small_structures.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

const std::string& ligand = small_ligand;
const std::string& receptor = small_receptor;

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Inputs in a folder of their own: `accepted` poses that pass the geometry, then `rejected`
// that do not.
struct Inputs {
  fs::path folder;
  std::string docking, ligand, receptor, membrane;
};

Inputs make_inputs(int accepted, int rejected = 0) {
  Inputs in;
  in.folder = fresh_folder("names_inputs");
  in.ligand = (in.folder / "lig.pdb").string();
  in.receptor = (in.folder / "rec.pdb").string();
  in.membrane = (in.folder / "mem.pdb").string();
  write(in.ligand, ligand);
  write(in.receptor, receptor);
  write(in.membrane, receptor + ligand);
  std::string docking = docking_output(in.receptor, in.ligand);
  for (int i = 0; i < accepted; ++i) docking += accepted_pose;
  for (int i = 0; i < rejected; ++i) docking += rejected_pose;
  in.docking = (in.folder / "dock.out").string();
  write(in.docking, docking);
  return in;
}

RunOutcome run_in(const fs::path& folder, const std::vector<std::string>& args) {
  return run_ruvo_in(folder, args, folder.string() + ".out", folder.string() + ".err");
}

bool is_whole_pdb(const fs::path& path) {
  const std::string text = read_file(path.string());
  return text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0;
}

void expect_no_temporary(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left: " << entry.path();
}

// A character device of the folder's own, or the reason there cannot be one.
std::string make_device(const fs::path& path, unsigned major, unsigned minor) {
  if (geteuid() != 0) return "device nodes can only be made by root (CI runs the suite as root)";
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0)
    return std::string("mknod failed: ") + std::strerror(errno);
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return std::string("the scratch folder's mount forbids device nodes: ") + std::strerror(errno);
  close(fd);
  return "";
}

bool is_character_device(const fs::path& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace

// A device that refuses every write (as /dev/full does) named as the export, as a pose file and
// as the -m file, directly and through a link: each run stops with the device's error, and the
// device and the link are still there afterwards. One that takes everything (as /dev/null) is
// written into and stays too.
TEST(NamesInTheWay, DevicesAreNeverReplaced) {
  const Inputs in = make_inputs(3);
  const fs::path folder = fresh_folder("devices");
  const std::string why = make_device(folder / "full", 1, 7);
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(make_device(folder / "null", 1, 3), "");
  fs::create_symlink("full", folder / "to-full");
  ASSERT_EQ(make_device(folder / "p-2.pdb", 1, 7), "");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* failed;
  } cases[] = {
      {"export", {"-x", "full", "-z", in.docking}, 99, "full"},
      {"export through a link", {"-x", "to-full", "-z", in.docking}, 99, "to-full"},
      {"pose file", {"-z", in.docking, "-s", "p"}, 99, "p-2.pdb"},
      {"-m file", {"-i", in.membrane, "-m", "to-full", "-1", "/*/*/*"}, 99, "to-full"},
      {"-m file on more threads", {"-i", in.membrane, "-m", "full", "-1", "/*/*/*", "--threads", "4"}, 99, "full"},
      {"null -m file", {"-i", in.membrane, "-m", "null", "-1", "/*/*/*"}, 0, nullptr},
      {"null export", {"-x", "null", "-z", in.docking}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome o = run_in(folder, c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.failed != nullptr) {
      EXPECT_EQ(o.err, std::string(" (EE) No space left on device: ") + c.failed + "\n");
    }
    EXPECT_TRUE(is_character_device(folder / "full"));
    EXPECT_TRUE(is_character_device(folder / "null"));
    EXPECT_TRUE(is_character_device(folder / "p-2.pdb"));
    EXPECT_TRUE(fs::is_symlink(folder / "to-full"));
    EXPECT_EQ(fs::read_symlink(folder / "to-full"), "full");
    expect_no_temporary(folder);
  }
  fs::remove_all(folder);
}

// A named pipe as the -m file is written into, its reader gets the whole structure, and the pipe
// stays a pipe.
TEST(NamesInTheWay, PipeIsWrittenInto) {
  const Inputs in = make_inputs(1);
  const fs::path folder = fresh_folder("pipe");
  ASSERT_EQ(mkfifo((folder / "aligned.pdb").c_str(), 0666), 0);
  std::string received;
  std::thread reader([&] { received = read_file((folder / "aligned.pdb").string()); });
  const RunOutcome o = run_in(folder, {"-i", in.membrane, "-m", "aligned.pdb", "-1", "/*/*/*"});
  reader.join();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(received.size(), 5 * 81u + 4);  // five atoms and END
  EXPECT_EQ(received.substr(received.size() - 4), "END\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "aligned.pdb")));
  fs::remove_all(folder);
}

// Pose files, testpread, the -m file and the report named by links (relative, absolute, a chain
// of two, dangling): each link stays as it was and the file it leads to is the one written,
// with no temporary left beside the link or the file.
TEST(NamesInTheWay, LinksAreWrittenThrough) {
  const Inputs in = make_inputs(3);
  const fs::path folder = fresh_folder("links");
  const fs::path targets = folder / "targets";
  fs::create_directories(targets);
  write(targets / "one.pdb", "an older file\n");
  const std::string absolute = (targets / "aligned.pdb").string();
  const struct {
    const char* link;
    std::string to;
    const char* file;  // what the links lead to, from the folder
  } links[] = {
      {"run-1.pdb", "targets/one.pdb", "targets/one.pdb"},          // an existing file
      {"run-2.pdb", "targets/two.pdb", "targets/two.pdb"},          // dangling: the run makes it
      {"run-3.pdb", "hop", "targets/three.pdb"},                    // through a second link
      {"hop", "targets/three.pdb", "targets/three.pdb"},
      {"testpread", "targets/read.pdb", "targets/read.pdb"},
      {"aligned", absolute, "targets/aligned.pdb"},
      {"page.html", "targets/page.html", "targets/page.html"},
  };
  for (const auto& l : links) fs::create_symlink(l.to, folder / l.link);
  ASSERT_EQ(run_in(folder, {"-z", in.docking, "-s", "run", "--report", "page.html"}).status, 0);
  ASSERT_EQ(run_in(folder, {"-i", in.membrane, "-m", "aligned", "-1", "/*/*/*"}).status, 0);
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    EXPECT_TRUE(fs::is_symlink(folder / l.link));
    EXPECT_EQ(fs::read_symlink(folder / l.link), l.to);
    if (std::string(l.file).find(".pdb") != std::string::npos || std::string(l.link) == "testpread") {
      EXPECT_TRUE(is_whole_pdb(folder / l.file));
    }
  }
  const std::string page = read_file((targets / "page.html").string());
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "config.pml")) ||
              fs::is_regular_file(fs::symlink_status(folder / "run.pml")));
  expect_no_temporary(folder);

  // A link that leads nowhere the run can write, or round in a loop, fails by its own name.
  fs::remove(folder / "run-1.pdb");
  fs::create_symlink("no-such-folder/one.pdb", folder / "run-1.pdb");
  RunOutcome o = run_in(folder, {"-z", in.docking, "-s", "run"});
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) No such file or directory: run-1.pdb\n");
  fs::remove(folder / "run-1.pdb");
  fs::create_symlink("run-1.pdb", folder / "run-1.pdb");
  o = run_in(folder, {"-z", in.docking, "-s", "run"});
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) Too many levels of symbolic links: run-1.pdb\n");
  EXPECT_TRUE(fs::is_symlink(folder / "run-1.pdb"));
  expect_no_temporary(folder);
  fs::remove_all(folder);
}

namespace {

// ruvo run in folder with a file-size limit of `bytes` (as ulimit -f sets it).
RunOutcome run_with_size_limit(const fs::path& folder, const std::vector<std::string>& args, rlim_t bytes) {
  std::vector<std::string> words = {"ruvo"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = folder.string() + ".out", err = folder.string() + ".err";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    execv(RUVO_BINARY, argv.data());
    _exit(127);
  }
  RunOutcome o;
  o.status = wait_for_ruvo(child);
  o.err = read_file(err);
  return o;
}

ino_t inode_of(const fs::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

// Past the file-size limit a write fails with "File too large" and goes through the write
// checks: the status is 99, not a kill by SIGXFSZ. An export that cannot be written whole is
// removed when the run made it, and emptied when it was there before or stands behind a link.
TEST(NamesInTheWay, FileSizeLimit) {
  const Inputs in = make_inputs(60, 200);
  const fs::path folder = fresh_folder("size_limit");
  const std::vector<std::string> export_args = {"-x", "out.xyz", "-z", in.docking};
  RunOutcome o = run_with_size_limit(folder, export_args, 2048);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) File too large: out.xyz\n");
  EXPECT_FALSE(fs::exists(folder / "out.xyz"));

  write(folder / "out.xyz", "an export of an earlier run\n");
  const ino_t before = inode_of(folder / "out.xyz");
  o = run_with_size_limit(folder, export_args, 2048);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(inode_of(folder / "out.xyz"), before);
  EXPECT_EQ(fs::file_size(folder / "out.xyz"), 0u);

  fs::remove(folder / "out.xyz");
  write(folder / "kept.xyz", "an export of an earlier run\n");
  fs::create_symlink("kept.xyz", folder / "out.xyz");
  o = run_with_size_limit(folder, export_args, 2048);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) File too large: out.xyz\n");
  EXPECT_TRUE(fs::is_symlink(folder / "out.xyz"));
  EXPECT_EQ(fs::file_size(folder / "kept.xyz"), 0u);
  fs::remove(folder / "out.xyz");
  fs::remove(folder / "kept.xyz");

  // The rejected log outgrows the limit: its lines stop whole, and every pose file that
  // stands is in the accepted log.
  o = run_with_size_limit(folder, {"-z", in.docking, "-s", "big"}, 4096);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) File too large: big-reje.log\n");
  const std::string rejected = read_file((folder / "big-reje.log").string());
  ASSERT_FALSE(rejected.empty());
  EXPECT_EQ(rejected.back(), '\n');
  EXPECT_LE(rejected.size(), 4096u);
  const std::string accepted = read_file((folder / "big-acce.log").string());
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".pdb") continue;
    ++files;
    EXPECT_TRUE(is_whole_pdb(entry.path())) << name;
  }
  int accepted_lines = -1;  // the header
  for (char c : accepted) accepted_lines += c == '\n';
  EXPECT_EQ(files, accepted_lines);
  expect_no_temporary(folder);

  // The structure list's logs likewise: whole lines, those of the first structures in order.
  std::string list;
  for (int k = 0; k < 300; ++k) list += in.ligand + "\n";
  write(in.folder / "list", list);
  write(in.folder / "d.txt", "/RECA/10/CA:/LIGB/1/CA:12.5\n");
  o = run_with_size_limit(folder, {"-p", (in.folder / "list").string(), "-t", in.receptor, "-d",
                                   (in.folder / "d.txt").string()}, 4096);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) File too large: accepted.log\n");
  const std::string listed = read_file((folder / "accepted.log").string());
  const std::string one_line = listed.substr(0, listed.find('\n') + 1);
  EXPECT_EQ(one_line, in.ligand + "    10.917 \n");
  ASSERT_GT(listed.size(), 0u);
  EXPECT_EQ(listed.size() % one_line.size(), 0u);
  for (size_t at = 0; at + one_line.size() <= listed.size(); at += one_line.size())
    ASSERT_EQ(listed.compare(at, one_line.size(), one_line), 0) << at;
  fs::remove(folder / "accepted.log");
  fs::remove(folder / "rejected.log");

  // A structure larger than the limit: testpread fails, and no temporary stays.
  std::string large;
  for (int k = 0; k < 100; ++k) large += receptor;
  write(in.folder / "large.pdb", large);
  o = run_with_size_limit(folder, {"-i", (in.folder / "large.pdb").string(), "-m", "o.pdb", "-1", "/*/*/*"}, 4096);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) File too large: testpread\n");
  EXPECT_FALSE(fs::exists(folder / "testpread"));
  expect_no_temporary(folder);
  fs::remove_all(folder);
}

// -i a.pdb -m a.pdb: the structure is read whole before the turned one takes its name.
TEST(NamesInTheWay, AlignmentOntoItsOwnInput) {
  const fs::path folder = fresh_folder("align_in_place");
  write(folder / "a.pdb", receptor + ligand);
  const RunOutcome o = run_in(folder, {"-i", "a.pdb", "-m", "a.pdb", "-1", "/*/*/*"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(is_whole_pdb(folder / "a.pdb"));
  const std::string read = read_file((folder / "testpread").string()), turned = read_file((folder / "a.pdb").string());
  EXPECT_EQ(read.size(), turned.size());
  EXPECT_NE(read, turned);  // the five atoms lie on a tilted plane
  fs::remove_all(folder);
}

}  // namespace ruvo
