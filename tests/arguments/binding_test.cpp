// Binding process arguments to a signature's parameters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/arguments/arguments.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace {

using varno_test::capture_raise;
using varno_test::Raised;

struct Declared {
  std::string key;
  std::uint32_t kind;
  std::string fallback;  // the default
};

// Where a binding is expected to fail: a row of the program message table, the line and the
// raising procedure.
struct Failure {
  int row;
  std::int32_t line;
  std::string procedure;
};

const Failure k_final_argument{5, 126, "VARNO$ARGUMENT.POSITIONAL"};
const Failure k_too_many{6, 20, "VARNO$SET.POSITIONAL"};
const Failure k_set_twice{7, 33, "VARNO$SET.POSITIONAL"};
const Failure k_duplicate{8, 33, "VARNO$KEYWORD.PARAMETER"};
const Failure k_ambiguous{9, 37, "VARNO$KEYWORD.PARAMETER"};
const Failure k_no_closing_delimiter{22, 111, "VARNO$UNQUOTE..STRING"};

struct Outcome {
  std::vector<std::string> values;
  Raised raised;
  int status = 0;
};

// A signature declared from a table, as a program's root procedure declares its own.
class Command {
 public:
  explicit Command(const std::vector<Declared>& declared) : params_(declared.size()) {
    varno::signature(signature_, constant_cell("TEST"), static_cast<std::int32_t>(declared.size()),
                     params_.data(), 0, constant_cell("A test command."));
    for (const Declared& d : declared) {
      OwnedCell key = OwnedCell::adopt(new_cell(d.key));
      OwnedCell fallback = OwnedCell::adopt(new_cell(d.fallback));
      varno::parameter(signature_, key, 3, d.kind, fallback, 0, 0, 0, 0);
    }
  }

  const varno::Signature& signature() const { return signature_; }

  // Binds `arguments` (after the program's own name) into a fresh value array.
  Outcome bind(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"test"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::vector<OwnedCell> values(params_.size());
    Outcome out;
    out.raised = capture_raise([&] {
      out.status = varno::argument_positional(
          static_cast<std::int32_t>(arguments.size() + 1), argv.data(), signature_,
          static_cast<std::int32_t>(values.size()), values.data());
    });
    for (const OwnedCell& v : values) out.values.push_back(cell_string(v));
    return out;
  }

 private:
  std::vector<varno::Parameter> params_;
  varno::Signature signature_;
};

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += "\xAB" + i + "\xBB ";
  return s;
}

struct BindCase {
  std::vector<std::string> arguments;
  std::vector<std::string> values;  // after binding, or bound so far when it fails
  std::optional<Failure> failure;
};

void expect_bindings(Command& command, const std::vector<BindCase>& cases) {
  for (const BindCase& c : cases) {
    SCOPED_TRACE("arguments: " + joined(c.arguments));
    Outcome out = command.bind(c.arguments);
    EXPECT_EQ(out.values, c.values);
    if (!c.failure) {
      EXPECT_FALSE(out.raised.raised) << cell_string(message_of(out.raised.identity));
      EXPECT_EQ(out.status, 1);
      continue;
    }
    ASSERT_TRUE(out.raised.raised);
    EXPECT_EQ(cell_string(message_of(out.raised.identity)),
              cell_string(message_of(program_message(c.failure->row))));
    EXPECT_EQ(out.raised.identity, program_message(c.failure->row));
    EXPECT_EQ(out.raised.kind, 0u);
    EXPECT_EQ(out.raised.line, c.failure->line);
    EXPECT_EQ(out.raised.procedure, c.failure->procedure);
    EXPECT_EQ(out.raised.subject, "");
    EXPECT_EQ(out.raised.code, -4);
  }
}

Command zeltra() {
  return Command({{"R", 50, "0"}, {"C", 50, "0"}, {"F", 50, "0"}});
}

TEST(Binding, ZeltraSignature) {
  Command command = zeltra();
  expect_bindings(command, {
                               {{}, {"0", "0", "0"}, {}},
                               {{"-R", "1000", "-C", "0.1"}, {"1000", "0.1", "0"}, {}},
                               {{"-r", "1000", "-c", "0.1"}, {"1000", "0.1", "0"}, {}},
                               {{"1000", "0.1"}, {"1000", "0.1", "0"}, {}},
                               {{"-R", "1000", "0.1"}, {"1000", "0.1", "0"}, {}},
                               {{"-F", "50", "1000"}, {"1000", "0", "50"}, {}},
                               {{"-C", "0.1", "1000", "5"}, {"1000", "0.1", ""}, k_set_twice},
                               {{"-R", "-5"}, {"-5", "0", "0"}, {}},
                               {{"-", "-5"}, {"-5", "0", "0"}, {}},
                               {{"-R=100"}, {"-R=100", "0", "0"}, {}},
                               {{"-X", "5"}, {"-X", "5", "0"}, {}},
                               {{"1", "2", "3", "4"}, {"1", "2", "3"}, k_too_many},
                               {{"-R"}, {"", "", ""}, k_final_argument},
                               {{"-R", "1", "-R", "2"}, {"1", "", ""}, k_set_twice},
                               {{""}, {"\"\"", "0", "0"}, {}},
                               // More of the same rules.
                               {{"1000", "0.1", "50"}, {"1000", "0.1", "50"}, {}},
                               {{"-F", "50", "-C", "1", "2"}, {"2", "1", "50"}, {}},
                               {{"-"}, {"", "", ""}, k_final_argument},
                               {{"1", "2", "3", "-"}, {"1", "2", "3"}, k_final_argument},
                               {{"1", "2", "3", "-", "4"}, {"1", "2", "3"}, k_too_many},
                               {{"1", "-F", "-"}, {"1", "0", "-"}, {}},
                               {{"--", "5"}, {"--", "5", "0"}, {}},
                               {{"-", "-", "5"}, {"-", "5", "0"}, {}},
                               {{"-R", "1", "-"}, {"1", "", ""}, k_final_argument},
                               {{"-C", "0", "-F", "0"}, {"0", "0", "0"}, {}},
                               {{"-Rx", "1"}, {"-Rx", "1", "0"}, {}},
                           });
}

TEST(Binding, AnUnhandledBindingErrorIsReported) {
  Command command = zeltra();
  Outcome out = command.bind({"-R", "1", "-R", "2"});
  ASSERT_TRUE(out.raised.raised);
  EXPECT_EQ(out.raised.report,
            "\r\nERROR:  Argument set twice.\r\n"
            "(Varno$Set.Positional @ 33)  Terminating after a fatal exception occured.\r\n");
  EXPECT_EQ(out.raised.code, -4);
}

TEST(Binding, PrefixesAndExactKeys) {
  Command rates({{"RATE", 50, ""}, {"RANGE", 50, ""}});
  expect_bindings(rates, {
                             {{"-RA", "1"}, {"", ""}, k_ambiguous},
                             {{"-ra", "1"}, {"", ""}, k_ambiguous},
                             {{"-RAT", "1"}, {"1", ""}, {}},
                             {{"-rate", "1"}, {"1", ""}, {}},
                             {{"-Ran", "2", "1"}, {"1", "2"}, {}},
                             {{"-RATES", "1"}, {"-RATES", "1"}, {}},
                             {{"-R", "1"}, {"", ""}, k_ambiguous},
                         });
  // A key equal to the typed keyword wins over the keys it abbreviates, in either order.
  Command exact_first({{"RA", 50, ""}, {"RATE", 50, ""}});
  expect_bindings(exact_first,
                  {{{"-RA", "1"}, {"1", ""}, {}}, {{"-R", "1"}, {"", ""}, k_ambiguous}});
  // Also when the equal key comes after two keys that it abbreviates.
  Command exact_last({{"RATE", 50, ""}, {"RANGE", 50, ""}, {"RA", 50, ""}});
  expect_bindings(exact_last, {{{"-ra", "1"}, {"", "", "1"}, {}}});
  Command exact_between({{"RATE", 50, ""}, {"RA", 50, ""}, {"RANGE", 50, ""}});
  expect_bindings(exact_between, {{{"-ra", "1"}, {"", "1", ""}, {}}});
  // Two keys equal to it.
  Command duplicate({{"RATE", 50, ""}, {"RATE", 50, ""}});
  expect_bindings(duplicate, {
                                 {{"-RATE", "1"}, {"", ""}, k_duplicate},
                                 {{"-RAT", "1"}, {"", ""}, k_ambiguous},
                                 {{"1", "2"}, {"1", "2"}, {}},
                             });
  Command duplicate_after({{"RATE", 50, ""}, {"RANGE", 50, ""}, {"RA", 50, ""}, {"RA", 50, ""}});
  expect_bindings(duplicate_after, {{{"-RA", "1"}, {"", "", "", ""}, k_duplicate}});
  // A key declared in lower case never matches.
  Command lower({{"rate", 50, ""}});
  expect_bindings(lower, {{{"-rate"}, {"-rate"}, {}}});
}

TEST(Binding, KeywordLookup) {
  Command rates({{"RATE", 50, ""}, {"RANGE", 50, ""}, {"X", 50, ""}});
  struct LookupCase {
    std::string typed;
    std::int32_t number;
  };
  const LookupCase cases[] = {
      {"-RAT", 1}, {"-rAnG", 2}, {"-x", 3}, {"-RATES", 0}, {"-Y", 0}, {"/X", 3},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.typed);
    OwnedCell typed = OwnedCell::adopt(new_cell(c.typed));
    EXPECT_EQ(varno::keyword_parameter(rates.signature(), typed), c.number);
  }
}

TEST(Binding, SwitchDeclaredFirst) {
  Command command({{"S", 273, ""}, {"A", 50, ""}, {"B", 50, "b"}});
  expect_bindings(
      command,
      {
          {{"-S", "5"}, {"1", "5", "b"}, {}},
          {{"-S", "-S"}, {"1", "", ""}, k_set_twice},
          {{"-s"}, {"1", "", "b"}, {}},
          {{"1", "2"}, {"1", "2", "b"}, {}},
          {{"5", "-S"}, {"5", "", ""}, k_set_twice},
          // -A's value does not move the next position (still S's), so -S passes it on to A, set.
          {{"-A", "1", "-S", "2"}, {"1", "1", ""}, k_set_twice},
          {{"-S", "-A", "1", "2"}, {"1", "1", "2"}, {}},
          // The switch's keyword takes no value, so the next argument is positional.
          {{"-S", "-A", "x", "y"}, {"1", "x", "y"}, {}},
          // A quoted value of a switch is unquoted at the end.
          {{"'on'"}, {"on", "", "b"}, {}},
      });
}

TEST(Binding, ListDeclaredFirst) {
  Command command({{"L", 819, ""}, {"A", 50, "a"}, {"S", 273, ""}});
  expect_bindings(command, {
                               {{"-L", "a", "b", "-c"}, {"a;b;-c", "a", ""}, {}},
                               {{"-L", "a", "-", "-b"}, {"a;-b", "a", ""}, {}},
                               {{"-L", "a", "-", "-b", "c"}, {"a;-b;c", "a", ""}, {}},
                               {{"-L", "a", "-A", "5", "b"}, {"a;b", "5", ""}, {}},
                               {{"-L", "a", "-S", "b"}, {"a;b", "a", "1"}, {}},
                               {{"-L", "a", "-L", "b"}, {"a;b", "a", ""}, {}},
                               {{"x", "y", "z"}, {"x;y;z", "a", ""}, {}},
                               {{"-L", "a", "-A"}, {"a", "", ""}, k_final_argument},
                               {{"-L"}, {"", "", ""}, k_final_argument},
                               {{"-L", "a", "-"}, {"a", "", ""}, k_final_argument},
                           });
  Command other_list({{"A", 50, ""}, {"M", 1365, ""}});
  expect_bindings(other_list, {
                                  {{"1", "2", "3"}, {"1", "2;3"}, {}},
                                  {{"-M", "x", "-y", "-a", "1"}, {"1", "x;-y"}, {}},
                              });
}

TEST(Binding, UnquotedKindsAndDefaults) {
  Command command({{"Q", 83, ""},
                   {"P", 50, ""},
                   {"T", 546, "'t'"},
                   {"D", 1092, "\"a b\""},
                   {"E", 83, "\"0\""}});
  expect_bindings(command,
                  {
                      {{"\"x\"", "\"x\""}, {"x", "\"x\"", "t", "a b", "0"}, {}},
                      {{"'x'y", "p", "\"z\""}, {"x", "p", "z", "a b", "0"}, {}},
                      {{"x'y'"}, {"x'y'", "", "t", "a b", "0"}, {}},
                      // A given value of kind 1092 is not unquoted; only its default is.
                      {{"-D", "'d'"}, {"", "", "t", "'d'", "0"}, {}},
                      {{"-Q", "'it''s'"}, {"it's", "", "t", "a b", "0"}, {}},
                      // The empty argument unquotes to the empty string for an unquoted kind.
                      {{""}, {"", "", "t", "a b", "0"}, {}},
                      // An unquoting failure leaves the values as they were bound.
                      {{"'abc"}, {"'abc", "", "", "", ""}, k_no_closing_delimiter},
                  });
  Command bad_default({{"A", 50, "1"}, {"D", 1092, "'open"}});
  expect_bindings(bad_default, {{{}, {"1", ""}, k_no_closing_delimiter}});
}

TEST(Binding, KindsAboveSixteenBitsArePlain) {
  // Read as signed 16 bits up to 65535, as 0 above it.
  Command command({{"L", 65536 + 819, ""}, {"S", 65536 + 273, "'q'"}, {"M", 65535, ""}});
  expect_bindings(command, {
                               {{"a", "b", "c"}, {"a", "b", "c"}, {}},
                               {{"-L", "a", "b"}, {"a", "b", ""}, {}},
                               {{"-S", "x"}, {"", "x", ""}, {}},
                               {{"-L", "a", "-L", "b"}, {"a", "", ""}, k_set_twice},
                           });
}

TEST(Binding, SetPositionalDirectly) {
  Command command = zeltra();
  std::vector<OwnedCell> values(3);
  OwnedCell value = OwnedCell::adopt(new_cell("12345"));
  EXPECT_EQ(varno::set_positional(command.signature(), value, 2, 3, values.data()), 3);
  EXPECT_EQ(cell_string(values[1]), "12345");
  EXPECT_NE(values[1].get(), value.get());  // a copy
  Raised r = capture_raise(
      [&] { varno::set_positional(command.signature(), value, 0, 3, values.data()); });
  EXPECT_TRUE(r.raised);
  EXPECT_EQ(r.identity, 13u);
}

// The store's lists after a run: a run that gives back every block it took leaves them as it
// found them (the lists are LIFO, so a repeated run takes and returns the same blocks).
std::vector<std::uint64_t> store_counts() {
  hunk_store::Snapshot s = hunk_store::snapshot();
  std::vector<std::uint64_t> counts(std::begin(s.class_counts), std::end(s.class_counts));
  counts.insert(counts.end(), {s.block_count, s.piece_count, s.piece_head_size, s.ring_count,
                               s.ring_total, s.regions});
  return counts;
}

// Runs `bind` once to warm the store up, then again, and expects the store's lists unchanged.
// The exception records keep copies of the latest exception until the next one: they are emptied
// before each look at the store.
template <class Bind>
void expect_no_leak(Bind&& bind) {
  bind();
  varno_test::reset_exceptions();
  std::vector<std::uint64_t> before = store_counts();
  bind();
  varno_test::reset_exceptions();
  EXPECT_EQ(store_counts(), before);
}

TEST(Binding, AFailedBindingReleasesItsTemporaries) {
  Command command({{"RESISTANCE", 50, "0"}, {"CAPACITANCE", 50, "0"}, {"FREQUENCY", 50, "0"}});
  // Every argument and keyword piece here is four characters or more, so each is a hunk:
  // 6 arguments, and per keyword lookup the typed text, its upper case and the three key heads.
  // The two values bound before "Argument set twice." stay in the array and are not released
  // by the binding.
  static const Procedure k_same{"VARNO$SET.POSITIONAL", 5};
  const std::uint64_t report = varno_test::releases_of_raise(k_same, 7, 33);
  std::uint64_t before = release_count();
  Outcome out = command.bind({"-resist", "1000.000", "-capac", "0.100000", "-resist", "2000.000"});
  std::uint64_t released = release_count() - before;
  ASSERT_TRUE(out.raised.raised);
  EXPECT_EQ(out.raised.identity, program_message(7));
  EXPECT_EQ(out.values, (std::vector<std::string>{"1000.000", "0.100000", ""}));
  // The two bound values were released with the test's value array after they were read.
  EXPECT_EQ(released, 6u + 3u * 5u + report + 2u);

  expect_no_leak([&] {
    command.bind({"-resist", "1000.000", "-capac", "0.100000", "-resist", "2000.000"});
  });
  // Failing in the keyword lookup, in the end check and in the unquoting of the defaults.
  Command rates({{"RATE.OF.FLOW", 50, ""}, {"RANGE.OF.FLOW", 1092, "'the default'"}});
  expect_no_leak([&] { rates.bind({"-range", "a long value", "-ra", "another value"}); });
  expect_no_leak([&] { rates.bind({"a long value", "-rate.of"}); });
  Command bad_default({{"QUOTED", 83, "'open quote"}, {"DEFAULT", 1092, "'never closed"}});
  expect_no_leak([&] { bad_default.bind({"-quoted", "'a long quoted value'"}); });
  expect_no_leak([&] { bad_default.bind({"'a long quoted value"}); });
}

TEST(Binding, ASuccessfulBindingKeepsOnlyItsValues) {
  Command command({{"LIST", 819, ""}, {"QUOTED", 83, "'a default'"}, {"FREQUENCY", 50, "1000"}});
  varno_test::reset_exceptions();
  std::uint64_t before = release_count();
  Outcome out = command.bind({"first", "second", "-quot", "'quoted text'"});
  std::uint64_t released = release_count() - before;
  ASSERT_FALSE(out.raised.raised);
  EXPECT_EQ(out.values, (std::vector<std::string>{"first;second", "quoted text", "1000"}));
  // Arguments: 4. Lookup: typed "quot", "QUOT", heads "LIST", "QUOT", "FREQ": 5. The list: its
  // first value and "first;" when it grows. Unquoting: the copy it takes over and the quoted
  // value it replaces. The test's three values.
  EXPECT_EQ(released, 4u + 5u + 2u + 2u + 3u);
  expect_no_leak([&] { command.bind({"first", "second", "-quot", "'quoted text'"}); });
}

}  // namespace
