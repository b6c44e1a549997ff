// -p --native on published model/native pairs: the numbers of native.log against the values the
// scoring program DockQ printed for the same pairs, and the logs of a run without restraints.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_ruvo.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

const fs::path examples = fs::path(RUVO_TEST_DATA) / "dockq-examples";

// The ATOM and HETATM records of one chain of path, as a one-chain file.
void write_chain(const fs::path& path, char chain, const fs::path& out) {
  std::ifstream in(path);
  std::ofstream to(out);
  std::string line;
  while (std::getline(in, line))
    if ((line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) && line.size() > 21 && line[21] == chain)
      to << line << '\n';
}

void write_text(const fs::path& path, const char* text) { std::ofstream(path) << text; }

// Words "DockQ fnat fnonnat iRMSD LRMSD clashes class verdict" in native.log's columns.
std::string log_columns(const char* words) {
  std::vector<std::string> w;
  std::istringstream in(words);
  for (std::string word; in >> word;) w.push_back(word);
  char text[128];
  std::snprintf(text, sizeof text, "%7s %7s %7s %7s %7s %7s %-10s %s\n", w[0].c_str(), w[1].c_str(), w[2].c_str(),
                w[3].c_str(), w[4].c_str(), w[5].c_str(), w[6].c_str(), w[7].c_str());
  return text;
}

}  // namespace

TEST(KnownComplex, PublishedValuesToThePrintedDigits) {
  const struct {
    const char* model;
    char receptor, ligand;
    const char* native;
    const char* chains;
    const char* line;  // the numbers of native.log as DockQ printed them
  } cases[] = {
      {"model.pdb", 'A', 'B', "native.pdb", "A:B", "0.700 0.533 0.238 1.232 1.516 2 medium accepted"},
      {"1A2K_r_l_b.model.pdb", 'B', 'A', "1A2K_r_l_b.pdb", "A:B", "0.994 0.983 0.008 0.000 0.000 0 high accepted"},
      {"1A2K_r_l_b.model.pdb", 'B', 'C', "1A2K_r_l_b.pdb", "A:C", "0.511 0.333 0.000 1.237 6.864 0 medium accepted"},
      {"1A2K_r_l_b.model.pdb", 'A', 'C', "1A2K_r_l_b.pdb", "B:C",
       "0.453 0.500 0.107 2.104 8.131 0 acceptable accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.chains);
    const fs::path work = fresh_folder("known_complex");
    write_chain(examples / c.model, c.receptor, work / "receptor.pdb");
    write_chain(examples / c.model, c.ligand, work / "ligand.pdb");
    write_text(work / "list", "ligand.pdb\n");
    const RunOutcome o = run_ruvo_in(work,
                                     {"-p", "list", "-t", "receptor.pdb", "--native", (examples / c.native).string(),
                                      "--native-chains", c.chains},
                                     work / "out", work / "err");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file((work / "native.log").string()),
              "# Structure                DockQ    fnat fnonnat   iRMSD   LRMSD clashes class      verdict\n"
              "ligand.pdb               " + log_columns(c.line));
    // Without -d every structure is accepted, its line the padded name and its blank.
    EXPECT_EQ(read_file((work / "accepted.log").string()), "ligand.pdb               \n");
    EXPECT_EQ(read_file((work / "rejected.log").string()), "");
  }
}

// Without --native-chains the chains pair by sequence: the 1A2K model's B (ligand file) finds the
// native's A, its A the native's B, as the published mapping has it.
TEST(KnownComplex, ChainsPairedBySequence) {
  const fs::path work = fresh_folder("known_complex");
  write_chain(examples / "1A2K_r_l_b.model.pdb", 'B', work / "receptor.pdb");
  write_chain(examples / "1A2K_r_l_b.model.pdb", 'A', work / "ligand.pdb");
  write_text(work / "list", "ligand.pdb\n");
  const RunOutcome o = run_ruvo_in(
      work, {"-p", "list", "-t", "receptor.pdb", "--native", (examples / "1A2K_r_l_b.pdb").string()}, work / "out",
      work / "err");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::vector<std::string>> rows = log_rows((work / "native.log"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "0.994");
}

// A listed structure that pairs with no native chain stops the run (99) with the lines before it
// written, the same on one thread as on four.
TEST(KnownComplex, LaterStructureThatDoesNotPair) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const fs::path work = fresh_folder("known_complex");
    write_chain(examples / "model.pdb", 'A', work / "receptor.pdb");
    write_chain(examples / "model.pdb", 'B', work / "ligand.pdb");
    // A residue of no known type: aligned against any residue of the native, never the same.
    write_text(work / "other.pdb", "ATOM      1  CA  XYZ B   1       4.000   2.000   0.500  1.00 10.00           C\n");
    write_text(work / "list", "ligand.pdb\nother.pdb\nligand.pdb\n");
    const RunOutcome o = run_ruvo_in(work,
                                     {"-p", "list", "-t", "receptor.pdb", "--native",
                                      (examples / "native.pdb").string(), "--threads", threads},
                                     work / "out", work / "err");
    EXPECT_EQ(o.status, 99);
    EXPECT_EQ(o.err, "No chain of other.pdb matches the native " + (examples / "native.pdb").string() + "\n");
    const std::vector<std::vector<std::string>> rows = log_rows(work / "native.log");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "ligand.pdb");
    EXPECT_EQ(read_file((work / "accepted.log").string()), "ligand.pdb               \n");
  }
}

}  // namespace ruvo
