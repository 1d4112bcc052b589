// The tools as installed: `make install` (cmake --install) into a staging folder, the Debian
// package unpacked with dpkg-deb, varno's bash completion, and cmake/ensure-deps.sh without root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using install_test::file_text;
using install_test::files_below;
using install_test::TemporaryFolder;
using install_test::tool;

const std::string k_result_line = "R = 1000.0     C = 1.0     F = 159.15494\r\n";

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
  RunOptions ascii;
  ascii.env = {"LC_ALL=C"};
  const ProcessResult design =
      run_process(bin + "/zeltra-design", {"-R", "1k", "-C", "1u", "--json"}, ascii);
  EXPECT_NE(design.out.find("\"fc_Hz\": 159.15494309189535,"), std::string::npos) << design.out;
  EXPECT_EQ(design.status, 0);
}

// The text of a gzip file, or "" when it is none.
std::string gunzipped(const std::string& path) {
  const ProcessResult r = run_process(tool("gzip"), {"-dc", path});
  EXPECT_EQ(r.status, 0) << path << ": " << r.err;
  return r.out;
}

// The installed manual pages are the sources', compressed (a rename or a stale copy would show
// here), and so are the copyright file and the changelog below the folder of the documents.
void expect_pages_and_documents(const std::string& share) {
  for (const char* page : {"zeltra.1", "varno.1", "zeltra-design.1"})
    EXPECT_EQ(gunzipped(share + "/man/man1/" + page + ".gz"),
              file_text(std::string(VARNO_SOURCE_DIR) + "/man/" + page))
        << page;
  EXPECT_EQ(file_text(share + "/doc/zeltra/copyright"),
            file_text(std::string(VARNO_SOURCE_DIR) + "/packaging/copyright"));
  EXPECT_EQ(gunzipped(share + "/doc/zeltra/changelog.gz"),
            file_text(std::string(VARNO_SOURCE_DIR) + "/packaging/changelog"));
}

// What the component `programs` (`make install`, the package zeltra) puts below the prefix,
// besides the package's own files.
std::vector<std::string> programs_below(const std::string& prefix) {
  std::vector<std::string> files;
  for (const char* file :
       {"bin/varno", "bin/zeltra", "bin/zeltra-design", "share/bash-completion/completions/varno",
        "share/bash-completion/completions/zeltra",
        "share/bash-completion/completions/zeltra-design", "share/doc/zeltra/changelog.gz",
        "share/doc/zeltra/copyright", "share/man/man1/varno.1.gz",
        "share/man/man1/zeltra-design.1.gz", "share/man/man1/zeltra.1.gz"})
    files.push_back(prefix + file);
  return files;
}

// What the component `library` (`make install`, the package libvarno-dev) puts below the prefix:
// the installed headers (which tests/install/library_test.cpp checks), a static library per
// module, the CMake package, the pkg-config file and the package's documents.
std::vector<std::string> library_below(const std::string& prefix, const std::string& root) {
  std::vector<std::string> files;
  for (const std::string& header : files_below(root + "/" + prefix + "include"))
    files.push_back(prefix + "include/" + header);
  EXPECT_FALSE(files.empty()) << "no header below " << prefix << "include";
  const std::string lib = prefix + VARNO_INSTALL_LIBDIR + "/";
  for (const char* module :
       {"arguments", "core", "forms", "numbers", "platform", "process", "streams"})
    files.push_back(lib + "libvarno_" + module + ".a");
  for (const char* file : {"varnoConfig.cmake", "varnoConfigVersion.cmake", "varnoTargets.cmake",
                           VARNO_TARGETS_CONFIGURATION_FILE})
    files.push_back(lib + "cmake/varno/" + file);
  files.push_back(lib + "pkgconfig/varno.pc");
  files.push_back(prefix + "share/doc/libvarno-dev/changelog.gz");
  files.push_back(prefix + "share/doc/libvarno-dev/copyright");
  files.push_back(prefix + "share/doc/libvarno-dev/library.md.gz");
  for (const char* example :
       {"CMakeLists.txt", "Makefile", "column.cpp", "column_fmt.cpp", "ohm.cpp"})
    files.push_back(prefix + "share/doc/libvarno-dev/examples/" + example);
  return files;
}

// Both, sorted.
std::vector<std::string> installed_below(const std::string& prefix, const std::string& root) {
  std::vector<std::string> files = programs_below(prefix);
  const std::vector<std::string> library = library_below(prefix, root);
  files.insert(files.end(), library.begin(), library.end());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Install, StagesTheToolsTheirPagesAndTheCompletionUnderThePrefix) {
  TemporaryFolder stage;
  const ProcessResult r =
      run_process("/usr/bin/env", {"DESTDIR=" + stage.path(), VARNO_CMAKE_COMMAND, "--install",
                                   VARNO_BUILD_DIR, "--prefix", "/opt/rc"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Nothing else: no test-only program, no test seam, no package file.
  EXPECT_EQ(files_below(stage.path()), installed_below("opt/rc/", stage.path()));
  expect_programs_run(stage.path() + "/opt/rc/bin");
  expect_pages_and_documents(stage.path() + "/opt/rc/share");
}

// `make install` installs under /usr/local unless PREFIX says otherwise, below DESTDIR, and
// lists what it installed in the build folder unless INSTALL_MANIFEST says otherwise.
TEST(Install, TheMakefileInstallsUnderUsrLocalByDefault) {
  const std::string manifest =
      "VARNO_INSTALL_MANIFEST=\"" + std::string(VARNO_SOURCE_DIR) + "/B/installed-files.txt\" ";
  const struct {
    std::vector<std::string> settings;
    std::string command;
  } cases[] = {
      {{"DESTDIR=/tmp/stage"},
       manifest + "DESTDIR=\"/tmp/stage\" cmake --install B --prefix \"/usr/local\"\n"},
      {{"DESTDIR=/tmp/stage", "PREFIX=/usr"},
       manifest + "DESTDIR=\"/tmp/stage\" cmake --install B --prefix \"/usr\"\n"},
      {{}, manifest + "DESTDIR=\"\" cmake --install B --prefix \"/usr/local\"\n"},
      {{"INSTALL_MANIFEST=/tmp/list"},
       "VARNO_INSTALL_MANIFEST=\"/tmp/list\" DESTDIR=\"\" cmake --install B --prefix "
       "\"/usr/local\"\n"},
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

// make with the Makefile of the sources, the build of the tests and these settings, without
// building (the build is the one under test, up to date).
ProcessResult make(const std::vector<std::string>& settings) {
  std::vector<std::string> args = {"--no-print-directory",
                                   "-C",
                                   VARNO_SOURCE_DIR,
                                   "-o",
                                   "build",
                                   std::string("BUILD=") + VARNO_BUILD_DIR};
  args.insert(args.end(), settings.begin(), settings.end());
  return run_process(tool("make"), args);
}

// `make uninstall` removes what `make install` put below the stage, and nothing else: not a file
// that was there before, not the folders that other packages share. A second one has nothing left
// to remove.
TEST(Install, UninstallRemovesExactlyWhatInstallPutThere) {
  TemporaryFolder stage;
  const std::string prefix = stage.path() + "/opt/rc/";
  fs::create_directories(prefix + "bin");
  std::ofstream(prefix + "bin/other") << "not zeltra's\n";
  const std::string manifest = "INSTALL_MANIFEST=" + stage.path() + "/installed-files.txt";
  const ProcessResult installed =
      make({"install", "DESTDIR=" + stage.path(), "PREFIX=/opt/rc", manifest});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  std::vector<std::string> listed = installed_below("opt/rc/", stage.path());
  listed.push_back("installed-files.txt");
  listed.push_back("opt/rc/bin/other");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(files_below(stage.path()), listed);

  const ProcessResult removed = make({"uninstall", manifest});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_EQ(files_below(stage.path()), std::vector<std::string>{"opt/rc/bin/other"}) << removed.out;
  // The project's own folders go, the shared ones stay.
  for (const std::string& own :
       std::vector<std::string>{"share/doc/zeltra", "share/doc/libvarno-dev", "include/varno",
                                std::string(VARNO_INSTALL_LIBDIR) + "/cmake/varno"})
    EXPECT_FALSE(fs::exists(prefix + own)) << own << "\n" << removed.out;
  for (const std::string& shared :
       std::vector<std::string>{"bin", "share/man/man1", "share/bash-completion/completions",
                                "include", std::string(VARNO_INSTALL_LIBDIR) + "/pkgconfig"})
    EXPECT_TRUE(fs::is_directory(prefix + shared)) << shared;
  EXPECT_NE(removed.out.find("-- Removing: " + prefix + "bin/zeltra\n"), std::string::npos)
      << removed.out;

  const ProcessResult again = make({"uninstall", manifest});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("Nothing to uninstall"), std::string::npos) << again.out;
}

TEST(Install, OnlyTheShippedProgramsAreInBin) {
  EXPECT_EQ(files_below(VARNO_BIN_DIR),
            (std::vector<std::string>{"varno", "zeltra", "zeltra-design"}));
}

// The changelog of a package (packaging/changelog, packaging/libvarno-dev.changelog): its latest
// entry is this version's, of that package.
void expect_changelog_of_this_version(const std::string& package, const std::string& source) {
  const std::string changelog = file_text(std::string(VARNO_SOURCE_DIR) + "/" + source);
  EXPECT_EQ(changelog.rfind(package + " (" + VARNO_VERSION + ") ", 0), 0u) << changelog;
}

// `make package` makes two packages: zeltra (the programs, without dependencies) and libvarno-dev
// (the library), each with the files of its component and nothing else.
TEST(Package, MakesThePackagesZeltraAndLibvarnoDev) {
  TemporaryFolder work;
  const std::map<std::string, std::string> debs = install_test::made_packages(work);
  ASSERT_EQ(debs.size(), 2u);
  ASSERT_TRUE(debs.count("zeltra"));
  ASSERT_TRUE(debs.count("libvarno-dev"));

  const std::string dpkg_deb = tool("dpkg-deb");
  const struct {
    std::string package;
    std::string section;
    std::string recommends;  // "" when none
  } packages[] = {{"zeltra", "science", "bash-completion"}, {"libvarno-dev", "libdevel", ""}};
  for (const auto& p : packages) {
    SCOPED_TRACE(p.package);
    const std::string& deb = debs.at(p.package);
    const ProcessResult fields = run_process(
        dpkg_deb, {"-f", deb, "Package", "Version", "Section", "Depends", "Recommends"});
    EXPECT_EQ(fields.status, 0);
    std::string want =
        "Package: " + p.package + "\nVersion: " + VARNO_VERSION + "\nSection: " + p.section + "\n";
    if (!p.recommends.empty()) want += "Recommends: " + p.recommends + "\n";
    EXPECT_EQ(fields.out, want);
    // The description: its own summary line, then the long text (each line within 80 columns).
    const ProcessResult description = run_process(dpkg_deb, {"-f", deb, "Description"});
    std::istringstream lines(description.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), 80u) << line;
      ++count;
    }
    EXPECT_GE(count, 3) << description.out;
  }
  EXPECT_NE(run_process(dpkg_deb, {"-f", debs.at("zeltra"), "Description"}).out.find("RC filter"),
            std::string::npos);
  EXPECT_NE(run_process(dpkg_deb, {"-f", debs.at("libvarno-dev"), "Description"})
                .out.find("static libraries and headers"),
            std::string::npos);

  const std::string zeltra = work.path() + "/zeltra";
  ASSERT_EQ(run_process(dpkg_deb, {"-x", debs.at("zeltra"), zeltra}).status, 0);
  std::vector<std::string> programs = programs_below("usr/");
  programs.push_back("usr/share/lintian/overrides/zeltra");
  std::sort(programs.begin(), programs.end());
  EXPECT_EQ(files_below(zeltra), programs);
  expect_programs_run(zeltra + "/usr/bin");
  expect_pages_and_documents(zeltra + "/usr/share");
  EXPECT_EQ(file_text(zeltra + "/usr/share/lintian/overrides/zeltra"),
            file_text(std::string(VARNO_SOURCE_DIR) + "/packaging/zeltra.lintian-overrides"));
  expect_changelog_of_this_version("zeltra", "packaging/changelog");

  // The library's package: the same files as `make install` puts there (the example builds
  // against it, tests/install/library_test.cpp); its own copyright file and changelog.
  const std::string library = work.path() + "/libvarno-dev";
  ASSERT_EQ(run_process(dpkg_deb, {"-x", debs.at("libvarno-dev"), library}).status, 0);
  std::vector<std::string> library_files = library_below("usr/", library);
  std::sort(library_files.begin(), library_files.end());
  EXPECT_EQ(files_below(library), library_files);
  EXPECT_EQ(file_text(library + "/usr/share/doc/libvarno-dev/copyright"),
            file_text(std::string(VARNO_SOURCE_DIR) + "/packaging/copyright"));
  EXPECT_EQ(gunzipped(library + "/usr/share/doc/libvarno-dev/changelog.gz"),
            file_text(std::string(VARNO_SOURCE_DIR) + "/packaging/libvarno-dev.changelog"));
  expect_changelog_of_this_version("libvarno-dev", "packaging/libvarno-dev.changelog");
}

// lintian, Debian's package checker, finds nothing to warn about in either package: its only
// complaints are overridden by the package's own overrides (each one commented there), and every
// override is used. No program or static library carries an unneeded section (the compiler's
// .comment). Its other informational tags stay (the report texts are the runtime's own,
// misspellings included).
TEST(Package, LintianAcceptsBoth) {
#ifndef VARNO_STATIC_PROGRAMS_BUILD
  GTEST_SKIP() << "the programs of this build are linked dynamically (sanitizers, valgrind): "
                  "no build to package, and lintian would hold it to other rules";
#endif
  const std::string lintian = install_test::installed_tool("lintian");
  if (lintian.empty())
    GTEST_SKIP() << "lintian is not installed (cmake/ensure-deps.sh installs it): "
                    "the packages are not checked";
  TemporaryFolder work;
  const std::map<std::string, std::string> debs = install_test::made_packages(work);
  ASSERT_EQ(debs.size(), 2u);
  std::vector<std::string> args = {"--fail-on", "error,warning", "--display-info", "--no-cfg"};
  for (const auto& [package, deb] : debs) args.push_back(deb);
  const ProcessResult r = run_process(lintian, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    EXPECT_EQ(line.find("unused-override"), std::string::npos) << line;
    EXPECT_EQ(line.find("mismatched-override"), std::string::npos) << line;
    EXPECT_EQ(line.find("unneeded-section"), std::string::npos) << line;
  }
}

// What bash offers after the words before the cursor, from a program's completion script.
std::string completions(const std::vector<std::string>& words, const std::string& script_path,
                        const std::string& function) {
  std::string array;
  for (const std::string& w : words) array += " '" + w + "'";
  const std::string script = std::string("source '") + VARNO_SOURCE_DIR + "/" + script_path +
                             "'; COMP_WORDS=(" + array +
                             "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; " + function +
                             "; echo \"${COMPREPLY[*]}\"";
  const ProcessResult r = run_process(tool("bash"), {"--norc", "-c", script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string completions(const std::vector<std::string>& words) {
  return completions(words, "tools/varno/varno.bash", "_varno");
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

TEST(Completion, OffersZeltrasKeywordsUntilEachIsGiven) {
  const struct {
    std::vector<std::string> words;
    std::string offered;
  } cases[] = {
      {{"zeltra", ""}, "-R -C -F\n"},
      {{"zeltra", "-"}, "-R -C -F\n"},
      {{"zeltra", "-R", "1k", "-"}, "-C -F\n"},
      {{"zeltra", "-c", "1", "-R", "1000", ""}, "-F\n"},
      {{"zeltra", "-R", "1", "-C", "1", "-F", "1", ""}, "\n"},
      // A value is the user's own: after a keyword, and a word that is no keyword.
      {{"zeltra", "-R", ""}, "\n"},
      {{"zeltra", "10"}, "\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(completions(c.words, "program/zeltra.bash", "_zeltra"), c.offered);
  }
}

TEST(Completion, OffersZeltraDesignsOptionsAndSeries) {
  const struct {
    std::vector<std::string> words;
    std::string offered;
  } cases[] = {
      {{"zeltra-design", "--se"}, "--series --settle\n"},
      {{"zeltra-design", "--c"}, "--capacitance --cap-series --c-range --csv\n"},
      {{"zeltra-design", "--series", "E1"}, "E12 E192\n"},
      {{"zeltra-design", "--cap-series", "=", ""}, "E6 E12 E24 E48 E96 E192\n"},
      {{"zeltra-design", "--digits", "1"}, "1 10 11 12 13 14 15 16 17\n"},
      // Values are the user's own.
      {{"zeltra-design", "-R", ""}, "\n"},
      {{"zeltra-design", "--at", "1"}, "\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(completions(c.words, "designer/zeltra-design.bash", "_zeltra_design"), c.offered);
  }
}

// A folder of stand-ins for the commands the script may call: `id` answers the given user id,
// `apt-get` records its arguments, `sudo` exists only when asked, `grep` is the system's. Nothing
// else is on the PATH, so cmake, g++, mandoc, groff, dpkg-deb and lintian all count as missing.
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
    const std::string tail = " mandoc groff-base dpkg lintian pkgconf\n";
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
  EXPECT_NE(log.find(" mandoc groff-base dpkg lintian pkgconf\n"), std::string::npos) << log;
}

}  // namespace
