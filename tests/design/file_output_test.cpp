// zeltra-design's file output (designer/cli/file_output.h) against writes that the system refuses
// in each way a disk or a device refuses them: the old file stays as it was, no other file is
// left, and the failure is an answer, whether the stream answered 23 or raised standard code 0.
#include "designer/cli/file_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/core/design.h"
#include "platform/files_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/process/process.h"
#include "runtime/streams/streams.h"
#include "tests/support/exception_fixture.h"

using namespace varno;

namespace {

namespace fs = std::filesystem;

const std::string k_old = "the old file\n";

// A text as long as a plot, in more than one piece of the writer's.
std::string long_text() {
  std::string text;
  while (text.size() < 150000) text += "<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"40\"/>\n";
  return text;
}

// The system's writes as a test makes them: `allowed` bytes are taken in all, then every write
// fails with `error`. A write that would pass the allowance takes only what is left (a short
// write).
std::size_t g_allowed = 0;
int g_error = ENOSPC;
std::ptrdiff_t limited_write(platform::FileHandle file, const void* data, std::size_t size) {
  if (g_allowed == 0) {
    errno = g_error;
    return -1;
  }
  const std::size_t taken = std::min(size, g_allowed);
  g_allowed -= taken;
  return platform::system_file_calls().write(file, data, taken);
}

class FileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    varno::start_runtime();
    varno_test::reset_exceptions();
    folder_ = fs::temp_directory_path() /
              ("file_output_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    target_ = (folder_ / "bode.svg").string();
    std::ofstream(target_, std::ios::binary) << k_old;
  }
  void TearDown() override {
    platform::set_system_write(nullptr);
    varno_test::reset_exceptions();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string contents() const {
    std::ifstream in(target_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path folder_;
  std::string target_;
};

TEST_F(FileOutput, AWholeWriteReplacesTheOldFileAndLeavesNothingElse) {
  const std::string text = long_text();
  EXPECT_TRUE(design_cli::write_whole_file(target_, text));
  EXPECT_EQ(contents(), text);
  EXPECT_EQ(names(), std::vector<std::string>{"bode.svg"});
}

TEST_F(FileOutput, AFailedWriteLeavesTheOldFileAsItWasAndNoOther) {
  const struct {
    const char* what;
    std::size_t allowed;
    int error;
    std::string text;
  } cases[] = {
      {"nothing taken, a long text (the stream raises)", 0, ENOSPC, long_text()},
      {"a disk that fills in the first piece (a short write)", 4096, ENOSPC, long_text()},
      {"a disk that fills in the second piece", 70000, ENOSPC, long_text()},
      {"a device that fails", 0, EIO, long_text()},
      {"a short text, which only the close writes", 0, ENOSPC, "<svg/>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_allowed = c.allowed;
    g_error = c.error;
    platform::set_system_write(limited_write);
    bool written = true;
    const varno_test::Outcome out =
        varno_test::run_captured([&] { written = design_cli::write_whole_file(target_, c.text); });
    platform::set_system_write(nullptr);
    EXPECT_FALSE(out.ended) << "a report, ending with " << out.code << ":\n" << out.output;
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(), k_old);
    EXPECT_EQ(names(), std::vector<std::string>{"bode.svg"});
  }
}

// Both ways of the stream: the console answers 23 for a text that it does not take, a file stream
// raises standard code 0 for a long one; write_all answers false for either, and the next write
// is as any other.
TEST_F(FileOutput, WriteAllTakesEitherWayOfAFailedWrite) {
  OwnedCell name = OwnedCell::adopt(new_cell((folder_ / "stream.txt").string()));
  Stream s = 0;
  ASSERT_EQ(create_output(name, &s), 0u);
  g_allowed = 0;
  g_error = ENOSPC;
  platform::set_system_write(limited_write);
  bool to_file = true;
  bool to_console = true;
  const varno_test::Outcome out = varno_test::run_captured([&] {
    to_file = design_cli::write_all(long_text(), s);
    to_console = design_cli::write_all("ok\n", k_console);
  });
  platform::set_system_write(nullptr);
  EXPECT_FALSE(out.ended) << "a report, ending with " << out.code << ":\n" << out.output;
  EXPECT_FALSE(to_file);
  EXPECT_FALSE(to_console);
  if (close_stream(&s) != 0) close_stream(&s);
  ASSERT_EQ(create_output(name, &s), 0u);
  EXPECT_TRUE(design_cli::write_all("next\n", s));
  EXPECT_EQ(close_stream(&s), 0u);
}

}  // namespace
