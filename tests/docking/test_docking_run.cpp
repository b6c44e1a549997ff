// read_docking_output: the header layouts, pose records, and the refusals of malformed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
// A run with the receptor rotated, and a switched one: line 2 G, line 3 M.
const std::string rotated_header =
    "144\t1.2\t0\n"
    "-3.141593\t2.153910\t-1.714959\n"
    "2.380392\t2.500101\t-0.120466\n"
    "rec.pdb\t22.977\t-55.978\t-37.418\n"
    "lig.pdb\t9.821\t3.935\t2.207\n";
const std::string switched_header =
    "128\t1.2\t1\n"
    "-2.617994\t1.450119\t-2.739050\n"
    "2.380392\t2.500101\t-0.120466\n"
    "lig.pdb\t-37.470\t-28.981\t-1.051\n"
    "rec.pdb\t-4.599\t-21.244\t-12.573\n";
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

TEST(ReadDockingOutput, FiveLineLayoutsInTheUsersRoles) {
  // Real runs: the receptor rotated, then switched (the ligand named first).
  DockingRun rotated;
  read_docking_output(RUVO_TEST_DATA "/zdock-libzdock-formats/6GWC.first3.zd.out", rotated);
  EXPECT_EQ(rotated.layout, layout_receptor_rotated);
  EXPECT_EQ(rotated.grid_size, 144);
  EXPECT_EQ(rotated.spacing, 1.2f);
  EXPECT_EQ(rotated.kept_initial_angles[0], -3.141593f);
  EXPECT_EQ(rotated.kept_initial_angles[2], -1.714959f);
  EXPECT_EQ(rotated.initial_angles[0], 2.380392f);
  EXPECT_EQ(rotated.initial_angles[2], -0.120466f);
  EXPECT_EQ(rotated.receptor_file, "/tmp/tmpx09xwv");
  EXPECT_EQ(rotated.receptor_center[2], -37.418f);
  EXPECT_EQ(rotated.ligand_file, "/tmp/tmpL7uaFH");
  EXPECT_EQ(rotated.ligand_center[0], 9.821f);
  ASSERT_EQ(rotated.pose_count, 3);
  EXPECT_EQ(rotated.angle2[0], 1.488617f);
  EXPECT_EQ(rotated.shift_z[0], 124);
  EXPECT_EQ(rotated.scores[2], 1258.505f);

  DockingRun switched;
  read_docking_output(RUVO_TEST_DATA "/zdock-libzdock-formats/4EEW.first3.zd.out", switched);
  EXPECT_EQ(switched.layout, layout_rotated_switched);
  EXPECT_EQ(switched.kept_initial_angles[1], 1.450119f);
  EXPECT_EQ(switched.initial_angles[1], 2.500101f);
  EXPECT_EQ(switched.ligand_file, "/tmp/tmpWuoYDX");
  EXPECT_EQ(switched.ligand_center[0], -37.470f);
  EXPECT_EQ(switched.receptor_file, "/tmp/tmprW_Py4");
  EXPECT_EQ(switched.receptor_center[2], -12.573f);
  ASSERT_EQ(switched.pose_count, 3);
  EXPECT_EQ(switched.shift_x[1], 121);

  // -t and -l still win; without them the switched run's receptor is line 5's file.
  RunOptions options;
  EXPECT_STREQ(receptor_path(options, switched), "/tmp/tmprW_Py4");
  EXPECT_STREQ(ligand_path(options, switched), "/tmp/tmpWuoYDX");
  options.target_given = 1;
  options.target_name = "mine.pdb";
  EXPECT_STREQ(receptor_path(options, switched), "mine.pdb");

  // A four-line file keeps no second rotation.
  const DockingRun fixed = read_text(header + pose1);
  EXPECT_EQ(fixed.layout, layout_fixed_receptor);
  EXPECT_EQ(fixed.kept_initial_angles[1], 0.0f);
}

TEST(ReadDockingOutput, FiveLinePoseCounts) {
  const struct {
    const char* label;
    std::string text;
    int count;
    DockingLayout layout;
  } cases[] = {
      {"header only", rotated_header, 0, layout_receptor_rotated},
      {"blank lines before the first record", switched_header + "\n \t\n" + pose1 + pose2, 2, layout_rotated_switched},
      {"records after the first as in four-line files", rotated_header + pose1 + "1 2 3 4 5 6 7 1 2 3\n4 5 6 7\n", 3,
       layout_receptor_rotated},
      {"carriage returns", "72 1.2 0\r\n0 0 0\r\n0 0 0\r\nr 1 2 3\r\nl 4 5 6\r\n1 2 3 4 5 6 7\r\n", 1,
       layout_receptor_rotated},
      {"last record without a newline", rotated_header + pose1 + pose2.substr(0, pose2.size() - 1), 2,
       layout_receptor_rotated},
      {"flag written +0", "72 1.2 +0\n0 0 0\n0 0 0\nr 1 2 3\nl 4 5 6\n", 0, layout_receptor_rotated},
      {"flag written 01", "72 1.2 01\n0 0 0\n0 0 0\nr 1 2 3\nl 4 5 6\n", 0, layout_rotated_switched},
      {"blank lines before a four-line header", "\n\n" + header + pose1, 1, layout_fixed_receptor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const DockingRun run = read_text(c.text);
    EXPECT_EQ(run.pose_count, c.count);
    EXPECT_EQ(run.layout, c.layout);
  }
}

TEST(ReadDockingOutput, Refusals) {
  const std::string path = ::testing::TempDir() + "bad.out";
  const std::string malformed_header = "Malformed header in " + path + "\n";
  auto record = [&](int k) { return "Malformed pose record #" + std::to_string(k) + " in " + path + "\n"; };
  const std::string five_lines = "72\t1.2\t0\n0 0 0\n0 0 0\nr.pdb 1 2 3\nl.pdb 4 5 6\n";
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"third number 2 with seven-field records", "72\t1.2\t2\n0 0 0\n0 0 0\nr 1 2 3\nl 4 5 6\n" + pose1,
       malformed_header},
      {"third number not an integer", "72\t1.2\t0.0\n0 0 0\n0 0 0\nr 1 2 3\nl 4 5 6\n" + pose1, malformed_header},
      {"third number with an exponent", "72\t1.2\t1e0\n0 0 0\n0 0 0\nr 1 2 3\nl 4 5 6\n", malformed_header},
      {"four fields on line 1", "72\t1.2\t0\t0\n0 0 0\n0 0 0\nr 1 2 3\nl 4 5 6\n" + pose1, malformed_header},
      {"spacing on line 2", "128\n1.2\n0 0 0\nr 1 2 3\nl 4 5 6\n", malformed_header},
      {"spacing with a tail", "128 1.2x\n0 0 0\nr 1 2 3\nl 4 5 6\n", malformed_header},
      {"five-line flag on a four-line header", "72\t1.2\t0\n0 0 0\nr.pdb 1 2 3\nl.pdb 4 5 6\n" + pose1,
       malformed_header},
      {"line 5 with a tail", "72\t1.2\t0\n0 0 0\n0 0 0\nr.pdb 1 2 3\nl.pdb 4 5 6 7\n" + pose1, malformed_header},
      {"five-field first record", five_lines + "0.1 0.2 3 4 5\n" + pose1, record(1)},
      {"eight-field first record", five_lines + "0.1 0.2 0.3 3 4 5 6 7\n" + pose1, record(1)},
      {"first record split over lines", five_lines + "0.1 0.2 0.3\n3 4 5 6\n", record(1)},
      {"word in the first record", five_lines + "0.1 0.2 0.3 x 4 5 6\n", record(1)},
      {"tail on the first record", five_lines + "0.1 0.2 0.3 3 4 5 6x\n", record(1)},
      {"truncated later record", five_lines + pose1 + pose2 + "1 2 3 4\n", record(3)},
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
      {"NUL byte in the first line", std::string("72 1.2\0 0\n", 10) + "0 0 0\nr 1 2 3\nl 4 5 6\n", malformed_header},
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

namespace {

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// What one reader made of a file: the run, or the message and status it stopped with.
struct Outcome {
  DockingRun run;
  std::string message;
  int status = 0;
};

template <class Reader>
Outcome outcome_of(Reader reader, const std::string& path) {
  Outcome o;
  try {
    reader(path.c_str(), o.run);
  } catch (const FatalError& e) {
    o.message = e.what();
    o.status = e.status;
  }
  return o;
}

void expect_same_outcome(const Outcome& fast, const Outcome& reference) {
  ASSERT_EQ(fast.message, reference.message);
  ASSERT_EQ(fast.status, reference.status);
  const DockingRun &a = fast.run, &b = reference.run;
  ASSERT_EQ(a.pose_count, b.pose_count);
  ASSERT_TRUE(same_bits(a.angle1, b.angle1) && same_bits(a.angle2, b.angle2) && same_bits(a.angle3, b.angle3));
  ASSERT_TRUE(same_bits(a.shift_x, b.shift_x) && same_bits(a.shift_y, b.shift_y) && same_bits(a.shift_z, b.shift_z));
  ASSERT_TRUE(same_bits(a.scores, b.scores));
}

// Every reader gives the same message, or the same poses bit for bit (NaNs of any payload too):
// the scan on one thread, and the reading in parts on several threads with parts small enough
// that words, records and blank runs straddle where they meet (a part of 1 byte, of 13, a
// block's worth), as fscanf reads the file.
void expect_same_reading(const std::string& path) {
  const Outcome reference = outcome_of(read_docking_output_reference, path);
  expect_same_outcome(outcome_of([](const char* p, DockingRun& r) { read_docking_output(p, r); }, path), reference);
  for (const size_t part : {size_t(1), size_t(13), size_t(4096)}) {
    SCOPED_TRACE("parts of " + std::to_string(part) + " bytes");
    expect_same_outcome(outcome_of([part](const char* p, DockingRun& r) { read_docking_output_in_parts(p, r, 4, part); },
                                   path),
                        reference);
  }
}

}  // namespace

// The records scanned by hand against fscanf: every docking output of the test data and of the
// shared data set beside the repository (when present), all their poses.
TEST(ReadDockingOutput, EveryDataFileAsFscanfReadsIt) {
  int files = 0;
  for (const char* root : {RUVO_TEST_DATA, RUVO_TEST_DATA "/../../../shared/data"}) {
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || (path.find(".out") == std::string::npos && path.find(".zd") == std::string::npos))
        continue;
      SCOPED_TRACE(path);
      expect_same_reading(path);
      ++files;
    }
  }
  EXPECT_GE(files, 5);
}

// Records of every form a number may take before fscanf, and where the scan may stop.
TEST(ReadDockingOutput, AwkwardRecordsAsFscanfReadsThem) {
  const std::string long_digits(70000, '7');  // longer than a block of the scan
  const std::string records[] = {
      "1 2 3 4 5 6 7",
      "-0 -0.0 +0 -0 +0 -0 -0.000",
      "1e3 1E-3 0x1p-2 4 5 6 -1.5e+2",
      "0x 1 2 3 4 5 6",
      "1e 2 3 4 5 6 7",
      "1e+ 2 3 4 5 6 7",
      "inf -INF nan 1 2 3 NAN(123)",
      "infinity -nan(x) 1 2 3 4 5",
      "1.5-2.5+3.5 4 5 6 7",
      "1.5 2.5 3.5 4-5+6 7",
      "+.5 5. .5 1 2 3 -.25",
      ". 1 2 3 4 5 6",
      "1..5 2 3 4 5 6 7",
      "0.000000001 1234567.8 16777217.5 1 2 3 16777216",
      "0.1234567890123 3.4028236e38 1e-46 1 2 3 4",
      "00000000012.5 -0000000.000000001 1 2 3 4 5",
      "1 2 3 2147483647 -2147483648 2147483648 5",
      "1 2 3 99999999999999999999 -99999999999999999999 0x10 5",
      "1 2 3 0012 -00 +7 5",
      "1 2 3 4.0 5 6 7",
      "1 2 3 4 5 6 7x",
      "1\t2\v3\f4\r5\r\n6 7",
      std::string("1 2 3 4 5 6 7\0 8", 17),
      std::string("1 2\0 3 4 5 6 7", 15),
      "1 2 3 4 5 6 " + long_digits,
      "1 2 3 4 5 6 0." + long_digits,
      "1 2 3 4 5 6",
  };
  for (const std::string& record : records)
    for (const std::string& end : {std::string("\n"), std::string(""), std::string("\n\n  \n")})
      for (const std::string* head : {&header, &switched_header}) {
        SCOPED_TRACE(record.substr(0, 60));
        const std::string path = write_fixture("awkward.out", *head + pose1 + record + end + pose2);
        expect_same_reading(path);
        expect_same_reading(write_fixture("awkward-last.out", *head + pose1 + record + end));
      }
}

// Many random runs, with records straddling the blocks of the scan and numbers of every form.
TEST(ReadDockingOutput, RandomRecordsAsFscanfReadsThem) {
  std::mt19937_64 random(1478);
  const char* const blanks[] = {" ", "\t", "  ", "\n", "\r\n", " \t "};
  // Floats in the forms docking programs and people write them, of any value; shifts as
  // integers, now and then with a sign or leading zeros or out of int's range.
  // Half the files in the plain forms alone, which the reading in parts takes word by word.
  bool plain = false;
  auto number = [&](bool integer) {
    char text[64];
    const uint64_t r = random();
    if (plain) {
      if (integer) return std::to_string(static_cast<int>(random() % 256) - 2);
      std::snprintf(text, sizeof text, r % 2 ? "%.6f" : "%.3f", (double(random() % 6283186) - 3141593) / 1e6);
      return std::string(text);
    }
    if (integer) {
      const char* const forms[] = {"%d", "%d", "%d", "+%d", "%04d", "%d"};
      if (r % 64 == 0) return std::to_string(static_cast<int64_t>(random()));
      const int value = r % 128 == 1 ? static_cast<int>(random()) : static_cast<int>(random() % 256) - 2;
      std::snprintf(text, sizeof text, value < 0 ? "%d" : forms[r % 6], value);
      return std::string(text);
    }
    switch (r % 8) {
      case 0: {
        uint32_t bits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(text, sizeof text, r % 16 < 8 ? "%.9g" : "%a", double(f));
        break;
      }
      case 1: std::snprintf(text, sizeof text, "%d", static_cast<int>(random())); break;
      case 2:
      case 3:
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 12),
                      (double(random() % 2000000000) - 1e9) / double(1 + random() % 100000));
        break;
      default: std::snprintf(text, sizeof text, "%.6f", (double(random() % 6283186) - 3141593) / 1e6);
    }
    return std::string(text);
  };
  int read_poses = 0;
  for (int file = 0; file < 40; ++file) {
    plain = file % 2 == 0;
    std::string text = header;
    const int poses = 2000 + static_cast<int>(random() % 3000);
    for (int i = 0; i < poses; ++i) {
      for (int k = 0; k < 7; ++k) {
        text += number(k >= 3 && k <= 5);
        text += blanks[k == 6 ? 3 : random() % 3];
      }
      // Now and then a record that stops the scan somewhere.
      if (random() % 20000 == 0) text += "1 2 x\n";
    }
    const std::string path = write_fixture("random.out", text);
    expect_same_reading(path);
    read_poses += outcome_of(read_docking_output_reference, path).run.pose_count;
  }
  EXPECT_GT(read_poses, 80000);  // most files read to their end
}

}  // namespace ruvo
