// Helpers of the install tests: system tools, temporary folders, shell words.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace install_test {

// The path of a system tool (mandoc, groff, dpkg-deb, bash...). The build installs them
// (cmake/ensure-deps.sh), so a missing one fails the test that needs it instead of skipping it.
std::string tool(const std::string& name);
// The same path, or "" when the tool is not installed (for a test that skips without it).
std::string installed_tool(const std::string& name);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The words of a command line as a POSIX shell splits it: blanks separate, single quotes keep
// everything, double quotes keep everything but a backslash before " or \, a backslash outside
// quotes keeps the next character.
std::vector<std::string> shell_words(const std::string& line);

// A program's output as a page or the README shows it: each line without its CR (zeltra's lines
// end in CR LF) and without the blanks that "d#.d5" may end it with.
std::string as_shown(const std::string& out);

// An example of a manual page: the command after "$ " in an .EX block, then the lines it prints
// (the lines that begin with one of the page's standard-error prefixes go to `err`).
struct PageExample {
  std::vector<std::string> command;
  std::string out;
  std::string err;
};
// The examples of the page at `path`, its no-fill lines read with the escapes the pages use
// (\-, \e, \&, \(aq, \(dq, and the glyphs \(*W, \(mc, \(*t, \(*w, \(*p, \(de, \(+-); an escape
// of another kind fails the test.
std::vector<PageExample> page_examples(const std::string& path,
                                       const std::vector<std::string>& err_prefixes);

// The Debian packages of the build (`make package`), made in the folder: each package's name and
// its file's path (empty after a failure, which the test is told).
std::map<std::string, std::string> made_packages(const TemporaryFolder& work);

// Every regular file below a folder, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& root);

// The whole content of a file ("" when it cannot be read).
std::string file_text(const std::string& path);

}  // namespace install_test
