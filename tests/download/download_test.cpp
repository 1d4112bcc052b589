// The Windows download (make package-windows): the target build's ZIP made with CPack, unpacked,
// checked for its files and their line ends, and its programs run from the unpacked folder. Runs
// against a Windows target's build only (make test-windows, make test-windows32).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using install_test::file_text;
using install_test::TemporaryFolder;

// The target's build folder: the one above its bin folder.
std::string target_build() {
  const char* bin = std::getenv("VARNO_TARGET_BIN_DIR");
  return bin != nullptr ? (fs::path(bin) / "..").lexically_normal().string() : "";
}

RunOptions on_this_machine() {
  RunOptions options;
  options.on_this_machine = true;
  return options;
}

// Whether every line of the text ends in CR LF (and the last one too).
bool every_line_ends_in_crlf(const std::string& text) {
  if (text.empty() || !text.ends_with("\r\n")) return false;
  for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    if (i == 0 || text[i - 1] != '\r') return false;
  return true;
}

TEST(WindowsDownload, HoldsTheProgramsAndTheirTextsAndTheProgramsRun) {
  if (!target_is_windows()) GTEST_SKIP() << "the download is the Windows targets'";
  TemporaryFolder work;
  const ProcessResult made = run_process(
      VARNO_CPACK_COMMAND,
      {"-G", "ZIP", "--config", target_build() + "/CPackConfig.cmake", "-B", work.path()},
      on_this_machine());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string zip;
  for (const auto& entry : fs::directory_iterator(work.path()))
    if (entry.path().extension() == ".zip") zip = entry.path().string();
  ASSERT_FALSE(zip.empty()) << made.out;
  const std::string name = fs::path(zip).stem().string();
  EXPECT_TRUE(name == std::string("zeltra-") + VARNO_VERSION + "-windows-x64" ||
              name == std::string("zeltra-") + VARNO_VERSION + "-windows-x86")
      << name;

  const std::string unpacked = work.path() + "/unpacked";
  fs::create_directory(unpacked);
  RunOptions in_unpacked = on_this_machine();
  const ProcessResult extracted = run_process(
      "/bin/sh",
      {"-c", "cd '" + unpacked + "' && '" VARNO_CMAKE_COMMAND "' -E tar xf '" + zip + "'"},
      in_unpacked);
  ASSERT_EQ(extracted.status, 0) << extracted.err;

  // One folder of the zip's name, and in it the programs and the texts.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(unpacked))
    top.push_back(entry.path().filename().string());
  ASSERT_EQ(top, std::vector<std::string>{name});
  const std::string folder = unpacked + "/" + name;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"LICENSE.txt", "README.txt", "varno.exe", "varno.txt",
                                             "zeltra-design.exe", "zeltra-design.txt", "zeltra.exe",
                                             "zeltra.txt"}));

  // The texts end every line in CR LF; the pages are rendered, without a terminal's overstriking.
  for (const char* text :
       {"LICENSE.txt", "README.txt", "varno.txt", "zeltra-design.txt", "zeltra.txt"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(every_line_ends_in_crlf(file_text(folder + "/" + text)));
  }
  const std::string page = file_text(folder + "/zeltra.txt");
  EXPECT_NE(page.find("zeltra - first-order RC filter calculator\r\n"), std::string::npos)
      << page.substr(0, 400);
  EXPECT_EQ(page.find('\b'), std::string::npos);
  EXPECT_EQ(page.find(".TH"), std::string::npos) << "the page is rendered, not its source";
  EXPECT_NE(file_text(folder + "/LICENSE.txt").find("MIT License\r\n"), std::string::npos);

  // The programs run from where they were unpacked.
  const ProcessResult zeltra = run_process(folder + "/zeltra.exe", {"-R", "1000", "-C", "1"});
  EXPECT_EQ(zeltra.out, "R = 1000.0     C = 1.0     F = 159.15494\r\n");
  EXPECT_EQ(zeltra.status, 0);
  for (const char* program : {"varno.exe", "zeltra-design.exe"}) {
    SCOPED_TRACE(program);
    const ProcessResult version = run_process(folder + "/" + program, {"--version"});
    EXPECT_NE(version.out.find(VARNO_VERSION), std::string::npos) << version.out;
    EXPECT_EQ(version.status, 0);
  }
}

}  // namespace
