// The streams on Windows files: the open codes that GetLastError's errors give, names with '/'
// turned into '\', UTF-8 names, a round trip through a file with positioning, and the sizes of
// files, folders and device names.
#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/streams/streams.h"

using namespace varno;

namespace {

OwnedCell text(const std::string& s) {
  return OwnedCell::adopt(new_cell(s));
}

// A folder of this test process's own in the working folder, removed with what it holds.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = "files-" + std::to_string(_getpid());
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The runtime's name of a file in the folder: '/' as the separator.
  std::string name(const std::string& file) const { return dir_ + "/" + file; }
  void write_file(const std::string& file, const std::string& bytes) const {
    std::ofstream(dir_ + "\\" + file, std::ios::binary) << bytes;
  }

  std::string dir_;
};

using Open = std::uint32_t (*)(Cell, Stream*);

// Opens with `open`, closes the record (a failed open hands one out too), answers the open's code.
std::uint32_t open_code(Open open, const std::string& name) {
  Stream s = 0;
  std::uint32_t code = open(text(name), &s);
  EXPECT_EQ(close_stream(&s), 0u);
  return code;
}

TEST_F(WindowsFiles, OpenCodesFollowTheSystemErrors) {
  // ERROR_FILE_NOT_FOUND: 16 for reading.
  EXPECT_EQ(open_code(open_input, name("missing")), 16u);
  // ERROR_PATH_NOT_FOUND: 18 for every way.
  for (Open open : {open_input, create_output, open_update, open_append})
    EXPECT_EQ(open_code(open, name("no/such")), 18u);
  // ERROR_ACCESS_DENIED: a folder is no file.
  for (Open open : {open_input, create_output, open_update, open_append})
    EXPECT_EQ(open_code(open, dir_), 19u);
  // ERROR_SHARING_VIOLATION: the file is open elsewhere without sharing.
  write_file("held", "x");
  HANDLE held = CreateFileA((dir_ + "\\held").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (Open open : {open_input, create_output, open_update, open_append})
    EXPECT_EQ(open_code(open, name("held")), 20u);
  CloseHandle(held);
  EXPECT_EQ(open_code(open_input, name("held")), 0u);
}

TEST_F(WindowsFiles, SlashedNamesReachTheFileAndBack) {
  Stream out = 0;
  ASSERT_EQ(create_output(text(name("round.txt")), &out), 0u);
  EXPECT_EQ(write_cell(text("hello, world\r\nsecond"), out), 0u);
  EXPECT_EQ(close_stream(&out), 0u);
  std::ifstream made(dir_ + "\\round.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "hello, world\r\nsecond");

  Stream in = 0;
  ASSERT_EQ(open_input(text(name("round.txt")), &in), 0u);
  OwnedCell line;
  EXPECT_EQ(read_line(line, in), 0u);
  EXPECT_EQ(cell_string(line), "hello, world");
  EXPECT_EQ(read_line(line, in), 0u);
  EXPECT_EQ(cell_string(line), "second");
  EXPECT_EQ(stream_status(in), 12u);
  // Back to the fourth byte.
  EXPECT_EQ(seek_stream(in, 3), 0u);
  std::uint8_t byte = 0;
  EXPECT_EQ(read_character(&byte, in), 0u);
  EXPECT_EQ(byte, 'l');
  EXPECT_EQ(close_stream(&in), 0u);

  // Appending goes to the end; an update open reads from the start.
  Stream more = 0;
  ASSERT_EQ(open_append(text(name("round.txt")), &more), 0u);
  EXPECT_EQ(write_cell(text("!"), more), 0u);
  EXPECT_EQ(flush_stream(more), 0u);
  EXPECT_EQ(close_stream(&more), 0u);
  EXPECT_EQ(file_size(text(name("round.txt"))), 21);
}

// A name is UTF-8 (the arguments' bytes): the file has its characters, not the ANSI code page's
// reading of its bytes.
TEST_F(WindowsFiles, Utf8NamesNameTheFilesOfTheirCharacters) {
  const std::string utf8 = "Gr\u00F6\u00DFe-\u03A9.txt";
  Stream out = 0;
  ASSERT_EQ(create_output(text(name(utf8)), &out), 0u);
  EXPECT_EQ(write_cell(text("x"), out), 0u);
  EXPECT_EQ(close_stream(&out), 0u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir_) /
                                      std::filesystem::path(L"Gr\u00F6\u00DFe-\u03A9.txt")));
  EXPECT_EQ(file_size(text(name(utf8))), 1);
  Stream in = 0;
  EXPECT_EQ(open_input(text(name(utf8)), &in), 0u);
  EXPECT_EQ(close_stream(&in), 0u);
}

TEST_F(WindowsFiles, FileNameTextTurnsSlashesIntoBackslashes) {
  OwnedCell path = text("a/b/c.txt");
  char* converted = file_name_text(path);
  ASSERT_NE(converted, nullptr);
  EXPECT_STREQ(converted, "a\\b\\c.txt");
  free_file_name_text(path, converted);
}

TEST_F(WindowsFiles, Sizes) {
  write_file("five", "12345");
  EXPECT_EQ(file_size(text(name("five"))), 5);
  EXPECT_EQ(file_size(text("")), -1);
  EXPECT_EQ(file_size(text(name("missing"))), -1);
  // Devices: size 0 under a device name, alone or before a full stop.
  EXPECT_EQ(file_size(text("NUL")), -1);
  EXPECT_EQ(file_size(text("nul.txt")), -1);
  // A folder open to all (the C runtime gives every writable folder the mode 0x41FF).
  EXPECT_EQ(file_size(text(dir_)), -1);
}

}  // namespace
