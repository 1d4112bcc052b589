// Many threads at once using strings, numbers and raises that handlers take. Each thread has its
// own exception state and first-chance records; the store is shared under the heap lock. Every
// thread checks what it reads back (its texts, the numbers' forms, the message, subject and name
// its handler finds), and afterwards the store must hold nothing live: a thread that ends gives
// the cells of its records back.
//
// Bounded by a count of rounds, not by time. Before the records were per thread this crashed the
// store (two threads releasing the same cell) in every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/cells/strings.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/exceptions/raise_testing.h"
#include "runtime/forms/forms.h"
#include "runtime/numbers/integers.h"
#include "runtime/streams/streams.h"
#include "tests/reliability/store_ledger.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace {

constexpr int k_threads = 8;
constexpr int k_rounds = 3'000;  // per thread

const Procedure k_catcher{"THREADS$CATCHER", 0, CleanUp::handler, 9};
const Procedure k_thrower{"THREADS$THROWER", 1};

// The subject of thread t's raise in round r: long enough to be a hunk, different per thread.
std::string subject_text(int thread, int round) {
  return "subject-" + std::to_string(thread) + "-" + std::to_string(round % 97) + "-" +
         std::string(static_cast<std::size_t>(round % 40), static_cast<char>('a' + thread));
}

// The rows raised, in turn: ordinary program messages with texts of several lengths.
constexpr int k_rows[] = {0, 3, 5, 9, 22, 30};

struct Seen {
  bool handled = false;
  std::string message;
  std::string name;
  std::string subject_form;
};

void raising_round(int thread, int round, std::vector<std::string>& problems) {
  const int row = k_rows[round % std::size(k_rows)];
  const std::string subject = subject_text(thread, round);
  static thread_local Seen seen;
  static thread_local const std::string* t_subject = nullptr;
  static thread_local int t_row = 0;
  seen = Seen{};
  t_subject = &subject;
  t_row = row;
  run_handler(
      k_catcher,
      [] {
        Frame frame(k_thrower);
        OwnedCell s = OwnedCell::adopt(new_cell(*t_subject));
        raise_exception(program_message(t_row), s, 11);
      },
      [] {
        const varno::ExceptionRecord& r = varno::current_exception();
        seen.handled = true;
        seen.message = cell_string(r.message);
        seen.name = cell_string(r.name);
        seen.subject_form = cell_string(r.subject_form);
        TakenException taken = take_exception();
        release_cell(taken.message);
        release_cell(taken.subject);
        release_cell(taken.name);
      });
  OwnedCell expected_form =
      OwnedCell::adopt(varno::form_method_name(OwnedCell::adopt(new_cell(subject))));
  if (!seen.handled) problems.push_back("the handler did not run");
  if (seen.message != cell_string(message_of(program_message(row))))
    problems.push_back("the handler found another message: " + seen.message);
  if (seen.name != "THREADS$THROWER") problems.push_back("the handler found the name " + seen.name);
  if (seen.subject_form != cell_string(expected_form))
    problems.push_back("the handler found another subject: " + seen.subject_form);
}

void string_round(int thread, int round, std::vector<std::string>& problems) {
  const std::string text(static_cast<std::size_t>(4 + round % 300),
                         static_cast<char>('a' + thread));
  OwnedCell a = OwnedCell::adopt(new_cell(text));
  OwnedCell joined = OwnedCell::adopt(cell_concat(a, a));
  OwnedCell upper = OwnedCell::adopt(varno_run::up_s(joined));
  if (cell_string(joined) != text + text ||
      cell_string(upper) != std::string(2 * text.size(), static_cast<char>('A' + thread)))
    problems.push_back("a string operation gave a wrong text");
}

void number_round(int thread, int round, std::vector<std::string>& problems) {
  static const Cell k_digits = constant_cell("D#");
  const std::int32_t value = thread * 1'000'003 + round * 7;
  OwnedCell text = OwnedCell::adopt(varno_run::form_word(value, k_digits));
  if (cell_string(text) != std::to_string(value))
    problems.push_back("a form gave " + cell_string(text) + " for " + std::to_string(value));
  std::int32_t position = 1;
  if (varno::signed_decimal(text, position) != value)
    problems.push_back("the reader did not read back " + std::to_string(value));
}

void worker(int thread, std::vector<std::string>& problems) {
  for (int round = 0; round < k_rounds && problems.size() < 10; ++round) {
    string_round(thread, round, problems);
    number_round(thread, round, problems);
    raising_round(thread, round, problems);
  }
}

TEST(Threads, StringsNumbersAndRaisesOnManyThreadsLeaveTheStoreSound) {
  store_ledger::start();
  std::vector<std::vector<std::string>> problems(k_threads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) threads.emplace_back(worker, t, std::ref(problems[t]));
    for (std::thread& t : threads) t.join();
  }
  for (int t = 0; t < k_threads; ++t) EXPECT_EQ(problems[t], std::vector<std::string>{}) << t;
  // Every thread's records and exception state gave their cells back when it ended.
  EXPECT_EQ(store_ledger::live_bytes(), 0);
  EXPECT_EQ(store_ledger::check_lists(0).problems, std::vector<std::string>{});
}

// Nested unwinds on many threads: in every round a raise with a hunk subject leaves two frames
// whose clean-ups open a handler procedure that raises with a hunk subject of its own. Each inner
// handler must find its own exception, the outer handler its own (and the last frame left), and
// afterwards nothing of the store is live: what each nested unwind copied went back.
const Procedure k_nested_catcher{"THREADS$NESTED.CATCHER", 0, CleanUp::handler, 21};
const Procedure k_drained_outer{"THREADS$DRAINED.OUTER", 0};
const Procedure k_drained_inner{"THREADS$DRAINED.INNER", 0};

struct NestedRound {
  int thread = 0;
  int round = 0;
  std::vector<std::string> events;
  std::vector<std::string>* problems = nullptr;
};
thread_local NestedRound t_nested;

void expect_current(const std::string& message, const std::string& name,
                    const std::string& subject) {
  const varno::ExceptionRecord& r = varno::current_exception();
  const std::string form =
      cell_string(OwnedCell::adopt(varno::form_method_name(OwnedCell::adopt(new_cell(subject)))));
  if (cell_string(r.message) != message || cell_string(r.name) != name ||
      cell_string(r.subject_form) != form)
    t_nested.problems->push_back("the handler found \"" + cell_string(r.message) + "\" from " +
                                 cell_string(r.name) + " where " + name + " raised");
}

std::string nested_subject(const char* who) {
  return std::string(who) + "-" + std::to_string(t_nested.thread) + "-" +
         std::string(static_cast<std::size_t>(4 + t_nested.round % 50), 's');
}

struct CleanUpOpensHandler {
  const char* frame;
  ~CleanUpOpensHandler() {
    static const Procedure k_inner_catcher{"THREADS$INNER.CATCHER", 0, CleanUp::handler, 31};
    run_handler(
        k_inner_catcher,
        [] {
          OwnedCell subject = OwnedCell::adopt(new_cell(nested_subject("inner")));
          raise_exception(program_message(5), subject, 32);
        },
        [this] {
          expect_current(cell_string(message_of(program_message(5))), "THREADS$INNER.CATCHER",
                         nested_subject("inner"));
          t_nested.events.push_back(std::string("inner handler in ") + frame);
        });
  }
};

void nested_round(int thread, int round, std::vector<std::string>& problems) {
  t_nested = NestedRound{thread, round, {}, &problems};
  run_handler(
      k_nested_catcher,
      [] {
        Frame outer(k_drained_outer);
        CleanUpOpensHandler outer_clean_up{"outer"};
        Frame inner(k_drained_inner);
        CleanUpOpensHandler inner_clean_up{"inner"};
        OwnedCell subject = OwnedCell::adopt(new_cell(nested_subject("outer")));
        raise_exception(program_message(3), subject, 22);
      },
      [] {
        expect_current(cell_string(message_of(program_message(3))), "THREADS$DRAINED.INNER",
                       nested_subject("outer"));
        if (cell_string(OwnedCell::adopt(passed_from_name())) != "THREADS$DRAINED.OUTER")
          t_nested.problems->push_back("the outer handler was passed from another frame");
        t_nested.events.push_back("outer handler");
      });
  const std::vector<std::string> expected = {"inner handler in inner", "inner handler in outer",
                                             "outer handler"};
  if (t_nested.events != expected) problems.push_back("the handlers ran out of order");
}

TEST(Threads, NestedUnwindsOnManyThreadsGoOnAndLeaveTheStoreSound) {
  constexpr int k_nested_rounds = 1'000;  // per thread
  store_ledger::start();
  std::vector<std::vector<std::string>> problems(k_threads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
      threads.emplace_back([t, &problems] {
        for (int round = 0; round < k_nested_rounds && problems[t].size() < 10; ++round)
          nested_round(t, round, problems[t]);
      });
    for (std::thread& t : threads) t.join();
  }
  for (int t = 0; t < k_threads; ++t) EXPECT_EQ(problems[t], std::vector<std::string>{}) << t;
  EXPECT_EQ(store_ledger::live_bytes(), 0);
  EXPECT_EQ(store_ledger::check_lists(0).problems, std::vector<std::string>{});
}

// Two threads write a file each and read it back line by line at the same time: read_line
// shares one line buffer between the threads, under the stream lock.
void write_and_read_back(int thread, const std::string& path, std::vector<std::string>& problems) {
  constexpr int k_lines = 400;
  OwnedCell name = OwnedCell::adopt(new_cell(path));
  auto line_text = [thread](int i) {
    return "thread " + std::to_string(thread) + " line " + std::to_string(i) + " " +
           std::string(static_cast<std::size_t>(i % 90), static_cast<char>('a' + thread));
  };
  Stream out = k_no_stream;
  if (create_output(name, &out) != 0) {
    problems.push_back("the file could not be created");
    return;
  }
  for (int i = 0; i < k_lines; ++i) {
    OwnedCell text = OwnedCell::adopt(new_cell(line_text(i) + "\n"));
    if (write_cell(text, out) != 0) problems.push_back("a write failed");
  }
  if (close_stream(&out) != 0) problems.push_back("the close failed");
  Stream in = k_no_stream;
  if (open_input(name, &in) != 0) {
    problems.push_back("the file could not be opened");
    return;
  }
  for (int i = 0; i < k_lines && problems.size() < 10; ++i) {
    Cell line = 0;
    read_line(&line, in);
    OwnedCell owned = OwnedCell::adopt(line);
    if (cell_string(owned) != line_text(i)) problems.push_back("line " + std::to_string(i));
  }
  close_stream(&in);
  std::remove(path.c_str());
}

TEST(Threads, StreamsOnTwoThreadsKeepTheirOwnLines) {
  std::vector<std::string> problems[2];
  const char* dir = std::getenv("TMPDIR");
  const std::string base = std::string(dir != nullptr ? dir : "/tmp") + "/varno-threads-" +
                           std::to_string(getpid()) + "-";
  std::thread a(write_and_read_back, 0, base + "0", std::ref(problems[0]));
  std::thread b(write_and_read_back, 1, base + "1", std::ref(problems[1]));
  a.join();
  b.join();
  EXPECT_EQ(problems[0], std::vector<std::string>{});
  EXPECT_EQ(problems[1], std::vector<std::string>{});
}

// One thread's raise leaves the other threads' records as they were.
TEST(Threads, EachThreadHasItsOwnFirstChanceRecords) {
  std::atomic<int> step{0};
  std::string other_message;
  std::thread other([&] {
    run_handler(
        k_catcher,
        [] {
          Frame frame(k_thrower);
          raise_exception(program_message(7), 0, 3);
        },
        [] {});
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    other_message = cell_string(varno::current_exception().message);
  });
  while (step.load() != 1) std::this_thread::yield();
  run_handler(
      k_catcher,
      [] {
        Frame frame(k_thrower);
        raise_exception(program_message(9), 0, 4);
      },
      [] {});
  step = 2;
  other.join();
  EXPECT_EQ(other_message, "ERROR:  Argument set twice.");
  EXPECT_EQ(cell_string(varno::current_exception().message), "ERROR:  Ambiguous keyword.");
  EXPECT_EQ(varno::current_exception().line, 4);
  varno::reset_exception_records();
  reset_exception_state();
}

}  // namespace
