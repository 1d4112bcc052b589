// Failure injection through the page-source seam (and the saved-exception record allocator):
// every failure ends in its fault report with the right status, releases the heap lock, leaks no
// hunk, and leaves the store's lists sound for the next allocation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pages_testing.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/strings.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms.h"
#include "runtime/forms/forms_testing.h"
#include "runtime/streams/streams.h"
#include "tests/reliability/reliability.h"
#include "tests/reliability/store_ledger.h"
#include "tests/support/exception_fixture.h"

// ZELTRA, HELP.ZELTRA and ROOT themselves (and their notes), to run the program's own handler
// in-process.
#include "platform/files_testing.h"
#include "program/notes.cpp"   // NOLINT(bugprone-suspicious-include)
#include "program/zeltra.cpp"  // NOLINT(bugprone-suspicious-include)
#include "runtime/exceptions/raise_testing.h"

using namespace varno;

namespace {

using reliability::heap_lock_is_free;
using varno_test::Outcome;
using varno_test::run_captured;

// The fatal reports of the store. The procedure shows in its method-name form, a constant made
// outside the store: with no memory at all as with some left.
std::string fault_report(const std::string& message, const std::string& where) {
  return "\r\n" + message + "\r\n(" + where +
         ")  Terminating after a program fault exception occured.\r\n";
}
const std::string k_no_memory =
    fault_report("FAULT:  No more memory is available.", "Varno_Run``Varno.New.String @ 37");
const std::string k_no_big_string =
    fault_report("FAULT:  Can't allocate a big string.", "Varno_Run``New.Hunk.Big @ 100");
constexpr std::size_t k_region = 524'288;

class Injection : public varno_test::ExceptionTest {
 protected:
  void SetUp() override {
    ExceptionTest::SetUp();
    store_ledger::start();
  }
  void TearDown() override {
    store_ledger::set_failing_source(-1);
    ExceptionTest::TearDown();
  }
  // After a failure: the lock is free, nothing is held, the lists are sound, and the store
  // serves small and big requests again once memory is back.
  static void expect_sound_store() {
    varno_test::reset_exceptions();
    EXPECT_TRUE(heap_lock_is_free());
    EXPECT_EQ(store_ledger::live_bytes(), 0);
    EXPECT_EQ(store_ledger::check_lists(0).problems, std::vector<std::string>{});
    store_ledger::set_failing_source(-1);
    void* small = varno_run::new_hunk(100);
    void* big = varno_run::new_hunk(5000);
    varno_run::free_hunk(5000, big);
    varno_run::free_hunk(100, small);
    EXPECT_EQ(store_ledger::check_lists(0).problems, std::vector<std::string>{});
  }
};

TEST_F(Injection, RegionFailureIsNoMoreMemory) {
  store_ledger::set_failing_source(0);
  Outcome out = run_captured([] { varno_run::new_hunk(100); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output, k_no_memory);
  EXPECT_EQ(state().current.kind, 1u);
  EXPECT_EQ(state().current.line, 37);
  expect_sound_store();
}

TEST_F(Injection, BigBlockFailureIsCantAllocateABigString) {
  store_ledger::set_failing_source(0, 4096, k_region - 1);
  Outcome out =
      run_captured([] { OwnedCell c = OwnedCell::adopt(new_cell(std::string(5000, 'x'))); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output, k_no_big_string);
  EXPECT_EQ(state().current.line, 100);
  expect_sound_store();
}

// A failure while the store searches and trims its big ring, with a full ring behind it.
TEST_F(Injection, BigBlockFailureDuringTrimmingKeepsTheRingSound) {
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) blocks.push_back(varno_run::new_hunk(1'000'000 + 16 * i));
  for (int i = 0; i < 20; ++i) varno_run::free_hunk(1'000'000 + 16 * i, blocks[i]);
  varno_run::free_hunk(100, varno_run::new_hunk(100));  // a region for the report's strings
  store_ledger::set_failing_source(0, k_region + 1, SIZE_MAX);
  Outcome out = run_captured([] { varno_run::new_hunk(3'000'000); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.output, k_no_big_string);
  varno_test::reset_exceptions();  // the first-chance records hold copies of message and name
  const store_ledger::ListCheck lists = store_ledger::check_lists(0);
  EXPECT_EQ(lists.problems, std::vector<std::string>{});
  EXPECT_LE(lists.ring_bytes, 17'825'792u);  // trimmed before the failed mapping
  expect_sound_store();
}

// A stream open whose record page or buffer cannot be had raises 16 with the name as subject; the
// file is closed again and the record page given back.
int open_descriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST_F(Injection, StreamOpenWithoutPagesRaises16AndKeepsNothing) {
  const std::string path = ::testing::TempDir() + "reliability_open.txt";
  for (int allowed : {0, 1}) {  // the record page fails, or the buffer after it
    SCOPED_TRACE("pages allowed: " + std::to_string(allowed));
    store_ledger::start();
    OwnedCell name = OwnedCell::adopt(new_cell(path));
    const int descriptors = open_descriptors();
    const std::int64_t mapped = store_ledger::mapped_bytes();
    store_ledger::set_failing_source(allowed, 1, k_region - 1);
    Stream stream = 0;
    Outcome out = run_captured([&] { create_output(name, &stream); });
    store_ledger::set_failing_source(-1);
    ASSERT_TRUE(out.ended);
    EXPECT_EQ(out.code, 16);
    EXPECT_EQ(varno_test::current_subject_text(), path);
    EXPECT_EQ(stream, 0u);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(store_ledger::mapped_bytes(), mapped);
    name.reset();
    expect_sound_store();
  }
  std::filesystem::remove(path);
}

// One workload of the runtime, failed at each mapping in turn: whatever it had built is released
// on the way out (the frames drain), and the report is the one of the mapping that failed.
void workload() {
  std::vector<OwnedCell> small;  // enough to need a second region
  for (int i = 0; i < 140; ++i) small.push_back(OwnedCell::adopt(new_cell(std::string(4000, 'a'))));
  OwnedCell big;
  for (int n = 5000; n <= 80'000; n *= 2) big.reset(new_cell(std::string(n, 'b')));
  OwnedCell upper = OwnedCell::adopt(varno_run::form_string(big, constant_cell("U#")));
  OwnedCell joined = OwnedCell::adopt(cell_concat(upper, small[7]));
  OwnedCell number = OwnedCell::adopt(varno_run::form_double(159.15494, constant_cell("d#.d5")));
  OwnedCell wide = OwnedCell::adopt(varno_run::form_string(number, constant_cell("#999")));
}

TEST_F(Injection, EveryMappingOfAWorkloadFailsCleanly) {
  bool completed = false;
  int reports[2] = {0, 0};  // region failures, big block failures
  int allowed = 0;
  for (; allowed < 40 && !completed; ++allowed) {
    SCOPED_TRACE("mappings allowed: " + std::to_string(allowed));
    store_ledger::start();
    const std::uint64_t refused = store_ledger::refused_mappings();
    store_ledger::set_failing_source(allowed);
    Outcome out = run_captured(workload);
    store_ledger::set_failing_source(-1);
    if (store_ledger::refused_mappings() == refused) {
      EXPECT_FALSE(out.ended) << out.output;
      completed = true;
    } else {
      ASSERT_TRUE(out.ended);
      EXPECT_EQ(out.code, -1);
      EXPECT_TRUE(out.output == k_no_memory || out.output == k_no_big_string) << out.output;
      ++reports[out.output == k_no_big_string ? 1 : 0];
    }
    expect_sound_store();
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(reports[0], 0);
  EXPECT_GT(reports[1], 0);
  std::printf("failure sweep: %d runs, %d region failures, %d big block failures\n", allowed,
              reports[0], reports[1]);
}

// The frames open when the store is asked for a form's result and has no memory for it. The short
// paths of the forms open their procedures' frames only when they must ask the store: they ask it
// inside the same frames as the general formatters, so that its raise finds the stack the same.
std::vector<std::string> g_frames;  // at the first request (the report asks again)
void* refuse_and_note_the_frames(std::size_t) {
  if (!g_frames.empty()) return nullptr;
  for (const Frame* f = Frame::top(); f != nullptr; f = f->caller())
    g_frames.push_back(f->procedure() != nullptr ? f->procedure()->name : "(anonymous)");
  return nullptr;
}

TEST_F(Injection, ShortPathsAskTheStoreInsideTheGeneralPathsFrames) {
  const Cell integer_form = immediate_cell("MD#");
  const Cell real_form = constant_cell("d#.d5");
  struct Case {
    const char* what;
    Cell (*call)(Cell integer_form, Cell real_form);
    std::vector<std::string> beneath;  // the frames under the store's own
  };
  const Case cases[] = {
      {"FORM.CELL",
       [](Cell f, Cell) { return varno_run::form_cell(1234567, f); },
       {"VARNO_RUN$FORM.CELL"}},
      {"FORM.BYTE",
       [](Cell f, Cell) { return varno_run::form_byte(-100, f); },
       {"VARNO_RUN$FORM.BYTE"}},
      {"FORM.WORD", [](Cell f, Cell) { return varno_run::form_word(-1234567, f); }, {}},
      {"FORM.DOUBLE",
       [](Cell, Cell f) { return varno_run::form_double(159.15494, f); },
       {"VARNO_RUN$FORMAT.DOUBLE", "VARNO_RUN$FORM.DOUBLE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> frames[2];
    for (const bool short_paths : {false, true}) {
      varno_run::use_short_paths(short_paths);
      release_cell(c.call(integer_form, real_form));  // the form read (and remembered)
      store_ledger::start();  // an empty store and cache: the result needs a region
      g_frames.clear();
      const platform::PageSource next = platform::set_page_source(refuse_and_note_the_frames);
      const Outcome out = run_captured([&] { release_cell(c.call(integer_form, real_form)); });
      platform::set_page_source(next);
      EXPECT_EQ(out.output, k_no_memory);
      frames[short_paths ? 1 : 0] = g_frames;
    }
    varno_run::use_short_paths(true);
    EXPECT_EQ(frames[1], frames[0]);
    std::vector<std::string> expected = {"VARNO_RUN$VARNO.NEW.STRING"};
    expected.insert(expected.end(), c.beneath.begin(), c.beneath.end());
    ASSERT_GE(frames[1].size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(frames[1].begin(), frames[1].begin() + expected.size()),
              expected);
    expect_sound_store();
  }
}

// The real program under a page source that refuses: the report and status 255 of the process.
void refuse_all() {
  store_ledger::set_failing_source(0);
}
void refuse_big() {
  store_ledger::set_failing_source(0, 4096, k_region - 1);
}

TEST(InjectionEndToEnd, ZeltraWithoutMemoryEndsWithStatus255) {
  reliability::ChildRun run =
      reliability::run_in_child(refuse_all, root, {"-R", "1000", "-C", "1"});
  EXPECT_EQ(run.out, k_no_memory);
  EXPECT_EQ(run.status, 255);
}

TEST(InjectionEndToEnd, ZeltraWithoutBigBlocksEndsWithStatus255) {
  reliability::ChildRun run =
      reliability::run_in_child(refuse_big, root, {"-R", std::string(5000, '1'), "-C", "1"});
  EXPECT_EQ(run.out, k_no_big_string);
  EXPECT_EQ(run.status, 255);
  // With the same memory the short command line works.
  run = reliability::run_in_child(refuse_big, root, {"-R", "1000", "-C", "1"});
  EXPECT_EQ(run.out, "R = 1000.0     C = 1.0     F = 159.15494\r\n");
  EXPECT_EQ(run.status, 0);
}

// ZELTRA's handler prints the message, an empty line and the help; the help's first byte fails
// (the console writes byte by byte), so HELP.ZELTRA raises while the handler runs and the first
// exception must be put aside in a saved-exception record.
std::string g_written;
std::ptrdiff_t fail_the_help(int fd, const void* data, std::size_t size) {
  const std::string_view text(static_cast<const char*>(data), size);
  if (g_written.size() >= 4 && g_written.substr(g_written.size() - 4) == "\r\n\r\n" &&
      text.front() == 'z') {
    errno = EIO;
    return -1;
  }
  g_written.append(text);
  return platform::system_file_calls().write(fd, data, size);
}

TEST_F(Injection, NoMemoryForASavedExceptionIsAHeapOverflow) {
  g_written.clear();
  platform::set_system_write(fail_the_help);
  set_record_allocator([](std::size_t) -> void* { return nullptr; }, nullptr);
  Outcome out = run_captured([] { zeltra(1.0, 1.0, 1.0); });
  set_record_allocator(nullptr, nullptr);
  platform::set_system_write(nullptr);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output,
            "ERROR:  All three parameters were given.\r\n\r\n"
            "\r\nFAULT:  Memory heap overflow.\r\n"
            "(Help.Zeltra)  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(state().identity, 36u);
  EXPECT_EQ(state().current.kind, 4u);
  expect_sound_store();
}

TEST_F(Injection, WithARecordTheHelpsFailureIsACatchWithNoRetry) {
  g_written.clear();
  platform::set_system_write(fail_the_help);
  Outcome out = run_captured([] { zeltra(1.0, 1.0, 1.0); });
  platform::set_system_write(nullptr);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output,
            "ERROR:  All three parameters were given.\r\n\r\n"
            "\r\nERROR:  Output: Could not write to a stream.\r\n"
            "(Zeltra @ 42)  Terminating after an exception in a Catch with no Retry.\r\n");
  EXPECT_EQ(state().saved_stack, nullptr);
  expect_sound_store();
}

}  // namespace
