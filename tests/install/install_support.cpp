/*
 * Backs the install tests by finding system tools, making packages and listing installed files,
 * and by turning manual pages into commands with their expected output. A page line passes through
 * unescape first and only then, if it is a command, through shell_words, so the splitter sees the
 * text a reader would type. Problems are recorded as non-fatal GoogleTest failures, so a helper
 * still returns a value and its caller must check that before relying on it.
 */
#include "tests/install/install_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_process.h"

namespace install_test {

// Looks in three fixed folders, first match wins, so the PATH of the test run has no influence.
std::string installed_tool(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::string tool(const std::string& name) {
  const std::string path = installed_tool(name);
  if (!path.empty()) return path;
  // ADD_FAILURE rather than FAIL, because FAIL returns from the function without a value and so
  // compiles only in void functions.
  ADD_FAILURE() << name << " is not installed (cmake/ensure-deps.sh installs it)";
  return "/nonexistent/" + name;
}

namespace {

// The text of a no-fill line of a page.
std::string unescape(const std::string& line) {
  // No escape here is the beginning of another, so the order of the entries does not matter; a new
  // entry must keep that or come before its shorter form.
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
    // Nothing has advanced i here, so going on would loop forever on the same backslash; the text
    // read so far is returned.
    if (!known) {
      ADD_FAILURE() << "an escape the test does not know in: " << line;
      return text;
    }
  }
  return text;
}

}  // namespace

std::vector<PageExample> page_examples(const std::string& path,
                                       const std::vector<std::string>& err_prefixes) {
  std::ifstream file(path);
  std::vector<PageExample> examples;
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
        // "$ varno \-\-version" arrives as "$ varno --version" and becomes the words "varno" and
        // "--version".
        examples.push_back({shell_words(text.substr(2)), "", ""});
      } else if (!examples.empty()) {
        // Output belongs to the latest command, even one from an earlier block; lines before the
        // first command of the page are dropped.
        bool to_err = false;
        for (const std::string& prefix : err_prefixes)
          to_err = to_err || text.rfind(prefix, 0) == 0;
        (to_err ? examples.back().err : examples.back().out) += text + "\n";
      }
    }
  }
  return examples;
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varno-install-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so path_ can be set only after the call.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // The overload with an error code reports a failed removal without throwing, which in a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> shell_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that a quoted empty string still counts as a word: a 'b c'd ""
  // gives "a", "b cd" and "".
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      word += line.substr(i + 1, end - i - 1);
      // Stops on the closing quote, which the loop's own increment then skips.
      i = end;
    } else if (c == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // Before any other character the backslash stays, so "\n" in double quotes remains two
        // characters.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
          ++i;
        word += line[i];
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string as_shown(const std::string& out) {
  std::istringstream lines(out);
  std::string shown;
  std::string line;
  while (std::getline(lines, line)) {
    // The CR goes first, since blanks before it would otherwise not be at the end of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // For a line of blanks alone find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    shown += line + "\n";
  }
  return shown;
}

std::vector<std::string> files_below(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files.push_back(std::filesystem::relative(entry.path(), root).string());
  // Directory iteration has no defined order; sorting lets tests compare the list with a sorted
  // expectation.
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, std::string> made_packages(const TemporaryFolder& work) {
  const ProcessResult made =
      run_process(VARNO_CPACK_COMMAND,
                  {"-G", "DEB", "--config", std::string(VARNO_BUILD_DIR) + "/CPackConfig.cmake",
                   "-B", work.path()});
  EXPECT_EQ(made.status, 0) << made.out << made.err;
  std::map<std::string, std::string> debs;
  for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
    // The key is the file name up to its first underscore: "zeltra_1.0_amd64.deb" is stored under
    // "zeltra".
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".deb") debs[name.substr(0, name.find('_'))] = entry.path();
  }
  EXPECT_FALSE(debs.empty()) << made.out;
  return debs;
}

}  // namespace install_test
