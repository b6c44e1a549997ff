// Runs with --report: the run's own files unchanged, page and script where asked, and their stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_ruvo.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

// The input files are read from this folder in place, so a test's own folder holds just what the
// run writes there and what the test puts in it.
const fs::path examples = RUVO_EXAMPLES;

// Runs ruvo in folder; its standard output and error go to files beside the folder.
RunOutcome run_in(const fs::path& folder, const std::vector<std::string>& args) {
  // The capture files add a suffix to the folder's own name, as in report_plain.stdout, so they
  // lie outside it. The tests that compare a folder's files or expect it to be empty depend on
  // this.
  return run_ruvo_in(folder, args, folder.string() + ".stdout", folder.string() + ".stderr");
}

// Every file of a folder (not its subfolders) by name, with its content.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  // The map sorts by name, so two folders can be compared although directory_iterator lists
  // entries in no fixed order.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

// The extra arguments go last. A second -s among them therefore follows the 2nwl given here, and
// the tests that pass one expect that later name to be used.
std::vector<std::string> example_run(std::vector<std::string> more) {
  std::vector<std::string> args = {
      "-z", (examples / "2nwl_AB.zd.out").string(), "-t", (examples / "2nwl_A.pdb").string(),
      "-l", (examples / "2nwl_B.pdb").string(),     "-s", "2nwl"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A leading dot is what marks a temporary file here. The search goes into subfolders too, because
// a page may be written in one.
void expect_no_temporary_files(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left: " << entry.path();
}

}  // namespace

// Each variant runs twice, without and with --report. The page and script are then taken out of
// the second folder's map, and what remains must equal the first folder's files in both names and
// contents, so a missing or extra file fails as well.
TEST(RunReport, OutputsOfTheRunStayAsTheyWere) {
  const std::string dist = (examples / "2nwl_AB.dist").string();
  const std::vector<std::vector<std::string>> variants = {
      {}, {"--top", "3"}, {"-d", dist, "--cluster", "3", "--complex"}, {"-a", "0.3", "-o", "2"}};
  for (const auto& more : variants) {
    SCOPED_TRACE(testing::PrintToString(more));
    const fs::path plain = fresh_folder("report_plain"), reported = fresh_folder("report_with");
    const RunOutcome a = run_in(plain, example_run(more));
    std::vector<std::string> with_report = example_run(more);
    with_report.push_back("--report=run.html");
    const RunOutcome b = run_in(reported, with_report);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    std::map<std::string, std::string> written = files_of(reported);
    // Indexing with [] gives an empty string for a file that was not written, so a missing page or
    // script shows up as a failure of the checks on its text below.
    const std::string page = written["run.html"], script = written["2nwl.pml"];
    written.erase("run.html");
    written.erase("2nwl.pml");
    EXPECT_TRUE(written == files_of(plain)) << "the logs or pose files differ";
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    // The closing tag and its newline are 8 characters. The size is tested first because on a
    // shorter page the subtraction would wrap round and compare would throw.
    EXPECT_TRUE(page.size() > 8 && page.compare(page.size() - 8, 8, "</html>\n") == 0);
    EXPECT_EQ(script.rfind("# ", 0), 0u);
    expect_no_temporary_files(reported);
  }
}

// Links and loads are paths from the page's own folder; -x exports and writes no report.
TEST(RunReport, WrittenBesideThePageWithPathsFromItsFolder) {
  const fs::path folder = fresh_folder("report_sub");
  // The subfolder must exist before the run, since a page in a missing folder stops it.
  fs::create_directory(folder / "sub");
  const RunOutcome o = run_in(folder, example_run({"--report", "sub/page.html", "--top", "2"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string page = read_file((folder / "sub" / "page.html").string());
  const std::string script = read_file((folder / "sub" / "2nwl.pml").string());
  // The run writes its poses and logs in the parent folder, hence the leading ../, while the
  // script lies beside the page and is linked by its bare name. The two poses kept by --top 2 are
  // numbers 5 and 6, not 1 and 2.
  EXPECT_NE(page.find("<a href=\"../2nwl-5.pdb\">../2nwl-5.pdb</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../2nwl-acce.log\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"2nwl.pml\">"), std::string::npos);
  // Worked out at run time, because the way from the test folder to the examples depends on where
  // each of them lies.
  const std::string receptor = fs::relative(examples / "2nwl_A.pdb", folder / "sub").string();
  EXPECT_NE(script.find("ruvo_load(b\"" + receptor + "\", \"receptor\")\n"), std::string::npos) << script;
  // Both calls are searched for as one string, so they must be adjacent and in this order.
  EXPECT_NE(script.find("ruvo_load(b\"../2nwl-5.pdb\", \"pose_5\")\nruvo_load(b\"../2nwl-6.pdb\", \"pose_6\")\n"),
            std::string::npos)
      << script;
  EXPECT_FALSE(fs::exists(folder / "2nwl.pml"));

  const fs::path exported = fresh_folder("report_export");
  // No -s is given here, so the script to look for at the end is config.pml rather than 2nwl.pml.
  const RunOutcome x = run_in(exported, {"-x", "out.xyz", "-z", (examples / "2nwl_AB.zd.out").string(), "-t",
                                      (examples / "2nwl_A.pdb").string(), "-l", (examples / "2nwl_B.pdb").string(),
                                      "--report", "page.html"});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_TRUE(fs::exists(exported / "out.xyz"));
  EXPECT_FALSE(fs::exists(exported / "page.html"));
  EXPECT_FALSE(fs::exists(exported / "config.pml"));
}

// A page that cannot be created stops the run before it writes anything; one that cannot take
// its name stops it after, with no temporary file left.
TEST(RunReport, StopsLikeAnyOutput) {
  // The first two cases fail before any log exists. In the last two a folder already holds the
  // name of the page or of the script, which shows only when the finished file has to take that
  // name, after the logs are written.
  const struct {
    const char* report;
    const char* in_the_way;  // a folder standing where a file must go
    const char* message;
    bool logs_written;
  } cases[] = {
      {"missing/page.html", nullptr, " (EE) No such file or directory: missing/page.html\n", false},
      {"", nullptr, " (EE) No such file or directory: \n", false},
      {"page.html", "page.html", " (EE) Is a directory: page.html\n", true},
      {"page.html", "2nwl.pml", " (EE) Is a directory: 2nwl.pml\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const fs::path folder = fresh_folder("report_fails");
    if (c.in_the_way != nullptr) fs::create_directory(folder / c.in_the_way);
    // The joined form keeps the option and its value in one argument, which also carries the empty
    // name of the second case.
    const RunOutcome o = run_in(folder, example_run({std::string("--report=") + c.report}));
    EXPECT_EQ(o.status, 99);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(fs::exists(folder / "2nwl-acce.log"), c.logs_written);
    expect_no_temporary_files(folder);
  }
}

// `pymol NAME.pml` hands the name to PyMOL's own command reader: a script it would split or
// expand is refused before anything is written, while its folder may be named anyhow, and
// blanks after the first character are kept.
TEST(RunReport, ScriptNamesPymolWouldReadAsCommandsAreRefused) {
  // The two names with hex escapes hold UTF-8 text, an accented letter and the line separator
  // U+2028. Both are refused, so "letters" in the message means ASCII letters.
  const char* const refused[] = {"a;b", "x$HOME", "~x", " lead", "tab\tbed", "line\nbreak",
                                 "back\\", "quo\"te", "it's", "r\xc3\xa9seau", "ls\xe2\x80\xa8x", "#x"};
  for (const char* base : refused) {
    SCOPED_TRACE(base);
    const fs::path folder = fresh_folder("report_refused");
    const RunOutcome o = run_in(folder, example_run({"-s", base, "--report", "page.html"}));
    EXPECT_EQ(o.status, 99);
    EXPECT_EQ(o.err, std::string(base) +
                         ".pml: PyMOL would read this name as a command; for --report the last part of -s takes "
                         "only letters, digits, ._+- and blanks, not a blank first\n");
    EXPECT_TRUE(fs::is_empty(folder)) << "a run refused wrote files";
  }

  const fs::path folder = fresh_folder("report_odd_folder");
  // The quote, semicolon, dollar sign and line break would each be refused in a script name. Here
  // they are in the folder part of -s, and only the last part, "my run", names the script.
  const std::string odd = "we'ird; $(x)\nfolder";
  fs::create_directory(folder / odd);
  const RunOutcome o = run_in(folder, example_run({"-s", odd + "/my run", "--report", "page.html", "--top", "1"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string script = read_file((folder / "my run.pml").string());
  EXPECT_EQ(script.rfind("# The receptor and the 1 pose files of a Ruvo run, coloured by rank from red (best) to "
                         "blue.\n# Paths are relative to this file's folder: run `pymol 'my run.pml'` there.\n"
                         "python\n",
                         0),
            0u)
      << script;
  // The line break in the folder's name must appear as a backslash and n inside the bytes literal,
  // since a raw one would end the Python string halfway.
  EXPECT_NE(script.find("ruvo_load(b\"we'ird; $(x)\\nfolder/my run-5.pdb\", \"pose_5\")\n"), std::string::npos)
      << script;
  EXPECT_NE(read_file((folder / "page.html").string()).find("run <code>pymol &#39;my run.pml&#39;</code>"),
            std::string::npos);
}

// No pose at all, and a pose whose tilt is not a number: the page still says what happened.
TEST(RunReport, NoPosesAndPosesThatCannotBeDrawn) {
  // The header is complete without any pose lines, so the first case is a valid run of zero poses.
  // The paths come from -t and -l, as the bare names in it are not in the test's folder.
  const std::string header =
      "128\t1.2\n0.677547\t2.173090\t-1.515197\n2nwl_A.pdb\t1.567\t25.445\t0.804\n"
      "2nwl_B.pdb\t-22.964\t-11.374\t0.362\n";
  // The counts are strings because they are looked up in the page's text. In the second case the
  // first pose has nan as its second angle, so 2 poses are read, 1 is drawn and the note counts
  // the other 1.
  const struct {
    const char* name;
    std::string poses;
    const char* read;
    const char* drawn;
    const char* note;
  } cases[] = {
      {"none", "", "0", "0", "No pose was accepted."},
      {"nan", "0\tnan\t0\t0\t0\t0\t900.0\n0\t0\t0\t0\t0\t0\t800.0\n", "2", "1",
       "Poses whose z-tor or z-off is not a number, not drawn: 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fresh_folder("report_odd");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the run reads it.
    std::ofstream(folder / "dock.out") << header << c.poses;
    const RunOutcome o = run_in(folder, {"-z", "dock.out", "-t", (examples / "2nwl_A.pdb").string(), "-l",
                                      (examples / "2nwl_B.pdb").string(), "--report", "page.html"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string page = read_file((folder / "page.html").string());
    // The "<" after the count makes the match exact: 2 would not match a page that says 20.
    EXPECT_NE(page.find(std::string("id=\"poses-read\">") + c.read + "<"), std::string::npos);
    EXPECT_NE(page.find(std::string("data-poses-drawn=\"") + c.drawn + "\""), std::string::npos);
    EXPECT_NE(page.find(c.note), std::string::npos);
    // This searches the whole page, so the lower-case letters "nan" may not occur even inside a
    // word or a file name.
    EXPECT_EQ(page.find("nan"), std::string::npos) << "a NaN written as a number";
    const std::string script = read_file((folder / "config.pml").string());
    // The receptor is loaded in both cases, even when there is no pose to show with it.
    EXPECT_NE(script.find(", \"receptor\")\n"), std::string::npos);
  }
}

}  // namespace ruvo
