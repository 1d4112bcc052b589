// The runtime as installed for other programs: its headers below include/varno, each of which
// compiles alone, and the example of examples/, built against a staged install through the CMake
// package and through pkg-config, and run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using install_test::file_text;
using install_test::TemporaryFolder;
using install_test::tool;

// `make install DESTDIR=<folder>` of the build, under the default prefix /usr/local.
class StagedInstall {
 public:
  StagedInstall() {
    const ProcessResult r =
        run_process("/usr/bin/env", {"DESTDIR=" + stage_.path(), VARNO_CMAKE_COMMAND, "--install",
                                     VARNO_BUILD_DIR, "--prefix", "/usr/local"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  std::string root() const { return stage_.path(); }
  std::string prefix() const { return stage_.path() + "/usr/local"; }
  std::string include() const { return prefix() + "/include"; }

 private:
  TemporaryFolder stage_;
};

// The contract headers of the runtime's modules in the tree: runtime/<module>/*.h but the test
// seams (the internal/ folders are below them).
std::vector<std::string> runtime_contract_headers() {
  std::vector<std::string> headers;
  for (const auto& module : fs::directory_iterator(std::string(VARNO_SOURCE_DIR) + "/runtime")) {
    if (!module.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(module.path())) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".h" && !name.ends_with("_testing.h"))
        headers.push_back("varno/runtime/" + module.path().filename().string() + "/" + name);
    }
  }
  std::sort(headers.begin(), headers.end());
  return headers;
}

// The headers that an installed header includes with <varno/...> ("#include <varno/x.h>", blanks
// allowed around "include").
std::set<std::string> varno_includes(const std::string& text) {
  std::set<std::string> included;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string hash, header;
    words >> hash;
    if (hash == "#") words >> hash, hash = "#" + hash;
    if (hash.rfind("#include", 0) != 0) continue;
    header = hash.substr(8);
    if (header.empty()) words >> header;
    if (header.rfind("<varno/", 0) == 0 && header.back() == '>')
      included.insert(header.substr(1, header.size() - 2));
  }
  return included;
}

// The installed headers are the runtime's contract headers, and of the platform's only those
// that they include; none is internal or a test seam, and none includes a header of the tree
// as the tree spells it. Each compiles alone in a translation unit of its own, with nothing but
// the install's include folder and C++20, warnings as errors.
TEST(Library, InstallsTheContractHeadersEachCompilingAlone) {
  const StagedInstall install;
  const std::vector<std::string> installed = install_test::files_below(install.include());
  std::vector<std::string> runtime;
  std::set<std::string> platform;
  std::set<std::string> included;
  for (const std::string& header : installed) {
    SCOPED_TRACE(header);
    EXPECT_EQ(header.find("/internal/"), std::string::npos);
    EXPECT_FALSE(header.ends_with("_testing.h"));
    const std::string text = file_text(install.include() + "/" + header);
    EXPECT_EQ(text.find("#include \""), std::string::npos) << "a quoted include is left";
    const std::set<std::string> own = varno_includes(text);
    included.insert(own.begin(), own.end());
    if (header.starts_with("varno/runtime/"))
      runtime.push_back(header);
    else if (header.starts_with("varno/platform/"))
      platform.insert(header);
    else
      ADD_FAILURE() << "neither the runtime's nor the platform's";
  }
  EXPECT_EQ(runtime, runtime_contract_headers());
  EXPECT_TRUE(included.count("varno/runtime/cells/cell.h")) << "the includes were not read";
  for (const std::string& header : platform)
    EXPECT_TRUE(included.count(header))
        << header << " is installed but no installed header uses it";
  for (const std::string& header : included)
    EXPECT_TRUE(std::binary_search(installed.begin(), installed.end(), header))
        << header << " is included but not installed";

  TemporaryFolder work;
  std::vector<std::string> args = {"-std=c++20", "-Wall",         "-Wextra", "-Wpedantic",
                                   "-Werror",    "-fsyntax-only", "-I",      install.include()};
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const std::string unit = work.path() + "/unit" + std::to_string(i) + ".cpp";
    std::ofstream(unit) << "#include <" << installed[i] << ">\n";
    args.push_back(unit);
  }
  const ProcessResult compiled = run_process(VARNO_CXX_COMPILER, args);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_GE(installed.size(), 15u);
}

// Below C++20 every installed header stops at once with its own error, which says what it needs,
// in place of a compiler's complaint about a C++20 word ("'constinit' does not name a type").
TEST(Library, EachHeaderRefusesALanguageBelowCxx20) {
  const StagedInstall install;
  const std::vector<std::string> installed = install_test::files_below(install.include());
  ASSERT_FALSE(installed.empty());
  TemporaryFolder work;
  for (const std::string& header : installed) {
    SCOPED_TRACE(header);
    const std::string unit = work.path() + "/unit.cpp";
    std::ofstream(unit) << "#include <" << header << ">\n";
    const ProcessResult r = run_process(
        VARNO_CXX_COMPILER, {"-std=c++17", "-fsyntax-only", "-I", install.include(), unit});
    EXPECT_NE(r.status, 0);
    const std::size_t first_error = r.err.find("error");
    ASSERT_NE(first_error, std::string::npos) << r.err;
    const std::size_t line_end = r.err.find('\n', first_error);
    EXPECT_NE(r.err.substr(first_error, line_end - first_error).find("needs C++20"),
              std::string::npos)
        << r.err;
  }
}

// The line of examples/ohm.cpp that holds `text` (1-based; 0 when none does).
int example_line(const std::string& text) {
  std::istringstream lines(file_text(std::string(VARNO_SOURCE_DIR) + "/examples/ohm.cpp"));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

// The example's runs: a result through the form, the handled zero resistance (its own message,
// status 1), and what no handler takes: its own negative-resistance message and a value that is
// no number, each with the runtime's report (CR LF) and 252.
void expect_example_runs(const std::string& ohm) {
  const std::string negative_line = std::to_string(example_line("raise_exception(k_negative"));
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"-V", "5", "-R", "1000"}, "I = 5.000 mA\n", 0},
      {{"--help"},
       "OHM: The current through R at V.\n"
       "  -V VALUE  Voltage    in volts (default: 0)\n"
       "  -R VALUE  Resistance in ohms (default: 0)\n",
       0},
      {{"12", "470"}, "I = 25.532 mA\n", 0},
      {{"-r", "2e3", "-v", "-5"}, "I = -2.500 mA\n", 0},
      {{"-V", "5", "-R", "0"}, "ERROR:  The resistance is zero.\n", 1},
      {{"-V", "5", "-R", "-10"},
       "\r\n-10) ERROR:  A negative resistance.\r\n(Ohm.Root @ " + negative_line +
           ")  Terminating after a fatal exception occured.\r\n",
       252},
      {{"-V", "abc", "-R", "1"},
       "\r\nERROR:  Missing lead digit in a real constant.\r\n(Varno$Decimal.Mantissa @ 21)  "
       "Terminating after a fatal exception occured.\r\n",
       252},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE("ohm" + shown);
    const ProcessResult r = run_process(ohm, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// The example links the build's libraries: those of a sanitizer build are instrumented, and a
// program built against them would need the sanitizer's runtime too.
#if defined(VARNO_SANITIZE) || defined(VARNO_TSAN)
#define SKIP_IN_A_SANITIZER_BUILD() \
  GTEST_SKIP() << "the libraries of this build are instrumented (sanitizers): no build to install"
#else
#define SKIP_IN_A_SANITIZER_BUILD() (void)0
#endif

// A copy of the example's files (not of what a build left beside them) in a folder of its own.
std::string copy_of_example(const TemporaryFolder& work) {
  const std::string copy = work.path() + "/examples";
  fs::create_directories(copy);
  for (const auto& entry : fs::directory_iterator(std::string(VARNO_SOURCE_DIR) + "/examples"))
    if (entry.is_regular_file() && entry.path().filename() != "ohm")
      fs::copy_file(entry.path(), copy / entry.path().filename());
  return copy;
}

// The lines of a source file that hold code: neither blank nor only a comment.
int code_lines(const std::string& path) {
  std::istringstream lines(file_text(path));
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, 2, "//") != 0) ++count;
  }
  return count;
}

// examples/column.cpp on the runtime and examples/column_fmt.cpp on {fmt} and fast_float: the same
// bytes and statuses on a table of inputs, and the runtime's version in at most 1.5 times the
// lines of code of the other.
void expect_column_twins(const std::string& build, const TemporaryFolder& work) {
  const std::string examples = std::string(VARNO_SOURCE_DIR) + "/examples/";
  const int ours = code_lines(examples + "column.cpp");
  const int theirs = code_lines(examples + "column_fmt.cpp");
  EXPECT_LE(2 * ours, 3 * theirs) << ours << " lines against " << theirs;
  ASSERT_TRUE(fs::exists(build + "/column_fmt")) << "{fmt} or fast_float is not installed";
  struct Input {
    const char* name;
    const char* text;
  };
  const Input inputs[] = {
      {"plain", "4.7\n-12.25\n1e3\n0.1\n3.14159265358979\n"},
      {"empty", ""},
      {"exact", "0.30000000000000004\n2.5e-3\n-7\n123456.78901\n"},
      {"refused", "1\n2\n4.7k\n5\n"},
      {"blank line", "1\n\n2\n"},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = work.path() + "/column.txt";
    std::ofstream(path, std::ios::binary) << input.text;
    const ProcessResult mine = run_process(build + "/column", {path});
    const ProcessResult twin = run_process(build + "/column_fmt", {path});
    EXPECT_EQ(mine.out, twin.out);
    EXPECT_EQ(mine.err, twin.err);
    EXPECT_EQ(mine.status, twin.status);
  }
  const ProcessResult missing = run_process(build + "/column", {work.path() + "/none.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "column: cannot open " + work.path() + "/none.txt\n");
}

TEST(Library, TheExampleBuildsWithTheCMakePackage) {
  SKIP_IN_A_SANITIZER_BUILD();
  const StagedInstall install;
  TemporaryFolder work;
  const std::string source = copy_of_example(work);
  const std::string build = work.path() + "/build";
  const ProcessResult configured = run_process(
      VARNO_CMAKE_COMMAND, {"-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + install.prefix(),
                            std::string("-DCMAKE_CXX_COMPILER=") + VARNO_CXX_COMPILER});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  // The package found is the staged one, not one installed on the machine.
  const std::string cache = file_text(build + "/CMakeCache.txt");
  EXPECT_NE(cache.find("varno_DIR:PATH=" + install.prefix() + "/" + VARNO_INSTALL_LIBDIR +
                       "/cmake/varno\n"),
            std::string::npos)
      << cache;
  const ProcessResult built = run_process(VARNO_CMAKE_COMMAND, {"--build", build});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  expect_example_runs(build + "/ohm");
  expect_column_twins(build, work);
}

// The runtime's names are all inside namespace varno (and varno_run, the language's procedures):
// a program whose own Frame, Cell, Stream and Procedure, read_line and exit_code are at global
// scope includes every installed header, builds against the install through the CMake package
// and runs, using both its own names and the runtime's through varno::.
TEST(Library, AProgramWithItsOwnFrameAndCellBuildsAgainstTheInstall) {
  SKIP_IN_A_SANITIZER_BUILD();
  const StagedInstall install;
  TemporaryFolder work;
  std::ofstream source(work.path() + "/mine.cpp");
  for (const std::string& header : install_test::files_below(install.include()))
    source << "#include <" << header << ">\n";
  source << R"(
struct Frame {
  int depth;
};
struct Cell {
  int row, column;
};
struct Stream {
  int descriptor;
};
struct Procedure {
  const char* name;
};
int read_line(const Stream& s) { return s.descriptor; }
int exit_code(const Frame& f) { return 2 * f.depth; }

namespace {

void root(std::int32_t, char**, char**) {
  static const varno::Procedure k_proc{"MINE.ROOT", 3};
  varno::Frame frame(k_proc);
  const Frame own{3};
  const Cell place{1, 2};
  const Stream out{1};
  const Procedure step{"step"};
  varno::OwnedCell text = varno::OwnedCell::adopt(
      varno_run::form_double(2.5 * place.column, varno::constant_cell("MD#.Z3")));
  varno::write_or_raise(text, __LINE__);
  varno::write_or_raise(varno::constant_cell(" "), __LINE__);
  varno::write_or_raise(varno::constant_cell(step.name), __LINE__);
  varno::write_or_raise(varno::immediate_cell("\n"), __LINE__);
  varno::set_exit_code(exit_code(own) + read_line(out));
  if (varno::exit_code() != 7) varno::set_exit_code(1);
}

}  // namespace

int main(int argc, char** argv, char** envp) { varno::process_main(argc, argv, envp, root); }
)";
  source.close();
  std::ofstream(work.path() + "/CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.25)\nproject(mine LANGUAGES CXX)\n"
      << "find_package(varno CONFIG REQUIRED)\nadd_executable(mine mine.cpp)\n"
      << "target_link_libraries(mine PRIVATE varno::runtime)\n"
      << "target_compile_options(mine PRIVATE -Wall -Wextra -Wshadow -Werror)\n";
  const std::string build = work.path() + "/build";
  const ProcessResult configured =
      run_process(VARNO_CMAKE_COMMAND,
                  {"-S", work.path(), "-B", build, "-DCMAKE_PREFIX_PATH=" + install.prefix(),
                   std::string("-DCMAKE_CXX_COMPILER=") + VARNO_CXX_COMPILER});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  const ProcessResult built = run_process(VARNO_CMAKE_COMMAND, {"--build", build});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const ProcessResult r = run_process(build + "/mine", {});
  EXPECT_EQ(r.out, "5.000 step\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 7);
}

// A host with its own main: after the documented start alone, varno::start_runtime(), the readers
// work (the start ran the modules' start-up: "#3E8" reads as 1000); with no start at all, an
// exception that no handler takes still ends in its report, on standard error after a line that
// says why, not in a silent status 23.
TEST(Library, AHostsOwnMainNeedsOnlyTheStart) {
  SKIP_IN_A_SANITIZER_BUILD();
  const StagedInstall install;
  TemporaryFolder work;
  std::ofstream(work.path() + "/host.cpp") << R"(
#include <varno/runtime/exceptions/messages.h>
#include <varno/runtime/exceptions/raise.h>
#include <varno/runtime/numbers/integers.h>
#include <varno/runtime/process/process.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "unstarted") == 0)
    varno::raise_exception(varno::new_message("ERROR:  Not started."), 0, 5);
  varno::start_runtime();
  varno::start_runtime();  // a second start changes nothing
  std::int32_t position = 0;
  const std::uint64_t value = varno::integer_varno_cell(varno::constant_cell("#3E8"), position);
  std::printf("%llu\n", static_cast<unsigned long long>(value));
}
)";
  std::ofstream(work.path() + "/CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.25)\nproject(host LANGUAGES CXX)\n"
      << "find_package(varno CONFIG REQUIRED)\nadd_executable(host host.cpp)\n"
      << "target_link_libraries(host PRIVATE varno::runtime)\n"
      << "target_compile_options(host PRIVATE -Wall -Wextra -Werror)\n";
  const std::string build = work.path() + "/build";
  const ProcessResult configured =
      run_process(VARNO_CMAKE_COMMAND,
                  {"-S", work.path(), "-B", build, "-DCMAKE_PREFIX_PATH=" + install.prefix(),
                   std::string("-DCMAKE_CXX_COMPILER=") + VARNO_CXX_COMPILER});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  const ProcessResult built = run_process(VARNO_CMAKE_COMMAND, {"--build", build});
  ASSERT_EQ(built.status, 0) << built.out << built.err;

  const ProcessResult started = run_process(build + "/host", {});
  EXPECT_EQ(started.out, "1000\n");
  EXPECT_EQ(started.err, "");
  EXPECT_EQ(started.status, 0);

  const ProcessResult unstarted = run_process(build + "/host", {"unstarted"});
  EXPECT_EQ(unstarted.out, "");
  EXPECT_EQ(unstarted.err,
            "varno: the runtime was not started (varno::start_runtime); its report follows.\n"
            "\r\nERROR:  Not started.\r\n( @ 5)  Terminating after a fatal exception occured.\r\n");
  EXPECT_EQ(unstarted.status, 252);
}

// find_package(varno <version> CONFIG) takes the install for a version of the same major number
// that is not newer than this one (the package's version file).
TEST(Library, TheCMakePackageAnswersForItsVersion) {
  const StagedInstall install;
  TemporaryFolder work;
  const std::string version = VARNO_VERSION;
  const std::string major = version.substr(0, version.find('.'));
  const std::string next_major = std::to_string(std::stoi(major) + 1);
  const struct {
    std::string asked;
    bool found;
  } cases[] = {{"", true},          {major, true},        {version, true}, {major + ".999", false},
               {next_major, false}, {"0.1", major == "0"}};
  std::ofstream lists(work.path() + "/CMakeLists.txt");
  lists << "cmake_minimum_required(VERSION 3.25)\nproject(probe LANGUAGES CXX)\n";
  for (const auto& c : cases)
    lists << "find_package(varno " << c.asked << " CONFIG QUIET)\n"
          << "message(STATUS \"asked [" << c.asked << "]: ${varno_FOUND} ${varno_VERSION}\")\n";
  lists.close();
  const ProcessResult r =
      run_process(VARNO_CMAKE_COMMAND, {"-S", work.path(), "-B", work.path() + "/build",
                                        "-DCMAKE_PREFIX_PATH=" + install.prefix(),
                                        std::string("-DCMAKE_CXX_COMPILER=") + VARNO_CXX_COMPILER});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& c : cases) {
    const std::string line = "-- asked [" + c.asked + "]: " + (c.found ? "1 " + version : "0 ");
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// The example built with make and pkg-config from an install that is not yet where it names:
// `root` holds it below `prefix` (a stage of `make install DESTDIR=root`, an unpacked package),
// and pkg-config looks there only, with `root` as its system root. The path of the program.
std::string built_with_pkg_config(const std::string& root, const std::string& prefix,
                                  const TemporaryFolder& work) {
  const std::string pkgconfig = root + prefix + "/" + VARNO_INSTALL_LIBDIR + "/pkgconfig";
  // The file names the prefix it was installed under, not where it was staged.
  EXPECT_EQ(file_text(pkgconfig + "/varno.pc").rfind("prefix=" + prefix + "\n", 0), 0u);
  const std::string source = copy_of_example(work);
  RunOptions staged;
  staged.env = {"PKG_CONFIG_LIBDIR=" + pkgconfig, "PKG_CONFIG_SYSROOT_DIR=" + root,
                "PKG_CONFIG_PATH"};
  const ProcessResult version = run_process(tool("pkg-config"), {"--modversion", "varno"}, staged);
  EXPECT_EQ(version.out, std::string(VARNO_VERSION) + "\n") << version.err;
  const ProcessResult built =
      run_process(tool("make"),
                  {"-B", "--no-print-directory", "-C", source,
                   std::string("CXX=") + VARNO_CXX_COMPILER, "PKG_CONFIG=" + tool("pkg-config")},
                  staged);
  EXPECT_EQ(built.status, 0) << built.out << built.err;
  EXPECT_NE(built.out.find(" -I" + root + prefix + "/include "), std::string::npos) << built.out;
  return source + "/ohm";
}

TEST(Library, TheExampleBuildsWithPkgConfig) {
  SKIP_IN_A_SANITIZER_BUILD();
  const StagedInstall install;
  TemporaryFolder work;
  expect_example_runs(built_with_pkg_config(install.root(), "/usr/local", work));
}

// The package libvarno-dev holds a library that works from where it is unpacked.
TEST(Library, TheExampleBuildsAgainstThePackageLibvarnoDev) {
  SKIP_IN_A_SANITIZER_BUILD();
  TemporaryFolder work;
  const std::map<std::string, std::string> debs = install_test::made_packages(work);
  ASSERT_TRUE(debs.count("libvarno-dev"));
  const std::string root = work.path() + "/root";
  ASSERT_EQ(run_process(tool("dpkg-deb"), {"-x", debs.at("libvarno-dev"), root}).status, 0);
  expect_example_runs(built_with_pkg_config(root, "/usr", work));
}

}  // namespace
