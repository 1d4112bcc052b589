// The manual pages: they render without a warning, and every example in them (and in
// `varno help forms`) is what the real tool prints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

// The pages whose examples this file runs; zeltra-design's run in its own end-to-end tests, on
// every target, with the locale they show.
const char* const k_pages[] = {"zeltra.1", "varno.1"};
const char* const k_all_pages[] = {"zeltra.1", "varno.1", "zeltra-design.1"};

std::string page_path(const std::string& page) {
  return std::string(VARNO_SOURCE_DIR) + "/man/" + page;
}

TEST(ManualPages, MandocFindsNothingToWarnAbout) {
  for (const char* page : k_all_pages) {
    SCOPED_TRACE(page);
    const ProcessResult r =
        run_process(install_test::tool("mandoc"), {"-T", "lint", "-W", "style", page_path(page)});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ManualPages, GroffRendersThemWithoutWarnings) {
  for (const char* page : k_all_pages) {
    SCOPED_TRACE(page);
    const ProcessResult r =
        run_process(install_test::tool("groff"), {"-ww", "-z", "-man", page_path(page)});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ManualPages, ExamplesAreWhatTheToolsPrint) {
  for (const char* page : k_pages) {
    const std::vector<install_test::PageExample> examples =
        install_test::page_examples(page_path(page), {"zeltra: note: ", "varno: note: "});
    EXPECT_GE(examples.size(), 5u) << page;
    for (const install_test::PageExample& e : examples) {
      ASSERT_FALSE(e.command.empty());
      std::string shown;
      for (const std::string& w : e.command) shown += w + " ";
      SCOPED_TRACE(std::string(page) + ": " + shown);
      const std::vector<std::string> args(e.command.begin() + 1, e.command.end());
      const ProcessResult r = run_process(bin_path(e.command[0]), args);
      EXPECT_EQ(r.status, 0);
      if (e.command[0] == "zeltra") {
        EXPECT_EQ(install_test::as_shown(r.out), e.out);
      } else {
        EXPECT_EQ(r.out, e.out);
      }
      EXPECT_EQ(r.err, e.err);
    }
  }
}

// varno's page is the reference of the form language: each form character has its entry, and
// each kind of form and constant its section.
TEST(ManualPages, VarnoPageDescribesEveryFormCharacter) {
  const std::string page = install_test::file_text(page_path("varno.1"));
  for (const char* entry : {"D", "H", "O", "B", "Z", "N", "T", "M", "S", "$",
                            "*", "#", ",", "_", "0", "=", "C", "U", "L", "X"})
    EXPECT_NE(page.find(std::string("\n.TP\n.B ") + entry + "\n"), std::string::npos) << entry;
  for (const char* section : {"INTEGER FORMS", "REAL FORMS", "HEXADECIMAL REAL FORMS",
                              "STRING FORMS", "INTEGER CONSTANTS", "REAL CONSTANTS"})
    EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
}

// The examples of the short reference: the command, two blanks or more, and what it prints (in
// single quotes when it has blanks at its ends).
TEST(VarnoHelpForms, ExamplesAreWhatTheToolPrints) {
  const ProcessResult help = run_process(bin_path("varno"), {"help", "forms"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  std::istringstream lines(help.out.substr(help.out.find("\nExamples")));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  int count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.rfind("  varno ", 0), 0u);
    const std::size_t gap = line.find("  ", 2);
    ASSERT_NE(gap, std::string::npos);
    const std::vector<std::string> command = install_test::shell_words(line.substr(2, gap - 2));
    std::string want = line.substr(line.find_first_not_of(' ', gap));
    if (want.front() == '\'') want = want.substr(1, want.size() - 2);
    const std::vector<std::string> args(command.begin() + 1, command.end());
    const ProcessResult r = run_process(bin_path("varno"), args);
    EXPECT_EQ(r.out, want + "\n");
    EXPECT_EQ(r.status, 0);
    ++count;
  }
  EXPECT_GE(count, 5);
}

// The reference names every form character that the manual page lists.
TEST(VarnoHelpForms, NamesEveryFormCharacter) {
  const ProcessResult help = run_process(bin_path("varno"), {"help", "forms"});
  for (const char* c :
       {"D", "H", "O", "B", "Z",    "N",   "T",   "M",      "S",       "$",       "*",
        "#", ",", "_", "=", "1..9", "E|e", "P|p", "C copy", "U upper", "L lower", "X skip"})
    EXPECT_NE(help.out.find(c), std::string::npos) << c;
}

TEST(VarnoVersion, IsTheProjectVersion) {
  const ProcessResult r = run_process(bin_path("varno"), {"--version"});
  EXPECT_EQ(r.out, std::string("varno ") + VARNO_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The pages carry the same version in their title lines.
  for (const char* page : k_all_pages) {
    std::ifstream file(page_path(page));
    std::string title;
    std::getline(file, title);
    EXPECT_NE(title.find(std::string("\"zeltra ") + VARNO_VERSION + "\""), std::string::npos)
        << page << ": " << title;
  }
}

}  // namespace
