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

const char* way_name(platform::OpenWay way) {
  switch (way) {
    case platform::OpenWay::input:
      return "input";
    case platform::OpenWay::create:
      return "create";
    case platform::OpenWay::update:
      return "update";
    case platform::OpenWay::append:
      return "append";
  }
  return "?";
}

TEST_F(PlatformFiles, OpensTellTheKindOfTheirFailure) {
  const struct {
    platform::OpenWay way;
    const char* name;           // below the scratch folder; "" is the folder itself
    platform::FileError error;  // none: the open succeeds
  } cases[] = {
      {platform::OpenWay::input, "file", platform::FileError::none},
      {platform::OpenWay::input, "missing", platform::FileError::file_not_found},
      {platform::OpenWay::input, "no_folder/missing", platform::FileError::path_not_found},
      {platform::OpenWay::input, "file/below", platform::FileError::path_not_found},
      {platform::OpenWay::input, "", platform::FileError::access_denied},
      {platform::OpenWay::create, "", platform::FileError::access_denied},
      {platform::OpenWay::create, "no_folder/new", platform::FileError::path_not_found},
      {platform::OpenWay::create, "created", platform::FileError::none},
      {platform::OpenWay::update, "updated", platform::FileError::none},
      {platform::OpenWay::update, "no_folder/new", platform::FileError::path_not_found},
      {platform::OpenWay::append, "file", platform::FileError::none},
      {platform::OpenWay::append, "", platform::FileError::access_denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << way_name(c.way) << " " << c.name);
    std::string name = *c.name != '\0' ? path(c.name) : root_;
    platform::FileError error = platform::FileError::none;
    platform::FileHandle file = platform::file_open(name.c_str(), c.way, &error);
    EXPECT_EQ(error, c.error);
    if (c.error == platform::FileError::none) {
      ASSERT_NE(file, platform::k_no_file);
      EXPECT_EQ(platform::file_close(file), 0);
    } else {
      EXPECT_EQ(file, platform::k_no_file);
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
    for (platform::OpenWay way : {platform::OpenWay::input, platform::OpenWay::create,
                                  platform::OpenWay::update, platform::OpenWay::append}) {
      platform::FileError error = platform::FileError::none;
      const bool refused =
          platform::file_open(path("file").c_str(), way, &error) == platform::k_no_file;
      if (!refused || error != platform::FileError::access_denied) {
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
  platform::FileError error = platform::FileError::none;
  platform::FileHandle file =
      platform::file_open(path("new").c_str(), platform::OpenWay::update, &error);
  ASSERT_NE(file, platform::k_no_file);
  EXPECT_EQ(platform::file_write(file, "abcdef", 6), 6);
  EXPECT_TRUE(platform::file_seek(file, 2));
  char buffer[8] = {};
  EXPECT_EQ(platform::file_read(file, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(platform::file_read(file, buffer, sizeof buffer), 0) << "end of file";
  EXPECT_EQ(platform::file_sync(file), 0);
  EXPECT_EQ(platform::file_close(file), 0);

  // Append positions at the end itself only when asked.
  file = platform::file_open(path("new").c_str(), platform::OpenWay::append, &error);
  ASSERT_NE(file, platform::k_no_file);
  platform::file_seek_end(file);
  EXPECT_EQ(platform::file_write(file, "gh", 2), 2);
  EXPECT_EQ(platform::file_close(file), 0);
  std::ifstream in(path("new"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "abcdefgh");
}

TEST_F(PlatformFiles, PipesHaveNoPositionsNothingToCommitAndCanBreak) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_FALSE(platform::file_seek(ends[1], 0));
  platform::file_seek_end(ends[1]);  // left as it is
  EXPECT_NE(platform::file_sync(ends[1]), 0);
  EXPECT_EQ(platform::last_file_error(), platform::FileError::nothing_to_commit);
  EXPECT_EQ(platform::file_write(ends[1], "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(platform::file_read(ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');

  platform::ignore_broken_pipe();
  EXPECT_EQ(platform::file_close(ends[0]), 0);
  EXPECT_EQ(platform::file_write(ends[1], "y", 1), -1) << "the process lives on";
  EXPECT_EQ(platform::last_file_error(), platform::FileError::broken_pipe);
  EXPECT_EQ(platform::file_close(ends[1]), 0);
}

TEST_F(PlatformFiles, MeasuringAFileAFolderAndNothing) {
  platform::FileStatus status;
  bool known = false;
  platform::FileError error = platform::FileError::none;
  platform::FileHandle file =
      platform::file_open_to_measure(path("file").c_str(), &status, &known, &error);
  ASSERT_NE(file, platform::k_no_file);
  EXPECT_TRUE(known);
  EXPECT_FALSE(status.directory);
  EXPECT_EQ(status.size, 12);
  EXPECT_EQ(platform::file_close(file), 0);

  // A folder is not opened: it is measured by its path.
  EXPECT_EQ(platform::file_open_to_measure(root_.c_str(), &status, &known, &error),
            platform::k_no_file);
  EXPECT_EQ(error, platform::FileError::access_denied);
  platform::FileStatus folder;
  ASSERT_TRUE(platform::file_path_status(root_.c_str(), &folder));
  EXPECT_TRUE(folder.directory);
  EXPECT_EQ(folder.mode & 0xF000u, 0x4000u);
  EXPECT_GE(folder.links, 1u);

  EXPECT_EQ(platform::file_open_to_measure(path("missing").c_str(), &status, &known, &error),
            platform::k_no_file);
  EXPECT_EQ(error, platform::FileError::file_not_found);
  EXPECT_FALSE(platform::file_path_status(path("missing").c_str(), &status));
}

TEST(PlatformConsole, StandardHandlesAreDistinctAndNamesStayAsGiven) {
  EXPECT_NE(platform::standard_input(), platform::standard_output());
  EXPECT_NE(platform::standard_output(), platform::standard_error());
  EXPECT_NE(platform::standard_input(), platform::k_no_file);
  char name[] = "folder/file.txt";
  platform::convert_file_name(name, sizeof name - 1);
  EXPECT_STREQ(name, "folder/file.txt") << "POSIX keeps '/'";
}

}  // namespace
