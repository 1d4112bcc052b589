// The platform's file calls (platform/files.h, platform/console.h) on a scratch folder: the kinds
// of failure the opens tell apart, the calls through the table, positioning and status.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/console.h"

namespace {

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::ofstream(path("file")) << "twelve bytes";
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
};

const char* way_name(OpenWay way) {
  switch (way) {
    case OpenWay::input:
      return "input";
    case OpenWay::create:
      return "create";
    case OpenWay::update:
      return "update";
    case OpenWay::append:
      return "append";
  }
  return "?";
}

TEST_F(PlatformFiles, OpensTellTheKindOfTheirFailure) {
  const struct {
    OpenWay way;
    const char* name;  // below the scratch folder; "" is the folder itself
    FileError error;   // none: the open succeeds
  } cases[] = {
      {OpenWay::input, "file", FileError::none},
      {OpenWay::input, "missing", FileError::file_not_found},
      {OpenWay::input, "no_folder/missing", FileError::path_not_found},
      {OpenWay::input, "file/below", FileError::path_not_found},
      {OpenWay::input, "", FileError::access_denied},
      {OpenWay::create, "", FileError::access_denied},
      {OpenWay::create, "no_folder/new", FileError::path_not_found},
      {OpenWay::create, "created", FileError::none},
      {OpenWay::update, "updated", FileError::none},
      {OpenWay::update, "no_folder/new", FileError::path_not_found},
      {OpenWay::append, "file", FileError::none},
      {OpenWay::append, "", FileError::access_denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << way_name(c.way) << " " << c.name);
    std::string name = *c.name != '\0' ? path(c.name) : root_;
    FileError error = FileError::none;
    FileHandle file = file_open(name.c_str(), c.way, &error);
    EXPECT_EQ(error, c.error);
    if (c.error == FileError::none) {
      ASSERT_NE(file, k_no_file);
      EXPECT_EQ(file_close(file), 0);
    } else {
      EXPECT_EQ(file, k_no_file);
    }
  }
}

// Permissions do not bind the superuser, so the opens run in a child that is an ordinary user:
// the caller itself, or, run as root, the user nobody (65534), for whom the folder is open and
// only the file is closed.
TEST_F(PlatformFiles, AFileWithoutPermissionIsAccessDenied) {
  ASSERT_EQ(chmod(path("file").c_str(), 0), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    int wrong = 0;
    for (OpenWay way : {OpenWay::input, OpenWay::create, OpenWay::update, OpenWay::append}) {
      FileError error = FileError::none;
      const bool refused = file_open(path("file").c_str(), way, &error) == k_no_file;
      if (!refused || error != FileError::access_denied) {
        std::fprintf(stderr, "%s: refused %d, error %d\n", way_name(way), refused,
                     static_cast<int>(error));
        ++wrong;
      }
    }
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "opens that were not refused as access denied (100: no "
                                       "ordinary user to become)";
}

TEST_F(PlatformFiles, WritesReadsAndPositions) {
  FileError error = FileError::none;
  FileHandle file = file_open(path("new").c_str(), OpenWay::update, &error);
  ASSERT_NE(file, k_no_file);
  EXPECT_EQ(file_write(file, "abcdef", 6), 6);
  EXPECT_TRUE(file_seek(file, 2));
  char buffer[8] = {};
  EXPECT_EQ(file_read(file, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(file_read(file, buffer, sizeof buffer), 0) << "end of file";
  EXPECT_EQ(file_sync(file), 0);
  EXPECT_EQ(file_close(file), 0);

  // Append positions at the end itself only when asked.
  file = file_open(path("new").c_str(), OpenWay::append, &error);
  ASSERT_NE(file, k_no_file);
  file_seek_end(file);
  EXPECT_EQ(file_write(file, "gh", 2), 2);
  EXPECT_EQ(file_close(file), 0);
  std::ifstream in(path("new"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "abcdefgh");
}

TEST_F(PlatformFiles, PipesHaveNoPositionsNothingToCommitAndCanBreak) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_FALSE(file_seek(ends[1], 0));
  file_seek_end(ends[1]);  // left as it is
  EXPECT_NE(file_sync(ends[1]), 0);
  EXPECT_EQ(last_file_error(), FileError::nothing_to_commit);
  EXPECT_EQ(file_write(ends[1], "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(file_read(ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');

  ignore_broken_pipe();
  EXPECT_EQ(file_close(ends[0]), 0);
  EXPECT_EQ(file_write(ends[1], "y", 1), -1) << "the process lives on";
  EXPECT_EQ(last_file_error(), FileError::broken_pipe);
  EXPECT_EQ(file_close(ends[1]), 0);
}

TEST_F(PlatformFiles, MeasuringAFileAFolderAndNothing) {
  FileStatus status;
  bool known = false;
  FileError error = FileError::none;
  FileHandle file = file_open_to_measure(path("file").c_str(), &status, &known, &error);
  ASSERT_NE(file, k_no_file);
  EXPECT_TRUE(known);
  EXPECT_FALSE(status.directory);
  EXPECT_EQ(status.size, 12);
  EXPECT_EQ(file_close(file), 0);

  // A folder is not opened: it is measured by its path.
  EXPECT_EQ(file_open_to_measure(root_.c_str(), &status, &known, &error), k_no_file);
  EXPECT_EQ(error, FileError::access_denied);
  FileStatus folder;
  ASSERT_TRUE(file_path_status(root_.c_str(), &folder));
  EXPECT_TRUE(folder.directory);
  EXPECT_EQ(folder.mode & 0xF000u, 0x4000u);
  EXPECT_GE(folder.links, 1u);

  EXPECT_EQ(file_open_to_measure(path("missing").c_str(), &status, &known, &error), k_no_file);
  EXPECT_EQ(error, FileError::file_not_found);
  EXPECT_FALSE(file_path_status(path("missing").c_str(), &status));
}

TEST(PlatformConsole, StandardHandlesAreDistinctAndNamesStayAsGiven) {
  EXPECT_NE(standard_input(), standard_output());
  EXPECT_NE(standard_output(), standard_error());
  EXPECT_NE(standard_input(), k_no_file);
  char name[] = "folder/file.txt";
  convert_file_name(name, sizeof name - 1);
  EXPECT_STREQ(name, "folder/file.txt") << "POSIX keeps '/'";
}

}  // namespace
