// read_docking_output: header, pose records, and the refusals of malformed files.
#include <gtest/gtest.h>

#include <string>

#include "base/fatal.hpp"
#include "docking/docking_run.hpp"
#include "test_util.hpp"

namespace ruvo {

namespace {

const std::string header =
    "128\t1.2\n"
    "1.009369\t2.373437\t-0.039964\n"
    "1KXQ_r_u.pdb.ms\t-1.160\t1.047\t0.882\n"
    "1KXQ_l_u.pdb.ms\t-28.188\t6.377\t-22.432\n";
const std::string pose1 = "2.722714\t2.996437\t-2.089121\t18\t124\t15\t1716.525\n";
const std::string pose2 = "-0.5\t0.25\t3\t0\t-3\t127\t-12.5\n";

DockingRun read_text(const std::string& text) {
  DockingRun run;
  read_docking_output(write_fixture("dock.out", text).c_str(), run);
  return run;
}

}  // namespace

TEST(ReadDockingOutput, HeaderAndPoses) {
  DockingRun run = read_text(header + pose1 + pose2);
  EXPECT_EQ(run.grid_size, 128);
  EXPECT_EQ(run.spacing, 1.2f);
  EXPECT_EQ(run.initial_angles[0], 1.009369f);
  EXPECT_EQ(run.initial_angles[2], -0.039964f);
  EXPECT_EQ(run.receptor_file, "1KXQ_r_u.pdb.ms");
  EXPECT_EQ(run.ligand_file, "1KXQ_l_u.pdb.ms");
  EXPECT_EQ(run.receptor_center[0], -1.160f);
  EXPECT_EQ(run.ligand_center[2], -22.432f);
  ASSERT_EQ(run.pose_count, 2);
  EXPECT_EQ(run.angle1[0], 2.722714f);
  EXPECT_EQ(run.angle2[0], 2.996437f);
  EXPECT_EQ(run.angle3[0], -2.089121f);
  EXPECT_EQ(run.shift_x[0], 18);
  EXPECT_EQ(run.shift_y[0], 124);
  EXPECT_EQ(run.shift_z[0], 15);
  EXPECT_EQ(run.scores[0], 1716.525f);
  EXPECT_EQ(run.shift_y[1], -3);
  EXPECT_EQ(run.shift_z[1], 127);
  EXPECT_EQ(run.scores[1], -12.5f);
}

TEST(ReadDockingOutput, PoseCountIsTheNumberOfRecords) {
  const std::string crlf_header =
      "128 1.2\r\n0 0 0\r\nr.pdb 1 2 3\r\nl.pdb 4 5 6\r\n";
  const struct {
    const char* label;
    std::string text;
    int count;
  } cases[] = {
      {"one record per line", header + pose1 + pose2, 2},
      {"last record without a newline", header + pose1 + pose2.substr(0, pose2.size() - 1), 2},
      {"empty lines anywhere", header + "\n" + pose1 + "\n\n" + pose2 + "\n\n", 2},
      {"two records on one line", header + "1 2 3 4 5 6 7 1 2 3 4 5 6 7\n", 2},
      {"a record split over lines", header + "1 2 3\n4 5\n6 7\n", 1},
      {"carriage returns", crlf_header + "1 2 3 4 5 6 7\r\n", 1},
      {"header only", header, 0},
      {"header without its last newline", header.substr(0, header.size() - 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_text(c.text).pose_count, c.count);
  }
}

TEST(ReadDockingOutput, FileNamesHaveNoLengthLimit) {
  const std::string name(5000, 'r');
  DockingRun run = read_text("64 1.2\n0 0 0\n" + name + " 1 2 3\nl.pdb 4 5 6\n");
  EXPECT_EQ(run.receptor_file, name);
  EXPECT_EQ(run.ligand_file, "l.pdb");
  EXPECT_EQ(run.ligand_center[1], 5.0f);
}

TEST(ReadDockingOutput, Refusals) {
  const std::string path = ::testing::TempDir() + "bad.out";
  const std::string unsupported = "Unsupported docking output header in " + path +
                                  ": only the four-line header of a fixed-receptor run is read\n";
  const std::string malformed_header = "Malformed header in " + path + "\n";
  auto record = [&](int k) { return "Malformed pose record #" + std::to_string(k) + " in " + path + "\n"; };
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"switch flag of a free-receptor run", "144\t1.2\t0\n0 0 0\n0 0 0\nr.pdb 1 2 3\nl.pdb 4 5 6\n", unsupported},
      {"symmetry of a multimer run", "81\t1.2\t24\nr.pdb 1 2 3\nl.pdb 4 5 6\n", unsupported},
      {"empty file", "", malformed_header},
      {"grid size only", "128\n", malformed_header},
      {"word for the spacing", "128 x\n0 0 0\nr 1 2 3\nl 4 5 6\n", malformed_header},
      {"two initial angles", "128 1.2\n0 0\nr 1 2 3\nl 4 5 6\n", malformed_header},
      {"receptor centre missing", "128 1.2\n0 0 0\nr 1 2\n", malformed_header},
      {"ligand line missing", "128 1.2\n0 0 0\nr 1 2 3\n", malformed_header},
      {"truncated last record", header + pose1 + "1 2 3 4 5\n", record(2)},
      {"word for a shift", header + "1 2 3 x 5 6 7\n" + pose1, record(1)},
      {"lone sign", header + pose1 + pose1 + "1 2 3 - 5 6 7\n", record(3)},
      {"NUL byte", header + std::string("\0\n", 2), record(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_fixture("bad.out", c.text);
    DockingRun run;
    try {
      read_docking_output(path.c_str(), run);
      ADD_FAILURE() << "no stop";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exit_bad_input);
      EXPECT_EQ(e.stream, stderr);
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace ruvo
