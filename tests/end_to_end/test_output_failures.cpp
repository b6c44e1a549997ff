// Every mode on a full filesystem and in a read-only folder, interrupted runs and a full
// standard output: the message, the status, and never a half-written file under a final name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_ruvo.hpp"
#include "small_structures.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

// Inputs live outside the folder the run writes in, and are named by absolute paths.
struct Inputs {
  fs::path folder;
  std::string docking, receptor, ligand, distances, list, membrane;
};

std::string atom_line(int serial, const char* name, const char* residue, char chain, int number, double x, double y,
                      double z) {
  char line[96];
  std::snprintf(line, sizeof line, "ATOM  %5d  %-3s %-3s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00           %c\n",
                serial, name, residue, chain, number, x, y, z, name[0]);
  return line;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh folder of its own: other builds may run this suite at the same time.
// A receptor and a ligand of a few hundred atoms each, `poses` poses of which every one is
// accepted by both criteria, restraints, a list of three copies of the ligand and a bilayer.
Inputs make_inputs(int poses) {
  Inputs in;
  in.folder = fresh_folder("output_failures_inputs");
  std::string receptor, ligand, membrane;
  for (int k = 0; k < 300; ++k) {
    receptor += atom_line(k + 1, k % 3 ? "C" : "CA", "ALA", 'A', k / 3 + 1, k * 0.1, 1.0, 0.5);
    ligand += atom_line(k + 1, k % 3 ? "C" : "CA", "GLY", 'B', k / 3 + 1, 10.0 + k * 0.1, -1.0, 0.5);
  }
  for (int k = 0; k < 40; ++k) {
    membrane += atom_line(k + 1, "P", "POP", 'M', k + 1, k % 8 * 3.0, k / 8 * 3.0, 20.0 + 0.05 * (k % 8));
    membrane += atom_line(k + 41, "P", "POP", 'M', k + 41, k % 8 * 3.0, k / 8 * 3.0, -20.0 + 0.05 * (k % 8));
  }
  in.receptor = (in.folder / "rec.pdb").string();
  in.ligand = (in.folder / "lig.pdb").string();
  in.membrane = (in.folder / "mem.pdb").string();
  write(in.receptor, receptor);
  write(in.ligand, ligand);
  write(in.membrane, membrane);
  std::string docking = docking_output(in.receptor, in.ligand);
  for (int i = 0; i < poses; ++i) docking += accepted_pose;
  in.docking = (in.folder / "dock.out").string();
  write(in.docking, docking);
  in.distances = (in.folder / "dist.txt").string();
  write(in.distances, "/A/1/CA:/B/1/CA:50\n");
  in.list = (in.folder / "list").string();
  write(in.list, in.ligand + "\n" + in.ligand + "\n" + in.ligand + "\n");
  return in;
}

struct Mode {
  const char* name;
  std::vector<std::string> args;
};

std::vector<Mode> every_mode(const Inputs& in) {
  return {{"-z", {"-z", in.docking}},
          {"-z -d", {"-z", in.docking, "-d", in.distances}},
          {"-x", {"-x", "out.xyz", "-z", in.docking}},
          {"-p", {"-p", in.list, "-t", in.receptor, "-d", in.distances}},
          {"-i", {"-i", in.membrane, "-m", "level.pdb", "-1", "/M/@([1-9]|[1-3][0-9]|40)/P", "-2",
                  "/M/@(4[1-9]|[5-7][0-9]|80)/P"}}};
}

// Runs whose standard output is not looked at: their standard error goes to err.
pid_t start(const fs::path& folder, const std::vector<std::string>& args, const fs::path& err) {
  return start_ruvo(folder, args, "/dev/null", err);
}

RunOutcome finish(pid_t child, const fs::path& err) {
  RunOutcome o;
  o.status = wait_for_ruvo(child);
  o.err = read_file(err.string());
  return o;
}

RunOutcome run_in(const fs::path& folder, const std::vector<std::string>& args, const fs::path& err) {
  return run_ruvo_in(folder, args, "/dev/null", err);
}

// No temporary file is left behind, and every PDB file that stands under its name is whole.
void expect_no_partial_files(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    if (entry.path().extension() == ".pdb" || name == "testpread") {
      const std::string text = read_file(entry.path().string());
      EXPECT_TRUE(text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0) << "partial file: " << name;
    }
  }
}

// A small tmpfs at folder, or the reason there cannot be one here.
std::string mount_tmpfs(const fs::path& folder, const char* options) {
  if (geteuid() != 0) return "mounting a small filesystem needs root (CI runs the suite as root)";
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
    return std::string("mount of a tmpfs failed: ") + std::strerror(errno);
  return "";
}

}  // namespace

TEST(OutputFailures, EveryModeOnAFullFilesystem) {
  const Inputs in = make_inputs(20);
  for (const Mode& mode : every_mode(in)) {
    SCOPED_TRACE(mode.name);
    const fs::path folder = fresh_folder("full_disk");
    const std::string why = mount_tmpfs(folder, "size=64k");
    if (!why.empty()) GTEST_SKIP() << why;
    // Fill it to the last block: files can still be created, not written.
    {
      std::ofstream filler(folder / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
    }
    const fs::path err = fs::path(in.folder) / "err";
    const RunOutcome o = run_in(folder, mode.args, err);
    EXPECT_EQ(o.status, 99);
    EXPECT_EQ(o.err.rfind(" (EE) No space left on device: ", 0), 0u) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    expect_no_partial_files(folder);
    EXPECT_FALSE(fs::exists(folder / "out.xyz")) << "an export that could not be written stays behind";
    umount(folder.c_str());
    fs::remove_all(folder);
  }
}

// The run report on a full filesystem of its own, the run's other files elsewhere: the page
// fails by its name, and neither it nor the script beside it is left behind.
TEST(OutputFailures, ReportOnAFullFilesystem) {
  const Inputs in = make_inputs(20);
  const fs::path folder = fresh_folder("report_run"), full = fresh_folder("report_full");
  const std::string why = mount_tmpfs(full, "size=64k");
  if (!why.empty()) GTEST_SKIP() << why;
  {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  const fs::path err = fs::path(in.folder) / "err";
  const std::string page = (full / "page.html").string();
  const RunOutcome o = run_in(folder, {"-z", in.docking, "--top", "1", "--report", page}, err);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) No space left on device: " + page + "\n");
  expect_no_partial_files(full);
  EXPECT_FALSE(fs::exists(page));
  EXPECT_FALSE(fs::exists(full / "config.pml"));
  umount(full.c_str());
  fs::remove_all(full);
  fs::remove_all(folder);
}

// The slab log, written once the poses are decided, through a link onto a full filesystem: it
// fails by its name, after the two logs are whole.
TEST(OutputFailures, SlabLogOnAFullFilesystem) {
  const Inputs in = make_inputs(20);
  const fs::path folder = fresh_folder("slab_run"), full = fresh_folder("slab_full");
  const std::string why = mount_tmpfs(full, "size=64k");
  if (!why.empty()) GTEST_SKIP() << why;
  {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  fs::create_symlink(full / "slab.log", folder / "config-slab.log");
  const fs::path err = fs::path(in.folder) / "err";
  const RunOutcome o = run_in(folder, {"-z", in.docking, "--top", "1", "--slab=5"}, err);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) No space left on device: config-slab.log\n");
  for (const char* log : {"config-acce.log", "config-reje.log"}) {
    const std::string text = read_file((folder / log).string());
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << log;
  }
  expect_no_partial_files(folder);
  umount(full.c_str());
  fs::remove_all(full);
  fs::remove_all(folder);
}

// Room for the logs but not for a pose: the first pose file fails, by its own name.
TEST(OutputFailures, PoseFileThatDoesNotFit) {
  const Inputs in = make_inputs(20);
  const fs::path folder = fresh_folder("half_full_disk");
  const std::string why = mount_tmpfs(folder, "size=16k");
  if (!why.empty()) GTEST_SKIP() << why;
  const fs::path err = fs::path(in.folder) / "err";
  const RunOutcome o = run_in(folder, {"-z", in.docking, "-s", "run"}, err);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) No space left on device: run-1.pdb\n");
  expect_no_partial_files(folder);
  EXPECT_FALSE(fs::exists(folder / "run-1.pdb"));
  umount(folder.c_str());
  fs::remove_all(folder);
}

namespace {

// Everything a run left in a folder, by name, with the files' bytes.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

}  // namespace

// A disk that fills up ends a run the same way on one thread and on many: the first failure in
// pose order is the one reported, both logs hold whole lines of every pose before it and none
// after, and the pose files that stand are exactly those of the accepted poses logged (or, with
// --top, the first of the chosen poses in rank order).
TEST(OutputFailures, FullDiskEndsTheSameOnEveryThreadCount) {
  Inputs in = make_inputs(0);
  // 1,200 poses: two accepted, then one rejected, over and over; each pose file is 24 KiB.
  std::string docking = docking_output(in.receptor, in.ligand);
  for (int i = 0; i < 1200; ++i) docking += i % 3 == 2 ? rejected_pose : accepted_pose;
  write(in.docking, docking);
  // And 3,000 poses of which one in ten is accepted, against 120 restraints: lines of over a
  // kilobyte, so that the logs meet the end of the room as often as the pose files do.
  std::string sparse = docking_output(in.receptor, in.ligand), restraints;
  for (int i = 0; i < 3000; ++i) sparse += i % 10 == 3 ? accepted_pose : rejected_pose;
  for (int k = 0; k < 120; ++k) restraints += "/A/" + std::to_string(k % 100 + 1) + "/CA:/B/1/CA:50\n";
  const std::string sparse_docking = (in.folder / "sparse.out").string(), many = (in.folder / "many.txt").string();
  write(sparse_docking, sparse);
  write(many, restraints);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool every_accepted_pose;  // else the first N best
    size_t poses;
  } modes[] = {{"-z", {"-z", in.docking, "-s", "run"}, true, 1200},
               {"-z -d", {"-z", in.docking, "-d", in.distances, "-s", "run"}, true, 1200},
               {"-z -d, wide lines", {"-z", sparse_docking, "-d", many, "-s", "run"}, true, 3000},
               {"--top", {"-z", in.docking, "--top", "600", "-s", "run"}, false, 1200}};
  for (const char* size : {"size=1m", "size=8m"}) {
    SCOPED_TRACE(size);
    const fs::path folder = fresh_folder("full_disk_threads");
    const std::string why = mount_tmpfs(folder, size);
    if (!why.empty()) GTEST_SKIP() << why;
    for (const auto& mode : modes) {
      SCOPED_TRACE(mode.name);
      RunOutcome first;
      std::map<std::string, std::string> first_files;
      for (const int threads : {1, 2, 15, 15, 15}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> args = mode.args;
        args.push_back("--threads=" + std::to_string(threads));
        const fs::path err = fs::path(in.folder) / "err";
        const RunOutcome o = run_in(folder, args, err);
        const std::map<std::string, std::string> files = files_of(folder);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        EXPECT_EQ(o.status, 99);
        EXPECT_EQ(o.err.rfind(" (EE) No space left on device: ", 0), 0u) << o.err;
        const std::string accepted_log = files.count("run-acce.log") ? files.at("run-acce.log") : "";
        const std::string rejected_log = files.count("run-reje.log") ? files.at("run-reje.log") : "";
        // Whole lines only.
        EXPECT_TRUE(accepted_log.empty() || accepted_log.back() == '\n');
        EXPECT_TRUE(rejected_log.empty() || rejected_log.back() == '\n');
        const std::vector<int> accepted = logged_poses(accepted_log), rejected = logged_poses(rejected_log);
        // The logs run without a gap from pose 1: each pose is in one of them.
        std::vector<int> all = accepted;
        all.insert(all.end(), rejected.begin(), rejected.end());
        std::sort(all.begin(), all.end());
        for (size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], int(k) + 1);
        std::set<std::string> pose_files, expected;
        for (const auto& [name, text] : files) {
          EXPECT_NE(name[0], '.') << "temporary file left: " << name;
          if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdb") == 0) {
            pose_files.insert(name);
            EXPECT_EQ(text.substr(text.size() - 4), "END\n") << name;
          }
        }
        if (mode.every_accepted_pose) {
          for (int pose : accepted) expected.insert("run-" + std::to_string(pose) + ".pdb");
          EXPECT_EQ(pose_files, expected);
          // It stopped for the disk, not at the end.
          EXPECT_LT(all.size(), mode.poses);
        } else {
          // All 1,200 poses decided; the chosen files in pose order (equal scores), from the first.
          EXPECT_EQ(all.size(), mode.poses);
          for (size_t k = 0; k < pose_files.size(); ++k) expected.insert("run-" + std::to_string(accepted[k]) + ".pdb");
          EXPECT_EQ(pose_files, expected);
          EXPECT_LT(pose_files.size(), 600u);
        }
        if (threads == 1) {
          first = o;
          first_files = files;
        } else {
          EXPECT_EQ(o.err, first.err);
          EXPECT_TRUE(files == first_files) << files.size() << " files against " << first_files.size();
        }
      }
    }
    umount(folder.c_str());
    fs::remove_all(folder);
  }
}

// -i writes testpread and the -m file at once on several threads; on a disk that fills up it
// still ends as one thread ends: testpread's failure if testpread does not fit, else the -m
// file's, with testpread standing.
TEST(OutputFailures, AlignmentOnAFullDiskEndsTheSameOnEveryThreadCount) {
  const Inputs in = make_inputs(0);
  // Two leaflets of 12,500 atoms each: files of 2 MB.
  std::string membrane;
  for (int k = 0; k < 12500; ++k) {
    membrane += atom_line(2 * k + 1, "P", "POP", 'M', k % 9999 + 1, k % 100 * 3.0, k / 100 * 3.0, 20.0 + 0.01 * (k % 100));
    membrane += atom_line(2 * k + 2, "P", "POP", 'N', k % 9999 + 1, k % 100 * 3.0, k / 100 * 3.0, -20.0 + 0.01 * (k % 100));
  }
  const std::string structure = (in.folder / "big_membrane.pdb").string();
  write(structure, membrane);
  const struct {
    const char* size;
    const char* failed;
  } sizes[] = {{"size=1m", "testpread"}, {"size=2400k", "level.pdb"}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.size);
    const fs::path folder = fresh_folder("full_disk_align");
    const std::string why = mount_tmpfs(folder, size.size);
    if (!why.empty()) GTEST_SKIP() << why;
    // The leaflets given as two planes, or as one pattern split and the structure centred.
    const std::vector<std::string> two_planes = {"-1", "/M/*/P", "-2", "/N/*/P"};
    const std::vector<std::string> split_centred = {"--leaflets", "/*/*/P", "--center"};
    const struct {
      int threads;
      const std::vector<std::string>& selections;
    } runs[] = {{1, two_planes},    {2, two_planes},    {15, two_planes},   {15, two_planes},
                {15, two_planes},   {1, split_centred}, {2, split_centred}, {15, split_centred}};
    for (const auto& r : runs) {
      SCOPED_TRACE(std::to_string(r.threads) + " " + r.selections[0]);
      const fs::path err = fs::path(in.folder) / "err";
      std::vector<std::string> args = {"-i", structure, "-m", "level.pdb", "--threads=" + std::to_string(r.threads)};
      args.insert(args.end(), r.selections.begin(), r.selections.end());
      const RunOutcome o = run_in(folder, args, err);
      EXPECT_EQ(o.status, 99);
      EXPECT_EQ(o.err, std::string(" (EE) No space left on device: ") + size.failed + "\n");
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
      EXPECT_EQ(names, std::string(size.failed) == "testpread" ? std::set<std::string>{}
                                                             : std::set<std::string>{"testpread"});
      if (names.count("testpread")) {
        EXPECT_EQ(read_file((folder / "testpread").string()).size(), 25000u * 81 + 4);
      }
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    }
    umount(folder.c_str());
    fs::remove_all(folder);
  }
}

TEST(OutputFailures, EveryModeInAReadOnlyFolder) {
  const Inputs in = make_inputs(3);
  const struct {
    const char* mode;
    const char* first_output;
  } first[] = {{"-z", "config-acce.log"}, {"-z -d", "config-acce.log"}, {"-x", "out.xyz"},
               {"-p", "accepted.log"},    {"-i", "testpread"}};
  int k = 0;
  for (const Mode& mode : every_mode(in)) {
    SCOPED_TRACE(mode.name);
    const fs::path folder = fresh_folder("read_only");
    const std::string why = mount_tmpfs(folder, "ro,size=16k");
    if (!why.empty()) GTEST_SKIP() << why;
    const fs::path err = fs::path(in.folder) / "err";
    const RunOutcome o = run_in(folder, mode.args, err);
    EXPECT_EQ(o.status, 99);
    EXPECT_EQ(o.err, std::string(" (EE) Read-only file system: ") + first[k++].first_output + "\n");
    EXPECT_TRUE(fs::is_empty(folder));
    umount(folder.c_str());
    fs::remove_all(folder);
  }
}

// Stopped by a signal between two poses: the logs hold whole lines for the poses decided so
// far, every pose file written is whole, and no temporary file is left.
TEST(OutputFailures, InterruptedRun) {
  const Inputs in = make_inputs(200000);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const fs::path folder = fresh_folder("interrupted");
    const fs::path err = fs::path(in.folder) / "err";
    const pid_t child = start(folder, {"-z", in.docking, "-s", "cut"}, err);
    // Wait until some poses are written, then stop it.
    for (int tries = 0; tries < 2000 && !fs::exists(folder / "cut-20.pdb"); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, signal);
    const RunOutcome o = finish(child, err);
    ASSERT_EQ(o.status, 128 + signal) << o.err;
    EXPECT_EQ(o.err, "");
    expect_no_partial_files(folder);
    const std::string log = read_file((folder / "cut-acce.log").string());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    int lines = 0, files = 0;
    for (char c : log) lines += c == '\n';
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".pdb";
    // Header plus one line per accepted pose, each of which has its file; the run stopped early.
    EXPECT_EQ(lines - 1, files);
    EXPECT_GE(files, 20);
    EXPECT_LT(files, 200000);
    fs::remove_all(folder);
  }
}

TEST(OutputFailures, FullStandardOutput) {
  const fs::path folder = fresh_folder("full_stdout");
  const fs::path err = folder / "err";
  const RunOutcome o = finish(start_ruvo(folder, {"-h"}, "/dev/full", err), err);
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err, " (EE) No space left on device: standard output\n");
  fs::remove_all(folder);
}

}  // namespace ruvo
