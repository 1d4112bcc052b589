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

// Whether a text is well-formed UTF-8: every lead byte followed by as many continuation bytes as
// it announces, and no byte that cannot stand where it stands.
bool is_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int more = lead < 0x80                   ? 0
                     : lead >= 0xC2 && lead < 0xE0 ? 1
                     : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF5 ? 3
                                                   : -1;
    if (more < 0 || i + more >= text.size() + (more == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += 1 + more;
  }
  return true;
}

// The pages as the Windows download carries them (cmake/windows_text.cmake): rendered without a
// terminal's overstriking, every character whole, so each text is UTF-8 with CR LF line ends.
TEST(ManualPages, RenderAsWindowsTextsInWholeUtf8Characters) {
  const std::string folder = ::testing::TempDir();
  for (const char* page : k_all_pages) {
    SCOPED_TRACE(page);
    const std::string output = folder + "/" + page + ".txt";
    const ProcessResult r = run_process(
        VARNO_CMAKE_COMMAND, {"-DSOURCE=" + page_path(page), "-DOUTPUT=" + output,
                              "-DMANDOC=" + install_test::tool("mandoc"), "-P",
                              std::string(VARNO_SOURCE_DIR) + "/cmake/windows_text.cmake"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string text = install_test::file_text(output);
    EXPECT_TRUE(is_utf8(text));
    EXPECT_EQ(text.find('\b'), std::string::npos);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
  }
  // The bold µ of zeltra-design's page stays one µ.
  EXPECT_NE(install_test::file_text(folder + "/zeltra-design.1.txt").find("\xc2\xb5"),
            std::string::npos);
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
