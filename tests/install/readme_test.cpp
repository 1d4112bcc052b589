// The README's zeltra examples, and those of the pages it links to first, are what zeltra prints
// when they are pasted into bash as they stand (an unquoted '#' value would start a comment
// there), and the notes its table of surprising inputs quotes are the ones zeltra gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

// The lines of the README and of the pages of docs/ that it sends a user to first, where the
// examples of use and the packages of the build are.
std::vector<std::string> readme_lines() {
  std::vector<std::string> lines;
  for (const char* page : {"README.md", "docs/zeltra.md", "docs/zeltra-design.md",
                           "docs/varno.md", "docs/building.md", "docs/targets.md"}) {
    std::istringstream text(install_test::file_text(std::string(VARNO_SOURCE_DIR) + "/" + page));
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
    lines.emplace_back();
  }
  return lines;
}

// A command line pasted into bash as it stands (comments and quotes are bash's business), with
// the built programs first on the PATH, in a UTF-8 locale (zeltra-design's examples are UTF-8;
// zeltra's output does not depend on the locale).
ProcessResult pasted(const std::string& command) {
  RunOptions utf8;
  utf8.env = {"LC_ALL=C.UTF-8"};
  return run_process(
      install_test::tool("bash"),
      {"--norc", "-c", std::string("PATH='") + VARNO_BIN_DIR + "':\"$PATH\"; " + command}, utf8);
}

// The examples of zeltra and of zeltra-design: "    $ zeltra" begins both. A zeltra-design line
// on standard error (a refused value) is shown among its output.
TEST(Readme, ZeltraExamplesAreWhatZeltraPrints) {
  const std::vector<std::string> lines = readme_lines();
  const std::string prompt = "    $ zeltra";
  int count = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prompt, 0) != 0) continue;
    SCOPED_TRACE(lines[i]);
    // The output: the indented lines and the empty lines among them, up to the next prompt.
    std::string want;
    std::size_t j = i + 1;
    for (; j < lines.size() && lines[j].rfind("    $ ", 0) != 0; ++j) {
      if (lines[j].empty()) {
        want += "\n";
      } else if (lines[j].rfind("    ", 0) == 0) {
        want += lines[j].substr(4) + "\n";
      } else {
        break;
      }
    }
    while (want.size() >= 2 && want.substr(want.size() - 2) == "\n\n") want.pop_back();
    const ProcessResult r = pasted(lines[i].substr(6));
    std::string want_err;
    for (std::size_t at = want.find("zeltra-design: "); at != std::string::npos;
         at = want.find("zeltra-design: ", at)) {
      const std::size_t end = want.find('\n', at) + 1;
      want_err += want.substr(at, end - at);
      want.erase(at, end - at);
    }
    EXPECT_EQ(install_test::as_shown(r.out), want);
    EXPECT_EQ(r.err, want_err);
    ++count;
  }
  EXPECT_GE(count, 5);
}

// The backquoted texts of a table row's cell.
std::vector<std::string> code_spans(const std::string& cell) {
  std::vector<std::string> spans;
  for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    spans.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return spans;
}

TEST(Readme, TheNotesTableQuotesZeltrasNotes) {
  int count = 0;
  for (const std::string& line : readme_lines()) {
    if (line.rfind("| `zeltra ", 0) != 0) continue;
    SCOPED_TRACE(line);
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) cells.push_back(cell);
    ASSERT_GE(cells.size(), 3u);
    const ProcessResult r = pasted(code_spans(cells[0]).at(0));
    // The status of the plain run: 0, or the 252 of a report that the row names.
    EXPECT_EQ(r.status, cells[1].find("252") != std::string::npos ? 252 : 0);
    for (const std::string& span : code_spans(cells[2])) {
      if (span.rfind("zeltra: note: ", 0) == 0) {
        EXPECT_NE(r.err.find(span + "\n"), std::string::npos) << span << "\nin\n" << r.err;
      }
    }
    ++count;
  }
  EXPECT_GE(count, 5);
}

// Every package that cmake/ensure-deps.sh may install (the words it adds to "need") is named in
// the README, in backquotes.
TEST(Readme, NamesEveryPackageThatEnsureDepsInstalls) {
  const std::string script =
      install_test::file_text(std::string(VARNO_SOURCE_DIR) + "/cmake/ensure-deps.sh");
  std::string readme;
  for (const std::string& line : readme_lines()) readme += line + " ";
  const std::string marker = "need=\"$need ";
  int count = 0;
  for (std::size_t at = script.find(marker); at != std::string::npos;
       at = script.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    std::istringstream packages(script.substr(start, script.find('"', start) - start));
    std::string package;
    while (packages >> package) {
      EXPECT_NE(readme.find("`" + package + "`"), std::string::npos) << package;
      ++count;
    }
  }
  EXPECT_GE(count, 10);
}

}  // namespace
