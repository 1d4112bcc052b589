// The worked examples of the manual page zeltra-design(1) are what the program prints: each
// command after "$ " in an .EX block runs with LC_ALL=C.UTF-8 (as the page says), its standard
// output is the lines that follow, and the lines that begin "zeltra-design: " are its standard
// error (then it ends with 2).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

struct Example {
  std::vector<std::string> command;
  std::string out;
  std::string err;
};

// The text of a no-fill line: the escapes the page uses for the characters the program prints.
std::string unescape(const std::string& line) {
  static const struct {
    const char* escape;
    const char* text;
  } k_escapes[] = {{"\\-", "-"},        {"\\e", "\\"},       {"\\&", ""},
                   {"\\(aq", "'"},      {"\\(dq", "\""},     {"\\(*W", "\u03a9"},
                   {"\\(mc", "\u00b5"}, {"\\(*t", "\u03c4"}, {"\\(*w", "\u03c9"},
                   {"\\(*p", "\u03c0"}, {"\\(de", "\u00b0"}, {"\\(+-", "\u00b1"}};
  std::string text;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '\\') {
      text += line[i++];
      continue;
    }
    bool known = false;
    for (const auto& e : k_escapes) {
      const std::string escape = e.escape;
      if (line.compare(i, escape.size(), escape) == 0) {
        text += e.text;
        i += escape.size();
        known = true;
        break;
      }
    }
    if (!known) {
      ADD_FAILURE() << "an escape the test does not know in: " << line;
      return text;
    }
  }
  return text;
}

std::vector<Example> examples() {
  std::ifstream file(std::string(VARNO_SOURCE_DIR) + "/man/zeltra-design.1");
  std::vector<Example> found;
  bool in_example = false;
  std::string line;
  while (std::getline(file, line)) {
    if (line == ".EX") {
      in_example = true;
    } else if (line == ".EE") {
      in_example = false;
    } else if (in_example) {
      const std::string text = unescape(line);
      if (text.rfind("$ ", 0) == 0) {
        found.push_back({install_test::shell_words(text.substr(2)), "", ""});
      } else if (!found.empty()) {
        (text.rfind("zeltra-design: ", 0) == 0 ? found.back().err : found.back().out) +=
            text + "\n";
      }
    }
  }
  return found;
}

TEST(ZeltraDesignManualPage, ExamplesAreWhatTheProgramPrints) {
  const std::vector<Example> all = examples();
  EXPECT_GE(all.size(), 6u);
  for (const Example& e : all) {
    ASSERT_FALSE(e.command.empty());
    ASSERT_EQ(e.command[0], "zeltra-design");
    std::string shown;
    for (const std::string& w : e.command) shown += w + " ";
    SCOPED_TRACE(shown);
    RunOptions options;
    options.env = {"LC_ALL=C.UTF-8"};
    const ProcessResult r =
        run_process(bin_path("zeltra-design"), {e.command.begin() + 1, e.command.end()}, options);
    EXPECT_EQ(r.out, e.out);
    // A Windows program's standard error ends its lines in CR LF.
    std::string err = r.err;
    for (std::size_t at = err.find("\r\n"); at != std::string::npos; at = err.find("\r\n", at))
      err.erase(at, 1);
    EXPECT_EQ(err, e.err);
    EXPECT_EQ(r.status, e.err.empty() ? 0 : 2);
  }
}

}  // namespace
