// The platform's file calls (platform/files.h, platform/console.h) on a scratch folder: the kinds
// of failure the opens tell apart, the calls through the table, positioning and status, and the
// loops above the table's raw calls (platform/files_testing.h) meeting injected EINTR and EAGAIN.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files_testing.h"

using namespace varno;

namespace {

// Gives each test a fresh folder holding one file, "file", with the 12 bytes "twelve bytes".
// Several tests rely on that length, so the text cannot change alone.
class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, and the folder's
    // name is known only after the call.
    char pattern[] = "/tmp/platform_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a test opens it.
    std::ofstream(path("file")) << "twelve bytes";
  }
  void TearDown() override {
    // Removes whatever the test left behind, so tests need not delete their own files. The quotes
    // keep the path one word for the shell.
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
};

// Used in messages only. The switch has no default, so a compiler can warn when a new way has no
// name here.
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
    case platform::OpenWay::create_new:
      return "create-new";
  }
  return "?";
}

// POSIX open reports ENOENT both for a missing file and for a missing folder on the way to it, yet
// the two are expected to differ here. A path below a regular file counts as a missing path. A
// folder is refused even for reading, which the system's own open would allow. The rows run in one
// folder, and the row that expects create_new to fail needs the fixture's "file" to be there.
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
      {platform::OpenWay::create_new, "brand_new", platform::FileError::none},
      {platform::OpenWay::create_new, "file", platform::FileError::other},  // exists
      {platform::OpenWay::create_new, "no_folder/new", platform::FileError::path_not_found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << way_name(c.way) << " " << c.name);
    std::string name = *c.name != '\0' ? path(c.name) : root_;
    platform::FileError error = platform::FileError::none;
    // An open reports twice, by its handle and by `error`, and the checks below require the two to
    // agree.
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
  // mkdtemp makes the folder accessible to its owner alone. Without this the user nobody would be
  // stopped at the folder, and the test would say nothing about the file.
  ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The group is changed first, because a process that has given up root may no longer change
    // it. Status 100 cannot be mistaken for a count of wrong opens, which is at most 4.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    int wrong = 0;
    // create_new is left out: the file exists, so that way fails for another reason.
    for (platform::OpenWay way : {platform::OpenWay::input, platform::OpenWay::create,
                                  platform::OpenWay::update, platform::OpenWay::append}) {
      platform::FileError error = platform::FileError::none;
      // The open has to finish before `error` is looked at, so its result is kept in a variable
      // first.
      const bool refused =
          platform::file_open(path("file").c_str(), way, &error) == platform::k_no_file;
      if (!refused || error != platform::FileError::access_denied) {
        // A failed expectation in the child would be lost to the parent's test run, so the child
        // prints what went wrong and returns only a count.
        std::fprintf(stderr, "%s: refused %d, error %d\n", way_name(way), refused,
                     static_cast<int>(error));
        ++wrong;
      }
    }
    // _exit ends the child here. Returning would let it go on as a second test runner, and its
    // TearDown would delete the folder under the parent.
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so that case is ruled out before the status is
  // read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "opens that were not refused as access denied (100: no "
                                       "ordinary user to become)";
}

TEST_F(PlatformFiles, WritesReadsAndPositions) {
  platform::FileError error = platform::FileError::none;
  // The file does not exist yet; opening for update creates it and allows reading as well as
  // writing.
  platform::FileHandle file =
      platform::file_open(path("new").c_str(), platform::OpenWay::update, &error);
  ASSERT_NE(file, platform::k_no_file);
  EXPECT_EQ(platform::file_write(file, "abcdef", 6), 6);
  // Positions count from 0, so 2 is the c. The read then asks for 8 bytes and gets the 4 that are
  // left; a short count is no error, and 0 means the end.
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
  // Read back through a standard stream, so a mistake in the platform's own reading cannot hide
  // one in its writing.
  std::ifstream in(path("new"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "abcdefgh");
}

// A file that cannot be opened gives an empty string just like an empty file, so tests that care
// whether a file exists ask access() instead.
std::string contents_of(const std::string& name) {
  std::ifstream in(name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A new file renamed over an old one replaces it whole; a rename that cannot be made (into a
// missing folder, of a missing file) leaves both as they were.
TEST_F(PlatformFiles, ReplacesRemovesAndFollowsLinks) {
  std::ofstream(path("new")) << "new";
  EXPECT_EQ(platform::file_replace(path("new").c_str(), path("file").c_str()), 0);
  EXPECT_EQ(contents_of(path("file")), "new");
  // The old name must be gone: the replacement is a move, not a copy.
  EXPECT_EQ(access(path("new").c_str(), F_OK), -1);
  EXPECT_EQ(platform::file_replace(path("missing").c_str(), path("file").c_str()), -1);
  EXPECT_EQ(platform::file_replace(path("file").c_str(), path("no_folder/file").c_str()), -1);
  EXPECT_EQ(contents_of(path("file")), "new");

  // A path that is no link comes back exactly as given, and so does one that names nothing.
  EXPECT_EQ(platform::file_link_target(path("file").c_str()), path("file"));
  EXPECT_EQ(platform::file_link_target(path("missing").c_str()), path("missing"));
  ASSERT_EQ(symlink(path("file").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
  // A followed link gives the target's real path. The temporary folder may itself be reached
  // through a link, so the expected path is built from the resolved root. With a null buffer
  // realpath allocates the result, which has to be freed.
  char* real_root = realpath(root_.c_str(), nullptr);
  ASSERT_NE(real_root, nullptr);
  EXPECT_EQ(platform::file_link_target(path("link").c_str()), std::string(real_root) + "/file");
  std::free(real_root);
  // A link whose target does not exist is handed back under its own name, not as "nowhere".
  EXPECT_EQ(platform::file_link_target(path("dangling").c_str()), path("dangling"));

  // The mode carries the regular-file type bits (0100000) beside the permissions, as a mode taken
  // from a file's status would. They must not upset the call, and 0640 is what remains.
  ASSERT_EQ(platform::file_set_permissions(path("file").c_str(), 0100640), 0);
  struct stat st;
  ASSERT_EQ(stat(path("file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(platform::file_set_permissions(path("missing").c_str(), 0644), -1);

  EXPECT_EQ(platform::file_remove(path("file").c_str()), 0);
  EXPECT_EQ(access(path("file").c_str(), F_OK), -1);
  // The second removal finds nothing and must say so.
  EXPECT_EQ(platform::file_remove(path("file").c_str()), -1);
}

TEST_F(PlatformFiles, PipesHaveNoPositionsNothingToCommitAndCanBreak) {
  // ends[0] is the reading end and ends[1] the writing end.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_FALSE(platform::file_seek(ends[1], 0));
  platform::file_seek_end(ends[1]);  // left as it is
  // A pipe cannot be synced, and this failure has its own kind so that a caller can tell it from a
  // real loss of data. The kind is asked for right after the call, before another failure can
  // replace it.
  EXPECT_NE(platform::file_sync(ends[1]), 0);
  EXPECT_EQ(platform::last_file_error(), platform::FileError::nothing_to_commit);
  EXPECT_EQ(platform::file_write(ends[1], "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(platform::file_read(ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');

  // Must come before the write below: by default, writing to a pipe with no reader raises SIGPIPE,
  // which ends the process before any error can be returned.
  platform::ignore_broken_pipe();
  // Closing the only reading end is what breaks the pipe.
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
  // `known` tells whether `status` was filled in, so it is checked before the fields are used.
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
  // The top four bits of the 16-bit mode hold the file type, and 0x4000 is the value for a
  // directory.
  EXPECT_EQ(folder.mode & 0xF000u, 0x4000u);
  // How many links a folder has depends on the file system, so only the lower bound is checked.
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
  // The length passed is 15, the characters without the terminator.
  platform::convert_file_name(name, sizeof name - 1);
  EXPECT_STREQ(name, "folder/file.txt") << "POSIX keeps '/'";
}

// Interrupted and not-ready calls ------------------------------------------------------------

// The raw calls of the table, each of which a row makes fail once with an injected errno before it
// reaches the system.
enum class Call { open, read, write, wait, seek, status, path_status, sync, close };
// Must equal the number of enumerators in Call, whose values index g_attempts; a call added there
// without raising this would count outside the array.
constexpr int k_call_count = 9;

// One planned failure: the raw call it hits and the errno that call reports.
struct Injected {
  Call call;
  int error;
};
std::vector<Injected> g_pending;  // each fails the next attempt of its call, once
// Counts failed attempts as well as those passed on. This and the pending list are globals because
// the table's functions capture nothing and so have nowhere else to keep state.
int g_attempts[k_call_count] = {};

// Counts an attempt of `call`; true (with errno set) when it is to fail.
bool fails_now(Call call) {
  ++g_attempts[static_cast<int>(call)];
  // The first entry for this call is taken and later ones stay for later attempts, so two entries
  // for one call would fail two attempts in a row.
  for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
    if (it->call == call) {
      errno = it->error;
      // Erasing makes the iterator invalid, so the function returns at once instead of going on
      // with the loop.
      g_pending.erase(it);
      return true;
    }
  }
  return false;
}

// Names the system's table directly. Going through the table in force would lead the injecting
// functions back to themselves while they are installed.
const platform::FileCalls& raw() {
  return platform::system_file_calls();
}

// Stands in for the system's table: each function first asks fails_now and passes the call on only
// when no failure is due. The entries are matched to the members of FileCalls by position, so
// their order must follow that type.
const platform::FileCalls k_injecting{
    [](const char* path, platform::SystemOpen way) {
      return fails_now(Call::open) ? platform::k_no_file : raw().open(path, way);
    },
    [](platform::FileHandle file, void* data, std::size_t size) -> std::ptrdiff_t {
      return fails_now(Call::read) ? -1 : raw().read(file, data, size);
    },
    [](platform::FileHandle file, const void* data, std::size_t size) -> std::ptrdiff_t {
      return fails_now(Call::write) ? -1 : raw().write(file, data, size);
    },
    [](platform::FileHandle file, platform::WaitFor what) {
      return fails_now(Call::wait) ? -1 : raw().wait(file, what);
    },
    [](platform::FileHandle file, std::uint64_t position, platform::SeekFrom from) {
      return fails_now(Call::seek) ? -1 : raw().seek(file, position, from);
    },
    [](platform::FileHandle file, platform::FileStatus* status) {
      return fails_now(Call::status) ? -1 : raw().status(file, status);
    },
    [](const char* path, platform::FileStatus* status) {
      return fails_now(Call::path_status) ? -1 : raw().path_status(path, status);
    },
    [](platform::FileHandle file) { return fails_now(Call::sync) ? -1 : raw().sync(file); },
    // The handle is gone even when the close reports a failure.
    [](platform::FileHandle file) {
      // The real close comes first, so the descriptor is released in either case and the injected
      // errno, set afterwards, cannot be overwritten by it.
      int closed = raw().close(file);
      return fails_now(Call::close) ? -1 : closed;
    },
};

// One row of the retry test: an error injected into one raw call, and how the loop above it has to
// react.
struct RetryCase {
  const char* name;
  Call call;      // the call that meets the error
  int error;      // EINTR or EAGAIN
  int attempts;   // how often the call is made: 2 when the loop makes it again
  int waits;      // how often the loop waits for the handle (the wait call's attempts)
  bool succeeds;  // the platform call's answer at the end
};

// googletest finds this function by its name and the type of its argument and uses it in messages
// in place of a dump of the struct's bytes.
void PrintTo(const RetryCase& c, std::ostream* out) {
  *out << c.name;
}

// An interrupted call is made again, except close. A call that is not ready is made again only for
// read and write, after a wait for the handle; elsewhere EAGAIN is a failure at once. In the
// WaitInterrupted row the write meets EAGAIN, the first wait meets EINTR, the second wait succeeds
// and the write is made again, hence two waits. For the wait rows `attempts` and `waits` check the
// same counter.
const RetryCase k_retry_cases[] = {
    {"OpenInterrupted", Call::open, EINTR, 2, 0, true},
    {"OpenNotReady", Call::open, EAGAIN, 1, 0, false},
    {"ReadInterrupted", Call::read, EINTR, 2, 0, true},
    {"ReadNotReady", Call::read, EAGAIN, 2, 1, true},
    {"WriteInterrupted", Call::write, EINTR, 2, 0, true},
    {"WriteNotReady", Call::write, EAGAIN, 2, 1, true},
    // The wait of a write that met a full pipe.
    {"WaitInterrupted", Call::wait, EINTR, 2, 2, true},
    {"WaitNotReady", Call::wait, EAGAIN, 1, 1, false},
    {"SeekInterrupted", Call::seek, EINTR, 2, 0, true},
    {"SeekNotReady", Call::seek, EAGAIN, 1, 0, false},
    {"StatusInterrupted", Call::status, EINTR, 2, 0, true},
    {"StatusNotReady", Call::status, EAGAIN, 1, 0, false},
    {"PathStatusInterrupted", Call::path_status, EINTR, 2, 0, true},
    {"PathStatusNotReady", Call::path_status, EAGAIN, 1, 0, false},
    {"SyncInterrupted", Call::sync, EINTR, 2, 0, true},
    {"SyncNotReady", Call::sync, EAGAIN, 1, 0, false},
    // Never made again: the handle is gone, and another thread may have been given its number.
    {"CloseInterrupted", Call::close, EINTR, 1, 0, false},
    {"CloseNotReady", Call::close, EAGAIN, 1, 0, false},
};

// Adds an open handle and the injecting table to the scratch folder, once for each row.
class FileRetries : public PlatformFiles, public testing::WithParamInterface<RetryCase> {
 protected:
  void SetUp() override {
    PlatformFiles::SetUp();
    // Opened through the system's table before the injecting one is installed, so this open is
    // neither counted nor made to fail.
    file_ = raw().open(path("file").c_str(), platform::SystemOpen::update);
    ASSERT_NE(file_, platform::k_no_file);
    // The pending list and the counters outlive a test, so what an earlier row left is cleared
    // before the table goes in.
    g_pending.clear();
    for (int& n : g_attempts) n = 0;
    previous_ = platform::set_file_calls(k_injecting);
  }
  void TearDown() override {
    // The former table goes back first, so that later tests in this process do not meet the
    // injecting one.
    platform::set_file_calls(previous_);
    // The row that tests close has already given the handle up and set file_ to k_no_file; closing
    // it again could hit a number that has been reused.
    if (file_ != platform::k_no_file) raw().close(file_);
    PlatformFiles::TearDown();
  }

  // The platform call that makes `call`: true when it answers success.
  bool run(Call call) {
    const std::string name = path("file");
    platform::FileError error = platform::FileError::none;
    platform::FileStatus status;
    char buffer[32];
    switch (call) {
      case Call::open: {
        platform::FileHandle opened =
            platform::file_open(name.c_str(), platform::OpenWay::input, &error);
        if (opened == platform::k_no_file) return false;
        // Closed directly, so the clean-up does not appear among the counted calls.
        raw().close(opened);
        return true;
      }
      case Call::read:
        // The handle is fresh and stands at the start, so success means all 12 bytes of the
        // fixture's file in one answer.
        return platform::file_read(file_, buffer, sizeof buffer) == 12;
      case Call::write:
      // A wait has no call of its own at this level; it is reached through a write. Success
      // requires all 6 bytes to be written after any retry.
      case Call::wait:
        return platform::file_write(file_, "abcdef", 6) == 6;
      case Call::seek:
        return platform::file_seek(file_, 2);
      case Call::status: {
        // The status call is reached by measuring an open file. The file can open and its status
        // still fail, so the answer is taken from `known` and the size, and not from the handle.
        bool known = false;
        platform::FileHandle measured =
            platform::file_open_to_measure(name.c_str(), &status, &known, &error);
        if (measured != platform::k_no_file) raw().close(measured);
        return known && status.size == 12;
      }
      case Call::path_status:
        return platform::file_path_status(name.c_str(), &status) && status.size == 12;
      case Call::sync:
        return platform::file_sync(file_) == 0;
      case Call::close: {
        platform::FileHandle file = file_;
        // Cleared before the close, because the handle is gone afterwards even when the close
        // reports failure, and TearDown must not close it again.
        file_ = platform::k_no_file;
        return platform::file_close(file) == 0;
      }
    }
    return false;
  }

  platform::FileHandle file_ = platform::k_no_file;
  platform::FileCalls previous_{};
};

TEST_P(FileRetries, EachCallMeetsItsInjectedError) {
  const RetryCase& c = GetParam();
  // A wait happens only after a write that met a full pipe.
  if (c.call == Call::wait) g_pending.push_back({Call::write, EAGAIN});
  // For a wait row this follows the write's entry, but order matters only between entries for the
  // same call.
  g_pending.push_back({c.call, c.error});
  EXPECT_EQ(run(c.call), c.succeeds);
  EXPECT_EQ(g_attempts[static_cast<int>(c.call)], c.attempts);
  // Checked for every row, so a loop that waits where it should only repeat, or give up, is caught
  // even when its answer is right.
  EXPECT_EQ(g_attempts[static_cast<int>(Call::wait)], c.waits);
  // An entry still pending means the call was not attempted, and the row would have proved nothing
  // about the error.
  EXPECT_TRUE(g_pending.empty()) << "the injected error was never met";
}

INSTANTIATE_TEST_SUITE_P(InjectedErrors, FileRetries, testing::ValuesIn(k_retry_cases),
                         [](const testing::TestParamInfo<RetryCase>& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique within the suite, so the rows' names have to keep to that.
                           return std::string(info.param.name);
                         });

// A failure that is neither is passed on at once, with its kind.
TEST_F(PlatformFiles, AnyOtherFailureIsNotMadeAgain) {
  platform::FileHandle file = raw().open(path("file").c_str(), platform::SystemOpen::input);
  ASSERT_NE(file, platform::k_no_file);
  // The injected EPIPE is reported without reaching the system, so no SIGPIPE is raised. The
  // handle is open for reading only, so a second attempt would reach the system and fail with a
  // different error.
  g_pending = {{Call::write, EPIPE}};
  for (int& n : g_attempts) n = 0;
  platform::FileCalls previous = platform::set_file_calls(k_injecting);
  EXPECT_EQ(platform::file_write(file, "x", 1), -1);
  EXPECT_EQ(platform::last_file_error(), platform::FileError::broken_pipe);
  // The checks above are EXPECTs, which do not leave the test, so the former table is put back
  // even when one of them fails.
  platform::set_file_calls(previous);
  raw().close(file);
  EXPECT_EQ(g_attempts[static_cast<int>(Call::write)], 1);
}

}  // namespace
