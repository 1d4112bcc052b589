// The tools as installed: `make install` (cmake --install) into a staging folder, the Debian
// package unpacked with dpkg-deb, varno's bash completion, and cmake/ensure-deps.sh without root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using install_test::file_text;
using install_test::TemporaryFolder;
using install_test::tool;

const std::string k_result_line = "R = 1000.0     C = 1.0     F = 159.15494\r\n";

// Every regular file below a folder, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

// The installed programs work from where they were put.
void expect_programs_run(const std::string& bin) {
  const ProcessResult zeltra = run_process(bin + "/zeltra", {"-R", "#3E8", "-C", "1"});
  EXPECT_EQ(zeltra.out, k_result_line);
  EXPECT_EQ(zeltra.err, "");
  EXPECT_EQ(zeltra.status, 0);
  const ProcessResult varno =
      run_process(bin + "/varno", {"form-real", "159.15494309189535", "d#.d5"});
  EXPECT_EQ(varno.out, "159.15494\n");
  EXPECT_EQ(varno.status, 0);
  const ProcessResult version = run_process(bin + "/varno", {"--version"});
  EXPECT_EQ(version.out, std::string("varno ") + VARNO_VERSION + "\n");
}

// The installed manual pages are the sources' (a rename or a stale copy would show here).
void expect_pages(const std::string& man1) {
  for (const char* page : {"zeltra.1", "varno.1"})
    EXPECT_EQ(file_text(man1 + "/" + page),
              file_text(std::string(VARNO_SOURCE_DIR) + "/man/" + page))
        << page;
}

TEST(Install, StagesTheToolsTheirPagesAndTheCompletionUnderThePrefix) {
  TemporaryFolder stage;
  const ProcessResult r =
      run_process("/usr/bin/env", {"DESTDIR=" + stage.path(), VARNO_CMAKE_COMMAND, "--install",
                                   VARNO_BUILD_DIR, "--prefix", "/opt/rc"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Nothing else: no test-only program, no library, no header.
  EXPECT_EQ(
      files_below(stage.path()),
      (std::vector<std::string>{
          "opt/rc/bin/varno", "opt/rc/bin/zeltra", "opt/rc/share/bash-completion/completions/varno",
          "opt/rc/share/man/man1/varno.1", "opt/rc/share/man/man1/zeltra.1"}));
  expect_programs_run(stage.path() + "/opt/rc/bin");
  expect_pages(stage.path() + "/opt/rc/share/man/man1");
}

// `make install` installs under /usr/local unless PREFIX says otherwise, below DESTDIR.
TEST(Install, TheMakefileInstallsUnderUsrLocalByDefault) {
  const struct {
    std::vector<std::string> settings;
    std::string command;
  } cases[] = {
      {{"DESTDIR=/tmp/stage"},
       "DESTDIR=\"/tmp/stage\" cmake --install B --prefix \"/usr/local\"\n"},
      {{"DESTDIR=/tmp/stage", "PREFIX=/usr"},
       "DESTDIR=\"/tmp/stage\" cmake --install B --prefix \"/usr\"\n"},
      {{}, "DESTDIR=\"\" cmake --install B --prefix \"/usr/local\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {
        "-n", "--no-print-directory", "-C", VARNO_SOURCE_DIR, "install", "BUILD=B"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const ProcessResult r = run_process(tool("make"), args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The last command is the installation (the ones before it build).
    const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
    EXPECT_EQ(r.out.substr(last == std::string::npos ? 0 : last + 1), c.command) << r.out;
  }
}

TEST(Install, OnlyTheShippedProgramsAreInBin) {
  EXPECT_EQ(files_below(VARNO_BIN_DIR), (std::vector<std::string>{"varno", "zeltra"}));
}

TEST(Package, IsADebianPackageOfTheToolsWithoutDependencies) {
  TemporaryFolder work;
  const ProcessResult made =
      run_process(VARNO_CPACK_COMMAND,
                  {"-G", "DEB", "--config", std::string(VARNO_BUILD_DIR) + "/CPackConfig.cmake",
                   "-B", work.path()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(work.path()))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << made.out;

  const std::string dpkg_deb = tool("dpkg-deb");
  const ProcessResult fields =
      run_process(dpkg_deb, {"-f", deb, "Package", "Version", "Depends", "Description"});
  EXPECT_EQ(fields.status, 0);
  EXPECT_NE(fields.out.find("Package: zeltra\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find(std::string("Version: ") + VARNO_VERSION + "\n"), std::string::npos)
      << fields.out;
  EXPECT_EQ(fields.out.find("Depends:"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Description: "), std::string::npos) << fields.out;

  const std::string root = work.path() + "/root";
  const ProcessResult unpacked = run_process(dpkg_deb, {"-x", deb, root});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_EQ(files_below(root),
            (std::vector<std::string>{
                "usr/bin/varno", "usr/bin/zeltra", "usr/share/bash-completion/completions/varno",
                "usr/share/man/man1/varno.1", "usr/share/man/man1/zeltra.1"}));
  expect_programs_run(root + "/usr/bin");
  expect_pages(root + "/usr/share/man/man1");
}

// What bash offers after `varno ` and the words before the cursor.
std::string completions(const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& w : words) array += " '" + w + "'";
  const std::string script = std::string("source '") + VARNO_SOURCE_DIR +
                             "/tools/varno/varno.bash'; COMP_WORDS=(" + array +
                             "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                             "; _varno; echo \"${COMPREPLY[*]}\"";
  const ProcessResult r = run_process(tool("bash"), {"--norc", "-c", script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(Completion, OffersSubcommandsOptionsAndWidths) {
  const struct {
    std::vector<std::string> words;
    std::string offered;
  } cases[] = {
      {{"varno", ""},
       "form-integer form-real form-string read-integer read-real unquote help --help --version\n"},
      {{"varno", "read-"}, "read-integer read-real\n"},
      {{"varno", "form-integer", "--"}, "--bits --\n"},
      {{"varno", "form-integer", "--bits", ""}, "8 16 32 64\n"},
      {{"varno", "read-integer", "--bits", ""}, "8 32 64\n"},
      {{"varno", "read-integer", "--bits", "8", "--r"}, "--runtime\n"},
      {{"varno", "help", "f"}, "forms\n"},
      // Operands are the user's own: nothing is offered once one was given.
      {{"varno", "form-real", "1.5", "--"}, "\n"},
      {{"varno", "read-integer", "--", ""}, "\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(completions(c.words), c.offered);
  }
}

// A folder of stand-ins for the commands the script may call: `id` answers the given user id,
// `apt-get` records its arguments, `sudo` exists only when asked, `grep` is the system's. Nothing
// else is on the PATH, so cmake, g++, mandoc, groff and dpkg-deb all count as missing.
struct FakeSystem {
  TemporaryFolder folder;
  std::string log() const { return file_text(folder.path() + "/apt-get.log"); }
  FakeSystem(int user, bool with_sudo) {
    write("id", "#!/bin/sh\necho " + std::to_string(user) + "\n");
    write("apt-get", "#!/bin/sh\necho \"$*\" >> '" + folder.path() + "/apt-get.log'\n");
    if (with_sudo) write("sudo", "#!/bin/sh\nexit 1\n");
    // grep is on every system; the script's package queries pipe into it.
    std::filesystem::create_symlink(tool("grep"), folder.path() + "/grep");
  }
  void write(const std::string& name, const std::string& text) {
    const std::string path = folder.path() + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
  }
  ProcessResult run() const {
    return run_process("/usr/bin/env", {"-i", "PATH=" + folder.path(), tool("sh"),
                                        std::string(VARNO_SOURCE_DIR) + "/cmake/ensure-deps.sh"});
  }
};

TEST(EnsureDeps, WithoutRootPrintsTheInstallLineAndStops) {
  for (const bool with_sudo : {true, false}) {
    SCOPED_TRACE(with_sudo ? "with sudo" : "without sudo");
    const FakeSystem system(1000, with_sudo);
    const ProcessResult r = system.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string head = "missing packages; install them with:\n  ";
    ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    const std::string line = r.err.substr(head.size());
    const std::string command =
        with_sudo ? "sudo apt-get install cmake g++ " : "apt-get install cmake g++ ";
    EXPECT_EQ(line.rfind(command, 0), 0u) << line;
    const std::string tail = " mandoc groff-base dpkg\n";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    EXPECT_EQ(system.log(), "") << "apt-get ran without root";
  }
}

TEST(EnsureDeps, AsRootInstallsWhatIsMissing) {
  const FakeSystem system(0, false);
  const ProcessResult r = system.run();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = system.log();
  ASSERT_EQ(log.rfind("update -qq\ninstall -y -qq cmake g++ ", 0), 0u) << log;
  EXPECT_NE(log.find(" mandoc groff-base dpkg\n"), std::string::npos) << log;
}

}  // namespace
