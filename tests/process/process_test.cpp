#include "runtime/process/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "runtime/cells/character_map.h"
#include "runtime/cells/character_map_testing.h"
#include "runtime/exceptions/last_handler.h"
#include "tests/support/exit_status.h"

using namespace varno;

namespace {

std::vector<std::string> names(ModuleList list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.bodies[i].name);
  return out;
}

TEST(Elaboration, ListsAsBuiltIntoTheProgram) {
  EXPECT_EQ(names(varno_run::start_list()),
            (std::vector<std::string>{"VARNO$CHARACTER.MAP", "VARNO_RUN$VARNO_RUN"}));
  EXPECT_EQ(names(varno_run::end_list()),
            (std::vector<std::string>{"VARNO$ROOT.ARGUMENT", "VARNO_RUN$VARNO_RUN"}));
  EXPECT_EQ(names(varno_run::runtime_library_end_list()),
            (std::vector<std::string>{"VARNO_RUN$BLOCK2.PRIVATE..512", "VARNO_RUN$CHARACTER.MAP",
                                      "VARNO_RUN$VARNO.TRACE", "VARNO_RUN$VARNO.HUNK"}));
}

// The roots below run inside process_main in a child process (a death test) and report what they
// see on standard error, which the test matches.
void root_reporting_tables(std::int32_t argc, char** argv, char** envp) {
  std::fprintf(stderr, "root argc=%d first=%s env=%s tables=%x,%x\n", argc, argv[1],
               envp != nullptr && envp[0] != nullptr ? "yes" : "no", varno::character_table()['5'],
               varno_run::character_table()['P']);
}

void root_setting_the_exit_code(std::int32_t, char**, char**) {
  set_exit_code(7);
}

void announce_exit() {
  std::fputs("exit processing ran\n", stderr);
}

// The tests' main started the runtime (its tables are filled): a run that shows who fills them
// puts them back to zero first.
void run_process(RootProcedure root, bool tables_empty_before) {
  if (tables_empty_before) clear_character_tables_for_testing();
  if (tables_empty_before && varno::character_table()['5'] != 0) std::abort();
  std::atexit(announce_exit);
  char arg0[] = "zeltra", arg1[] = "-R";
  char* argv[] = {arg0, arg1, nullptr};
  char env0[] = "HOME=/";
  char* envp[] = {env0, nullptr};
  process_main(2, argv, envp, root);
}

TEST(ProcessEntry, ElaboratesThenRunsTheRootThenExitsThroughTheLibrary) {
  // '5' is 0x7FEF2 in the tables; 'P' 0x4FF17. Built before the root runs; exit code 0; the
  // standard library's exit processing runs.
  EXPECT_EXIT(run_process(root_reporting_tables, true), ::testing::ExitedWithCode(0),
              "root argc=2 first=-R env=yes tables=7fef2,4ff17\nexit processing ran\n");
}

TEST(ProcessEntry, ExitsWithTheExitCodeVariable) {
  EXPECT_EXIT(run_process(root_setting_the_exit_code, true), ::testing::ExitedWithCode(7),
              "exit processing ran");
}

TEST(ProcessEntry, ExitCodeStartsAtZero) {
  // Even when something set it before process_main began.
  set_exit_code(9);
  EXPECT_EXIT(run_process([](std::int32_t, char**, char**) {}, false), ::testing::ExitedWithCode(0),
              "");
}

void end_thread_in_root(std::int32_t, char**, char**) {
  std::fputs("in root\n", stderr);
  platform::exit_thread(-4);
}

// What the runtime's start installs, as the root sees it.
void root_reporting_the_start(std::int32_t, char**, char**) {
  const ReportWriter writer = set_report_writer(nullptr);
  set_report_writer(writer);
  std::fprintf(stderr, "report writer %s, new-handler %s\n", writer != nullptr ? "set" : "missing",
               std::get_new_handler() != nullptr ? "set" : "missing");
}

TEST(ProcessEntry, StartsTheRuntimeBeforeTheRoot) {
  // Neither the report writer nor the new-handler comes from a static initialiser: with both
  // taken away (the tests' main had installed them), process_main installs them again.
  EXPECT_EXIT(
      {
        set_report_writer(nullptr);
        std::set_new_handler(nullptr);
        run_process(root_reporting_the_start, false);
      },
      ::testing::ExitedWithCode(0), "report writer set, new-handler set\n");
}

TEST(ThreadExit, EndsWithTheCodeAndRunsNothingElse) {
  // No finalisation, no exit processing: the atexit handler never prints. -4 is seen as 252 on
  // POSIX.
  EXPECT_EXIT(run_process(end_thread_in_root, true),
              ::testing::ExitedWithCode(varno_test::thread_end_status(-4)), "^in root\n$");
}

}  // namespace
