// -p --air: the known complex's partners as target and listed structures, at least k of n, with
// and without -d, and the refusals, which leave no log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end/run_ruvo.hpp"

namespace ruvo {

namespace {

const std::string data = std::string(RUVO_TEST_DATA) + "/haddock-restraints/";

// The ATOM records of one segment (column 73) of the complex, moved by dx along x.
std::string segment_of_complex(char segid, double dx) {
  std::ifstream in(data + "e2a-hpr_1GGR.pdb");
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "ATOM") != 0 || line[72] != segid) continue;
    char x[16];
    std::snprintf(x, sizeof x, "%8.3f", std::atof(line.substr(30, 8).c_str()) + dx);
    text += line.substr(0, 30) + x + line.substr(38) + "\n";
  }
  return text;
}

void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

std::filesystem::path partners_folder(const char* stem) {
  const std::filesystem::path folder = fresh_folder(stem);
  write(folder / "a.pdb", segment_of_complex('A', 0));
  write(folder / "b.pdb", segment_of_complex('B', 0));
  write(folder / "far.pdb", segment_of_complex('B', 40));
  write(folder / "list", "b.pdb\nfar.pdb\n");
  std::filesystem::copy_file(data + "e2a-hpr_air.tbl", folder / "air.tbl");
  std::filesystem::copy_file(data + "unambig.tbl", folder / "unambig.tbl");
  return folder;
}

RunOutcome run(const std::filesystem::path& folder, std::vector<std::string> args) {
  return run_ruvo_in(folder, args, folder / "out", folder / "err");
}

}  // namespace

TEST(AirRuns, AtLeastKOfNOnAList) {
  const std::filesystem::path folder = partners_folder("air_k_of_n");
  // The known complex holds 17 of its 20 restraints; moved 40 A away, none.
  const struct {
    std::vector<std::string> more;
    bool near_accepted;
  } cases[] = {{{}, false}, {{"--air-min", "17"}, true}, {{"--air-min", "18"}, false}, {{"--air-min", "1"}, true}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-p", "list", "-t", "a.pdb", "--air", "air.tbl"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    SCOPED_TRACE(c.more.empty() ? "all" : c.more[1]);
    const RunOutcome o = run(folder, args);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string near = "b.pdb                    \n", far = "far.pdb                  \n";
    EXPECT_EQ(read_file((folder / "accepted.log").string()), c.near_accepted ? near : "");
    EXPECT_EQ(read_file((folder / "rejected.log").string()), c.near_accepted ? far : near + far);
  }
  const std::string log = read_file((folder / "air.log").string());
  std::string header = "# Structure              Held   Of";
  for (int k = 1; k <= 20; ++k) header += std::string(k < 10 ? "      R" : "     R") + std::to_string(k);
  ASSERT_EQ(log.substr(0, log.find('\n')), header);
  const auto rows = log_rows_of(log);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 23u);
  EXPECT_EQ(rows[0][0], "b.pdb");
  EXPECT_EQ(rows[0][1], "17");
  EXPECT_EQ(rows[0][2], "20");
  // The three the known complex breaks, at the distances its unit test computes plainly.
  EXPECT_EQ(rows[0][2 + 9], "2.625");
  EXPECT_EQ(rows[0][2 + 12], "2.027");
  EXPECT_EQ(rows[0][2 + 19], "2.660");
  EXPECT_EQ(log.substr(log.find('\n') + 1, 34), "b.pdb                      17   20");
  EXPECT_EQ(rows[1][0], "far.pdb");
  EXPECT_EQ(rows[1][1], "0");
  for (size_t k = 3; k < rows[1].size(); ++k) EXPECT_GT(std::atof(rows[1][k].c_str()), 2.0);
}

TEST(AirRuns, WithDistanceRestraints) {
  const std::filesystem::path folder = partners_folder("air_with_d");
  // CA of residue 38 of A against CA of residue 15 of B: within 30 A on the complex, not 40 A away.
  write(folder / "d.txt", "/A/38/CA:/B/15/CA:30.0\n");
  RunOutcome o = run(folder, {"-p", "list", "-t", "a.pdb", "-d", "d.txt", "--air", "air.tbl", "--air-min", "17"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto accepted = log_rows((folder / "accepted.log"));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0][0], "b.pdb");
  EXPECT_EQ(log_rows(folder / "rejected.log").size(), 1u);
  // Both criteria: a distance bound the complex breaks rejects it, whatever the restraints.
  write(folder / "d.txt", "/A/38/CA:/B/15/CA:1.0\n");
  o = run(folder, {"-p", "list", "-t", "a.pdb", "-d", "d.txt", "--air", "air.tbl", "--air-min", "17"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_file((folder / "accepted.log").string()), "");
  EXPECT_EQ(log_rows(folder / "air.log")[0][1], "17");
}

TEST(AirRuns, ListedStructureTooShort) {
  // The ligand atoms are resolved on the first structure; a later one that ends before them stops
  // the run there, the lines before it logged.
  const std::filesystem::path folder = partners_folder("air_short");
  const std::string b = segment_of_complex('B', 0);
  size_t end = 0;
  for (int k = 0; k < 10; ++k) end = b.find('\n', end) + 1;
  write(folder / "short.pdb", b.substr(0, end));
  write(folder / "list", "b.pdb\nshort.pdb\n");
  const RunOutcome o = run(folder, {"-p", "list", "-t", "a.pdb", "--air", "air.tbl", "--threads", "1"});
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.err.rfind("Structure short.pdb holds 10 atoms; restraint 1 needs atom #", 0), 0u) << o.err;
  EXPECT_EQ(read_file((folder / "rejected.log").string()), "b.pdb                    \n");
  EXPECT_EQ(log_rows(folder / "air.log").size(), 1u);
}

TEST(AirRuns, Refusals) {
  const struct {
    const char* name;
    std::vector<std::string> more;
    int status;
    std::string err;
  } rows[] = {
      {"min_zero", {"--air", "air.tbl", "--air-min", "0"}, 1, "Invalid number `0' for option --air-min.\n"},
      {"min_text", {"--air", "air.tbl", "--air-min", "3x"}, 1, "Invalid number `3x' for option --air-min.\n"},
      {"min_above", {"--air", "air.tbl", "--air-min", "21"}, 99,
       "--air-min 21 is more than the 20 restraints of air.tbl\n"},
      {"within_one", {"--air", "unambig.tbl"}, 99, "Restraint 1 (unambig.tbl line 2) lies within one partner\n"},
      {"no_atom", {"--air", "none.tbl"}, 99, "Restraint 1 (none.tbl line 2) selects no atom\n"},
      {"syntax", {"--air", "bad.tbl"}, 99, "Syntax error in bad.tbl line 1: ')' expected, found the end of the file\n"},
      {"missing", {"--air", "missing.tbl"}, 99, " (EE) No such file or directory: missing.tbl\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path folder = partners_folder(row.name);
    write(folder / "none.tbl", "!\nassign (segid A and resid 9999) (segid B) 2 2 0\n");
    write(folder / "bad.tbl", "assign (segid A)\n (segid B\n");
    std::vector<std::string> args = {"-p", "list", "-t", "a.pdb"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    const RunOutcome o = run(folder, args);
    EXPECT_EQ(o.status, row.status);
    EXPECT_EQ(o.err, row.err);
    for (const char* log : {"accepted.log", "rejected.log", "air.log"}) EXPECT_FALSE(std::filesystem::exists(folder / log)) << log;
  }
}

}  // namespace ruvo
