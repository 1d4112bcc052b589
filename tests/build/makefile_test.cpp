// The Makefile's own promises, read from what `make -n` would run in the source folder: every
// build folder that one of its targets configures is one that `make clean` removes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// What `make -n TARGET` prints in the source folder: the commands, none of them run.
std::string dry_run(const std::string& target) {
  const ProcessResult r = run_process(
      "/usr/bin/make", {"-s", "-n", "--no-print-directory", "-C", VARNO_SOURCE_DIR, target});
  EXPECT_EQ(r.status, 0) << target << ": " << r.err;
  return r.out;
}

// The words of the commands, blank-separated, in order.
std::vector<std::string> words(const std::string& commands) {
  std::vector<std::string> out;
  std::istringstream in(commands);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The folders that the commands configure (`cmake ... -B FOLDER`).
std::set<std::string> configured_folders(const std::string& commands) {
  std::set<std::string> folders;
  const std::vector<std::string> w = words(commands);
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == "-B") folders.insert(w[i + 1]);
  return folders;
}

TEST(Makefile, CleanRemovesEveryBuildFolderItsTargetsMake) {
  std::set<std::string> folders;
  for (const char* target :
       {"build", "sanitize", "tsan", "fuzz", "valgrind", "arm64", "windows", "windows32", "web"}) {
    const std::set<std::string> made = configured_folders(dry_run(target));
    EXPECT_FALSE(made.empty()) << target << " configures no build folder";
    folders.insert(made.begin(), made.end());
  }
  const std::vector<std::string> clean = words(dry_run("clean"));
  const std::set<std::string> removed(clean.begin(), clean.end());
  for (const std::string& folder : folders)
    EXPECT_TRUE(removed.count(folder)) << "make clean leaves " << folder;
}

}  // namespace
