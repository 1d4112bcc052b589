// Forms that ask for more than their counters hold: every entry refuses them with a report
// instead of letting the count wrap, and the largest counts each counter holds still print.
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/forms/forms_fixture.h"

using namespace varno;

namespace {

using namespace forms_test;

constexpr const char* k_too_big = "ERROR:  An integer decimal constant is too big.";
constexpr const char* k_invalid_real = "ERROR:  Invalid floating point format.";

enum class Entry { integer, real, string, field };

struct LimitCase {
  const char* name;
  Entry entry;
  std::string form;
  const char* message;
  std::int32_t line;
  const char* procedure;
};

std::string repeated(char c, std::size_t n) {
  return std::string(n, c);
}

// The texts one after another (append, not operator+, which GCC 12 warns about falsely here).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

// The case's name: the form may be thousands of characters long.
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class CountsBeyondTheirCounters : public FormsTest,
                                  public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CountsBeyondTheirCounters, RaiseTheFormsReport) {
  const LimitCase& c = GetParam();
  auto r = raise_of([&] {
    switch (c.entry) {
      case Entry::integer:
        (void)cell_text(5, c.form);
        break;
      case Entry::real:
        (void)double_text(159.15494, c.form);
        break;
      case Entry::string:
        (void)text_of(varno_run::form_string(Text("ab"), Text(c.form)));
        break;
      case Entry::field:
        (void)varno_run::parse_form_field(Text(c.form), 1);
        break;
    }
  });
  ASSERT_TRUE(r.has_value()) << c.name;
  EXPECT_EQ(r->message, c.message) << c.name;
  EXPECT_EQ(r->line, c.line) << c.name;
  EXPECT_EQ(r->procedure, c.procedure) << c.name;
  EXPECT_EQ(r->subject, c.form) << c.name;
}

constexpr const char* k_reader = "VARNO_RUN$FORMAT.INTEGER";
constexpr const char* k_formatter = "VARNO_RUN$FORMAT.CELL";
constexpr const char* k_field = "VARNO_RUN$PARSE.FORM.FIELD";
constexpr const char* k_double = "VARNO_RUN$FORMAT.DOUBLE";
constexpr const char* k_string = "VARNO_RUN$FORM.STRING";

INSTANTIATE_TEST_SUITE_P(
    Limits, CountsBeyondTheirCounters,
    ::testing::Values(
        // The reader's 16-bit count: 65537 and 2^32 + 1 once wrapped to 1, 32768 to negative.
        LimitCase{"reader 65537", Entry::integer, "D65537", k_too_big, 58, k_reader},
        LimitCase{"reader 2^32+1", Entry::integer, "D4294967297", k_too_big, 58, k_reader},
        LimitCase{"reader 32768", Entry::integer, "D32768", k_too_big, 58, k_reader},
        LimitCase{"reader 65536", Entry::integer, "MD65536", k_too_big, 58, k_reader},
        LimitCase{"reader long run", Entry::integer, joined({"D", repeated('9', 40)}), k_too_big,
                  58, k_reader},
        // The formatter's signed byte: the reader holds these, the formatter does not.
        LimitCase{"formatter 128", Entry::integer, "D128", k_too_big, 96, k_formatter},
        LimitCase{"formatter 256", Entry::integer, "D256", k_too_big, 96, k_formatter},
        LimitCase{"formatter 257", Entry::integer, "=x257D", k_too_big, 96, k_formatter},
        // A field's repeat byte, its 16-bit count, and the real summary's 16-bit counts.
        LimitCase{"field repeat 128", Entry::field, "D128", k_too_big, 30, k_field},
        LimitCase{"field run 32768", Entry::field, repeated('D', 32768), k_invalid_real, 31,
                  k_field},
        LimitCase{"field run and repeat", Entry::field, joined({repeated('D', 32700), "99"}),
                  k_invalid_real, 31, k_field},
        LimitCase{"real point past 32767", Entry::real, joined({repeated('Z', 32766), "D.D5"}),
                  k_invalid_real, 42, k_double},
        LimitCase{"real integer places", Entry::real,
                  joined({repeated('D', 20000), repeated('d', 20000)}), k_invalid_real, 42,
                  k_double},
        LimitCase{"real fraction places", Entry::real,
                  joined({"D.", repeated('D', 30000), repeated('d', 3000)}), k_invalid_real, 42,
                  k_double},
        LimitCase{"real repeat 128", Entry::real, "D128.D", k_too_big, 30, k_field},
        // A string form's byte: 256 once wrapped to 0 (a removal), 300 to 44.
        LimitCase{"string 256", Entry::string, "-256", k_too_big, 74, k_string},
        LimitCase{"string 300", Entry::string, "-300", k_too_big, 74, k_string}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The largest count of each counter still prints in full.
TEST_F(FormsTest, CountsAtTheirLimitsPrint) {
  EXPECT_EQ(cell_text(5, "D127"), joined({repeated(' ', 126), "5"}));
  EXPECT_EQ(cell_text(5, "Z127"), joined({repeated('0', 126), "5"}));
  EXPECT_EQ(text_of(varno_run::form_string(Text("ab"), Text("-255"))), repeated('-', 255));
  EXPECT_EQ(varno_run::parse_form_field(Text("D127"), 1).count, 127);
  EXPECT_EQ(varno_run::parse_form_field(Text(repeated('D', 32767)), 1).count, 32767);
  EXPECT_EQ(varno_run::parse_form_field(Text(joined({repeated('D', 32767), "#"})), 1).count,
            -32767);
  // A form without counts is held by no narrow counter: 40,000 places print.
  EXPECT_EQ(cell_text(5, repeated('D', 40000)), joined({repeated(' ', 39999), "5"}));
  // 32,000 integer places and a point at 32,002: the summary holds them.
  const std::string wide = double_text(159.15494, joined({repeated('Z', 32000), "D.D5"}));
  EXPECT_EQ(wide, joined({repeated('0', 31998), "159.15494"}));
  EXPECT_EQ(double_text(1.0, joined({"D.", repeated('D', 32767)})).size(), 32769u);
}

}  // namespace
