// WholeFile: a file appears under its name only whole, replacing what stood there, whether the
// name was free when the file was opened, taken since, or taken all along; a file dropped
// before commit leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/file.hpp"

namespace ruvo {

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(WholeFile, AppearsWholeUnderItsNameWhateverStoodThere) {
  enum When { never, before_open, after_open };
  const struct {
    const char* name;
    When taken;
    bool committed;
  } cases[] = {{"free name", never, true},          {"taken before", before_open, true},
               {"taken meanwhile", after_open, true}, {"dropped, free name", never, false},
               {"dropped, taken before", before_open, false}};
  const mode_t mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fresh_folder("whole_file");
    const fs::path path = folder / "pose-1.pdb";
    if (c.taken == before_open) write_text(path, "old\n");
    {
      WholeFile file(path.c_str());
      write_checked(file.get(), file.path(), "ATOM\nEND\n", 9);
      // Nothing of the new file shows under its name before it is committed.
      if (c.taken == before_open) {
        EXPECT_EQ(read_file(path), "old\n");
      } else if (c.taken == never) {
        EXPECT_FALSE(fs::exists(path));
      } else {
        write_text(path, "someone else's\n");
      }
      file.close();
      if (c.committed) file.commit();
    }
    // No hidden file stays, whatever happened.
    EXPECT_EQ(names_in(folder), c.committed || c.taken != never ? std::vector<std::string>{"pose-1.pdb"}
                                                                 : std::vector<std::string>{});
    if (c.committed) {
      EXPECT_EQ(read_file(path), "ATOM\nEND\n");
      struct stat status;
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0644u);
    } else if (c.taken == before_open) {
      EXPECT_EQ(read_file(path), "old\n");
    }
  }
  umask(mask);
}

TEST(WholeFile, AFolderThatIsNotThereStopsWithTheName) {
  const fs::path path = fs::path(::testing::TempDir()) / "no_such_folder" / "pose-1.pdb";
  try {
    WholeFile file(path.c_str());
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, exit_bad_input);
    EXPECT_EQ(e.what(), " (EE) No such file or directory: " + path.string() + "\n");
  }
}

// A file made for a name that was free when the run began, and taken by the time the file is
// named: a regular file is replaced, a link written through to what it leads to, and anything
// else (here a pipe) left standing, the file failing as "File exists".
TEST(WholeFile, ANameTakenSinceTheRunBeganIsSeenWhenTheFileIsNamed) {
  enum Taken { by_file, by_link, by_pipe };
  for (const Taken taken : {by_file, by_link, by_pipe}) {
    SCOPED_TRACE(static_cast<int>(taken));
    const fs::path folder = fresh_folder("whole_file_taken");
    const fs::path path = folder / "pose-1.pdb", elsewhere = folder / "elsewhere.pdb";
    WholeFile file(path.c_str(), true);
    write_checked(file.get(), file.path(), "ATOM\nEND\n", 9);
    file.close();
    if (taken == by_file) write_text(path, "someone else's\n");
    if (taken == by_link) fs::create_symlink("elsewhere.pdb", path);
    if (taken == by_pipe) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      try {
        file.commit();
        ADD_FAILURE() << "no stop";
      } catch (const FatalError& e) {
        EXPECT_EQ(e.what(), " (EE) File exists: " + path.string() + "\n");
      }
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path)));
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"pose-1.pdb"});
      continue;
    }
    file.commit();
    if (taken == by_link) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
      EXPECT_EQ(read_file(elsewhere), "ATOM\nEND\n");
      EXPECT_EQ(names_in(folder), (std::vector<std::string>{"elsewhere.pdb", "pose-1.pdb"}));
    } else {
      EXPECT_EQ(read_file(path), "ATOM\nEND\n");
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"pose-1.pdb"});
    }
  }
}

}  // namespace ruvo
