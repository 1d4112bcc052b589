// The worked examples of the manual page zeltra-design(1) are what the program prints: each
// command after "$ " in an .EX block runs with LC_ALL=C.UTF-8 (as the page says), its standard
// output is the lines that follow, and the lines that begin "zeltra-design: " are its standard
// error (then it ends with 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

TEST(ZeltraDesignManualPage, ExamplesAreWhatTheProgramPrints) {
  const std::vector<install_test::PageExample> all = install_test::page_examples(
      std::string(VARNO_SOURCE_DIR) + "/man/zeltra-design.1", {"zeltra-design: "});
  EXPECT_GE(all.size(), 6u);
  for (const install_test::PageExample& e : all) {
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
