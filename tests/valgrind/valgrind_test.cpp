// zeltra end to end under valgrind memcheck: no invalid access, no use of uninitialised memory,
// no leak; the output bytes and exit status are those of the plain run.
//
// valgrind follows neither the allocator nor the thread-local storage of a fully static binary, so
// these tests run on the dynamically linked programs of `make valgrind` (VARNO_STATIC_PROGRAMS=OFF)
// and are registered only there (tests/CMakeLists.txt), never in sanitizer builds (valgrind cannot
// run ASan binaries). The skips below guard a build configured by hand.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// True when the ELF file asks for a program interpreter (it is dynamically linked).
bool dynamically_linked(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

std::string valgrind_path() {
  for (const char* path : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  RunOptions options = {};
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Standard output on a full device, or a pipe whose reading end is closed.
RunOptions full_output() {
  RunOptions options;
  options.stdout_path = "/dev/full";
  return options;
}
RunOptions closed_pipe() {
  RunOptions options;
  options.broken_pipe = true;
  return options;
}

const Case k_cases[] = {
    {"Help", {}},
    {"ResistanceAndCapacitance", {"-R", "1000", "-C", "1"}},
    {"FrequencyAndCapacitance", {"-F", "50", "-C", "10"}},
    {"ZeroCountsAsNotGiven", {"-R", "0", "-C", "1", "-F", "50"}},
    {"NegativeResistance", {"-R", "-1000", "-C", "1"}},
    {"NotesOnStandardError", {"-R", "0x3E8", "-C", "1e-320"}},
    {"NoteOnAResultTooSmall", {"1e20", "1"}},
    {"NoteOnFewSignificantDigits", {"-R", "10000", "-F", "1000000"}},
    {"NotesOnArgumentsThatLookLikeOptions", {"-Resistance", "1000", "-C", "-h"}},
    {"Positional", {"1000", "1"}},
    {"LowerCaseKeywords", {"-c", "1", "-r", "1000"}},
    {"HexadecimalAndBinaryValues", {"-R", "#3E8", "-C", "2#1"}},
    {"AllThreeGiven", {"-R", "1", "-C", "1", "-F", "1"}},
    {"OnlyResistance", {"-R", "1000"}},
    {"OnlyCapacitance", {"-C", "1"}},
    {"OnlyFrequency", {"-F", "50"}},
    {"KeywordGivenTwice", {"-R", "1", "-R", "2"}},
    {"FourPlainValues", {"1", "2", "3", "4"}},
    {"TrailingKeyword", {"-R"}},
    {"MalformedValue", {"-R", "x1", "-C", "1"}},
    {"BadRadix", {"-R", "3#1", "-C", "1"}},
    {"ExponentWithoutDigits", {"-R", "1e", "-C", "1"}},
    {"EmptyArgument", {""}},
    // Values long enough to live in big hunks through binding, conversion and the report.
    {"LongValues", {"-R", "1" + std::string(300, '0'), "-C", "0." + std::string(5000, '0') + "1"}},
    {"LongMalformedValue", {"-R", "x" + std::string(4100, 'y'), "-C", "1"}},
    {"FullOutput", {"-R", "1000", "-C", "1"}, full_output()},
    {"FullOutputOnAReport", {"-R", "1", "-R", "2"}, full_output()},
    {"ClosedPipe", {"-R", "1000", "-C", "1"}, closed_pipe()},
};

class ZeltraUnderValgrind : public ::testing::TestWithParam<Case> {};

TEST_P(ZeltraUnderValgrind, IsCleanAndBehavesAsThePlainRun) {
#ifdef VARNO_SANITIZE
  GTEST_SKIP() << "sanitizer build: valgrind cannot run it";
#endif
  const std::string zeltra = bin_path("zeltra");
  const std::string valgrind = valgrind_path();
  if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";
  if (!dynamically_linked(zeltra)) GTEST_SKIP() << "static zeltra: `make valgrind` checks it";

  const Case& c = GetParam();
  const ProcessResult plain = run_process(zeltra, c.args, c.options);
  std::vector<std::string> args = {"--tool=memcheck",
                                   "-q",
                                   "--error-exitcode=99",
                                   "--leak-check=full",
                                   "--show-leak-kinds=definite,indirect",
                                   "--errors-for-leak-kinds=definite,indirect",
                                   zeltra};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProcessResult checked = run_process(valgrind, args, c.options);
  // zeltra's own notes are all that standard error may hold.
  EXPECT_EQ(checked.err, plain.err) << "valgrind found errors";
  EXPECT_EQ(checked.status, plain.status);
  EXPECT_EQ(checked.out, plain.out);
}

INSTANTIATE_TEST_SUITE_P(Valgrind, ZeltraUnderValgrind, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
