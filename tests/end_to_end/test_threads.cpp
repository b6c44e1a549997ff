// Every mode with 1, 2 and 7 threads: the same files byte for byte, runs that fail and runs
// stopped by a signal included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_ruvo.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string atom_line(int serial, const char* name, const char* residue, int number, double x, double y, double z) {
  char line[96];
  std::snprintf(line, sizeof line, "ATOM  %5d %-4s %-3s A%4d    %8.3f%8.3f%8.3f  1.00 20.00           %c\n", serial,
                name, residue, number, x, y, z, name[1]);
  return line;
}

// A structure of `residues` four-atom residues (chain A, names of 1 to 4 characters) around
// centre, one residue numbered 12345 so that its records are wider than the fixed layout.
std::string structure(std::mt19937& random, int residues, double cx, double cy, double cz) {
  std::uniform_real_distribution<double> spread(-14, 14);
  const char* names[] = {" N", " CA", " C", "HD21"};
  std::string text;
  int serial = 0;
  for (int r = 1; r <= residues; ++r)
    for (const char* name : names)
      text += atom_line(++serial, name, "ALA", r == 40 ? 12345 : r, cx + spread(random), cy + spread(random),
                        cz + spread(random));
  return text;
}

struct Inputs {
  fs::path folder;
  std::string docking, receptor, ligand, distances, list, failing_list;
};

// The receptor's centre sits near x = 10,000 and y = -1,000, so that many posed atoms need
// more than the 8 columns of a coordinate; a third of the poses or so keep the ligand level.
Inputs make_inputs() {
  Inputs in;
  in.folder = fresh_folder("threads_inputs");
  std::mt19937 random(13);
  in.receptor = (in.folder / "rec.pdb").string();
  in.ligand = (in.folder / "lig.pdb").string();
  write(in.receptor, structure(random, 60, 9990, -990, 0));
  write(in.ligand, structure(random, 60, 0, 0, 0));
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159), tilt(-0.8, 0.8);
  std::uniform_int_distribution<int> shift(0, 127), level(-3, 3);
  char line[160];
  std::string docking = "128\t1.2\n0.1\t-0.2\t0.3\n" + in.receptor + "\t9990.0\t-990.0\t0.5\n" + in.ligand +
                        "\t0.0\t0.0\t0.5\n";
  for (int i = 0; i < 1500; ++i) {
    const int sz = random() % 2 ? (level(random) + 128) % 128 : shift(random);
    std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n", angle(random), tilt(random) - 0.2,
                  angle(random), shift(random), shift(random), sz, 2000.0 - i);
    docking += line;
  }
  in.docking = (in.folder / "dock.out").string();
  write(in.docking, docking);
  in.distances = (in.folder / "dist.txt").string();
  write(in.distances, "/A/1/CA:/A/2/CA:95\n/A/5/N:/A/7/C:100\n");
  // The structures of -p: posed ligands written by one run here.
  const std::string command = "cd '" + in.folder.string() + "' && '" RUVO_BINARY "' --threads 1 -z " + in.docking +
                              " -s pose > /dev/null";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  std::vector<std::string> poses;
  for (const auto& entry : fs::directory_iterator(in.folder))
    if (entry.path().filename().string().rfind("pose-", 0) == 0 && entry.path().extension() == ".pdb")
      poses.push_back(entry.path().string());
  std::sort(poses.begin(), poses.end());
  std::string list, failing;
  for (size_t k = 0; k < 90; ++k) {
    const std::string& name = poses[k * 7 % poses.size()];
    list += name + "\n";
    // A missing structure, then one too short for the restraints: the first is the stop.
    failing += (k == 30 ? (in.folder / "missing.pdb").string() : k == 50 ? (in.folder / "short.pdb").string() : name) + "\n";
  }
  write(in.folder / "short.pdb", atom_line(1, " CA", "ALA", 1, 0, 0, 0));
  in.list = (in.folder / "list").string();
  in.failing_list = (in.folder / "failing_list").string();
  write(in.list, list);
  write(in.failing_list, failing);
  return in;
}

struct Outcome : RunOutcome {
  std::map<std::string, std::string> files;  // every file of the folder the run wrote in
};

// ruvo args --threads N in a folder of its own, in which `obstacles` are directories first.
Outcome run(const std::vector<std::string>& args, int threads, const std::vector<std::string>& obstacles = {}) {
  const fs::path folder = fresh_folder("threads_run");
  for (const std::string& name : obstacles) fs::create_directory(folder / name);
  std::vector<std::string> words = args;
  words.push_back("--threads=" + std::to_string(threads));
  const fs::path out = folder.string() + ".out", err = folder.string() + ".err";
  Outcome o;
  static_cast<RunOutcome&>(o) = run_ruvo_in(folder, words, out, err);
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) o.files[entry.path().filename().string()] = read_file(entry.path().string());
  fs::remove_all(folder);
  fs::remove(out);
  fs::remove(err);
  return o;
}

// The names of the files that differ or that only one run wrote, rather than megabytes of text.
std::vector<std::string> differences(const Outcome& a, const Outcome& b) {
  std::vector<std::string> names;
  for (const auto& [name, text] : a.files)
    if (!b.files.count(name) || b.files.at(name) != text) names.push_back(name);
  for (const auto& [name, text] : b.files)
    if (!a.files.count(name)) names.push_back(name);
  return names;
}

void expect_same(const Outcome& many, const Outcome& one) {
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, one.err);
  EXPECT_EQ(many.files.size(), one.files.size());
  EXPECT_EQ(differences(many, one), std::vector<std::string>{});
}

int count_lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

TEST(Threads, EveryModeWritesTheSameFilesWithOneTwoAndSevenThreads) {
  const Inputs in = make_inputs();
  const std::vector<std::string> both = {"-t", in.receptor, "-l", in.ligand};
  // Structures large enough to be read in parts (12,000 atoms, 970 KB), a few atoms exported.
  std::mt19937 big_random(31);
  const std::string big_receptor = (in.folder / "big-rec.pdb").string(), big_ligand = (in.folder / "big-lig.pdb").string();
  write(big_receptor, structure(big_random, 3000, 9990, -990, 0));
  write(big_ligand, structure(big_random, 3000, 0, 0, 0));
  auto z = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"-z", in.docking};
    args.insert(args.end(), both.begin(), both.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    size_t least_files;
  } cases[] = {
      {"-z", z({"-s", "geo"}), 102},
      {"-z -d", z({"-d", in.distances, "-s", "dist"}), 102},
      {"--cluster", z({"--cluster=40", "-s", "clu"}), 13},
      {"--top", z({"--top=25", "-s", "top"}), 27},
      {"--complex", z({"--complex", "-s", "cx"}), 102},
      {"-x", {"-x", "out.xyz", "-z", in.docking, "-t", in.receptor, "-l", in.ligand}, 1},
      {"-x of structures read in parts",
       {"-x", "out.xyz", "-z", in.docking, "-t", big_receptor, "-l", big_ligand, "-f", "/*/2?/CA"}, 1},
      {"-p", {"-p", in.list, "-t", in.receptor, "-d", in.distances}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome one = run(c.args, 1);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_GE(one.files.size(), c.least_files);
    for (int threads : {2, 7}) {
      SCOPED_TRACE(threads);
      expect_same(run(c.args, threads), one);
    }
  }
  // Both sides of the criteria and of the coordinate columns were met.
  const Outcome one = run(z({"-s", "geo"}), 1);
  EXPECT_GT(count_lines(one.files.at("geo-reje.log")), 100);
  int widened = 0;
  for (const auto& [name, text] : one.files) widened += text.find(" 10000.") != std::string::npos;
  EXPECT_GT(widened, 10);
  const Outcome listed = run({"-p", in.list, "-t", in.receptor, "-d", in.distances}, 1);
  EXPECT_GT(count_lines(listed.files.at("accepted.log")), 5);
  EXPECT_GT(count_lines(listed.files.at("rejected.log")), 5);
  fs::remove_all(in.folder);
}

// Several pose files fail at once on several workers: the run stops as one thread stops, at
// the first failed file in pose order, with its message alone, the logs ending with the line
// of the pose before it and no file of a later pose.
TEST(Threads, RunsThatFailStopWhereOneThreadStops) {
  const Inputs in = make_inputs();
  std::vector<std::string> obstacles, top_obstacles;
  for (int pose = 150; pose <= 1500; pose += 3) obstacles.push_back("geo-" + std::to_string(pose) + ".pdb");
  for (int pose = 1; pose <= 1500; pose += 4) top_obstacles.push_back("top-" + std::to_string(pose) + ".pdb");
  const std::vector<std::string> z = {"-z", in.docking, "-t", in.receptor, "-l", in.ligand};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = z;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> obstacles;
    int status;
    const char* message_start;
  } cases[] = {
      {"-z", with({"-s", "geo"}), obstacles, 99, " (EE) Is a directory: geo-"},
      {"-z -d", with({"-d", in.distances, "-s", "geo"}), obstacles, 99, " (EE) Is a directory: geo-"},
      {"--top", with({"--top=200", "-s", "top"}), top_obstacles, 99, " (EE) Is a directory: top-"},
      {"-p", {"-p", in.failing_list, "-t", in.receptor, "-d", in.distances}, {}, 99,
       " (EE) No such file or directory: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome one = run(c.args, 1, c.obstacles);
    ASSERT_EQ(one.status, c.status) << one.err;
    ASSERT_EQ(one.err.rfind(c.message_start, 0), 0u) << one.err;
    EXPECT_EQ(count_lines(one.err), 1) << one.err;
    for (int k = 0; k < 5; ++k) expect_same(run(c.args, 7, c.obstacles), one);
  }
  fs::remove_all(in.folder);
}

// A tilted bilayer of 12,000 atoms (about 1 MB, so that it is read in parts and written in
// runs): residues 100-249 of segment MEMB, those below 175 in the upper leaflet, one P each;
// the planes are fitted through residues 100-169 and 200-249.
std::string bilayer(std::mt19937& random, bool tilted = true) {
  std::uniform_real_distribution<double> spread(-40, 40), wobble(-0.5, 0.5);
  std::string text = tilted ? "REMARK   1 TILTED BILAYER\n" : "REMARK   1 LEVEL BILAYER\n";
  char line[128];
  int serial = 0;
  for (int residue = 100; residue < 250; ++residue) {
    const double x0 = spread(random), y0 = spread(random), side = residue < 175 ? 20 : -20;
    for (int k = 0; k < 80; ++k) {
      const double x = x0 + wobble(random), y = y0 + wobble(random);
      const double z = tilted ? 0.1 * x + 0.05 * y + side * (k == 0 ? 1 : 0.8) + wobble(random) * (k == 0 ? 0.1 : 4)
                              : (k == 0 ? side : side * 0.8 + wobble(random) * 4);
      std::snprintf(line, sizeof line, "ATOM  %5d %-4s POPC %4d    %8.3f%8.3f%8.3f  1.00 20.00      MEMB %c\n", ++serial,
                    k == 0 ? " P" : k % 2 ? " C2" : " H21", residue, x, y, z, k == 0 ? 'P' : k % 2 ? 'C' : 'H');
      text += line;
    }
  }
  return text;
}

// -i with 2 and 7 threads: testpread and the levelled file (of one pattern split into leaflets
// and centred too) as one thread writes them, and the runs that stop (testpread or the -m file
// unwritable, a selection or a leaflet too small for a plane) with what one thread prints and
// leaves.
TEST(Threads, MembraneAlignmentWithOneTwoAndSevenThreads) {
  const fs::path inputs = fresh_folder("threads_membrane");
  std::mt19937 random(29);
  const std::string membrane = (inputs / "membrane.pdb").string();
  write(membrane, bilayer(random));
  const std::string level_membrane = (inputs / "level-membrane.pdb").string();
  write(level_membrane, bilayer(random, false));
  auto align = [&](const char* output, const char* second, const std::string& input = std::string()) {
    return std::vector<std::string>{"-i", input.empty() ? membrane : input, "-m", output, "-1",
                                    "/MEMB/1@(0|1|2|3|4|5|6)+([0-9])/P", "-2", second};
  };
  const char* lower = "/MEMB/2+([0-9])/P";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> obstacles;
    int status;
  } cases[] = {
      {"levelled", align("level.pdb", lower), {}, 0},
      {"level already", align("level.pdb", lower, level_membrane), {}, 0},
      {"testpread a directory", align("level.pdb", lower), {"testpread"}, 99},
      {"-m file a directory", align("level.pdb", lower), {"level.pdb"}, 99},
      {"-m file in no folder", align("nowhere/level.pdb", lower), {}, 99},
      {"too few atoms for the second plane", align("level.pdb", "/MEMB/2+([0-9])/NONE"), {}, 1},
      {"leaflets centred", {"-i", membrane, "-m", "level.pdb", "--leaflets", "/MEMB/*/P", "--center"}, {}, 0},
      {"too few atoms for the upper leaflet", {"-i", membrane, "-m", "level.pdb", "--leaflets", "/MEMB/10[01]/P"}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome one = run(c.args, 1, c.obstacles);
    ASSERT_EQ(one.status, c.status) << one.out << one.err;
    if (c.status == 0) {
      ASSERT_EQ(one.files.size(), 2u);
      EXPECT_EQ(count_lines(one.files.at("level.pdb")), 12001);
      // A level bilayer is turned by no more than its planes' rounding.
      const bool tilted = c.args[1] == membrane;
      EXPECT_EQ(one.out.find("Angle:   0.000") == std::string::npos, tilted) << one.out;
      if (tilted) {
        EXPECT_NE(one.files.at("level.pdb"), one.files.at("testpread"));
      }
    }
    for (int threads : {2, 7}) {
      SCOPED_TRACE(threads);
      expect_same(run(c.args, threads, c.obstacles), one);
    }
  }
  fs::remove_all(inputs);
}

// Stopped by a signal with 7 threads: every pose line of the log has its whole file, the
// export holds whole blocks, and no temporary file is left.
TEST(Threads, RunsStoppedBySignalsKeepWholeFiles) {
  const fs::path inputs = fresh_folder("threads_signal_inputs");
  std::string atoms;
  for (int k = 0; k < 300; ++k) atoms += atom_line(k + 1, k % 3 ? " C" : " CA", "GLY", k / 3 + 1, k * 0.1, 1, 0.5);
  write(inputs / "lig.pdb", atoms);
  std::string docking = "128\t1.2\n0\t0\t0\n" + (inputs / "lig.pdb").string() + "\t1\t2\t0.5\n" +
                        (inputs / "lig.pdb").string() + "\t10\t-1\t0.5\n";
  for (int i = 0; i < 100000; ++i) docking += "0\t0\t0\t0\t0\t0\t1.5\n";
  write(inputs / "dock.out", docking);
  const std::string dock = (inputs / "dock.out").string();
  const struct {
    std::vector<std::string> args;
    const char* watched;  // stopped once this file holds more than `size` bytes
    uintmax_t size;
  } cases[] = {{{"-z", dock, "-s", "cut", "--threads=7"}, "cut-40.pdb", 0},
               {{"-x", "out.xyz", "-z", dock, "--threads=7"}, "out.xyz", 4 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watched);
    const fs::path folder = fresh_folder("threads_signal");
    const pid_t child = start_ruvo(folder, c.args, "/dev/null", "");
    for (int tries = 0; tries < 4000; ++tries) {
      std::error_code error;
      if (fs::file_size(folder / c.watched, error) > c.size && !error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name[0], '.') << "temporary file left: " << name;
      if (entry.path().extension() != ".pdb") continue;
      ++files;
      const std::string text = read_file(entry.path().string());
      EXPECT_EQ(count_lines(text), 301) << name;
      EXPECT_EQ(text.compare(text.size() - 4, 4, "END\n"), 0) << name;
    }
    if (c.size == 0) {
      EXPECT_EQ(count_lines(read_file((folder / "cut-acce.log").string())) - 1, files);
      EXPECT_GE(files, 40);
      EXPECT_LT(files, 100000);
    } else {
      const std::string xyz = read_file((folder / "out.xyz").string());
      // Blocks of "XYZ 200" and 200 lines each, the last one whole.
      const int lines = count_lines(xyz);
      EXPECT_GT(lines, 0);
      EXPECT_EQ(lines % 201, 0);
      EXPECT_EQ(xyz.back(), '\n');
      EXPECT_LT(lines, 100000 * 201);
    }
    fs::remove_all(folder);
  }
  fs::remove_all(inputs);
}

}  // namespace ruvo
