// Reading forms: fields, integer form summaries and real form summaries.
#include "runtime/forms/internal/form_text.h"
#include "tests/forms/forms_fixture.h"
#include "tests/support/case_names.h"

using namespace varno;

namespace {

using namespace forms_test;
using varno_run::FormField;
using varno_run::IntegerFormSummary;

// Positions count from 1, and next is the position just after the field. The sign of the count
// carries the '#': "d#" reads as -1 and "Z5#" as -5. The expected letter is upper case even where
// the form has a small one.
struct FieldCase {
  const char* form;
  std::int32_t position;
  std::int32_t next;
  char letter;
  std::int16_t count;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << "\"" << c.form << "\" at " << c.position;
}

class FieldReading : public FormsTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldReading, GivesPositionLetterAndCount) {
  const FieldCase& c = GetParam();
  const FormField f = varno_run::parse_form_field(Text(c.form), c.position);
  EXPECT_EQ(f.next, c.next) << c.form << " at " << c.position;
  EXPECT_EQ(f.letter, static_cast<std::uint8_t>(c.letter)) << c.form << " at " << c.position;
  EXPECT_EQ(f.count, c.count) << c.form << " at " << c.position;
}

// Counts of one letter add up: in "DD5" the first D gives 1 and the repeated one 5, so 6. A number
// with no letter before it stands for D places, and after '=' the count repeats the literal
// character, so "=x5" gives 5. '.' and 'e' come back with count 0; "e12" therefore ends at 2,
// before its digits.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldReading,
    ::testing::Values(FieldCase{"d#.d5", 1, 3, 'D', -1}, FieldCase{"d#.d5", 3, 4, '.', 0},
                      FieldCase{"d#.d5", 4, 6, 'D', 5}, FieldCase{"dd", 1, 2, 'D', 1},
                      FieldCase{"5", 1, 2, 'D', 5}, FieldCase{"DDD", 1, 4, 'D', 3},
                      FieldCase{"DD5", 1, 4, 'D', 6}, FieldCase{"Z5#x", 1, 4, 'Z', -5},
                      FieldCase{"e12", 1, 2, 'E', 0}, FieldCase{"=x5D", 1, 4, '=', 5},
                      FieldCase{"D127", 1, 5, 'D', 127},  // the largest the byte holds
                      FieldCase{"D10", 1, 4, 'D', 10}, FieldCase{"N", 1, 2, 'N', 1},
                      FieldCase{",,", 1, 3, ',', 2}),
    [](const auto& info) {
      // The form "d#.d5" is read from three positions, so the position joins the form in the case
      // name.
      return varno_test::case_name(
          info.index, std::string(info.param.form) + "@" + std::to_string(info.param.position));
    });

// "D127" above still reads, while "D256" raises. Position 0 raises too, since positions count from
// 1. raise_of gives an empty optional when the call returns normally, so each result is asserted
// before it is dereferenced.
TEST_F(FormsTest, FieldErrors) {
  auto r = raise_of([] { (void)varno_run::parse_form_field(Text("D256"), 1); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  An integer decimal constant is too big.");
  r = raise_of([] { (void)varno_run::parse_form_field(Text("D"), 0); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->code, 13);
  EXPECT_EQ(r->message, "ERROR:  Function index <= 0.");
}

// In tail, 0 stands for a form that a closing '#' lets grow and -1 for one of fixed width; "NND",
// with its N places, gives 1. rounding counts Z places to the right of a digit letter: "DDZZ" has
// 2, while the Z places of "ZZDD" come first and give 0.
struct SummaryCase {
  const char* form;
  int radix, tail, places, rounding, leads, is_signed;
};

void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << "\"" << c.form << "\"";
}

class IntegerReading : public FormsTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(IntegerReading, Summarises) {
  const SummaryCase& c = GetParam();
  // A named local, not a temporary, because its cell is compared with the summary's form after the
  // call.
  Text form(c.form);
  const IntegerFormSummary s = varno_run::format_integer(form);
  EXPECT_EQ(s.radix, c.radix) << c.form;
  EXPECT_EQ(s.tail_places, c.tail) << c.form;
  EXPECT_EQ(s.places, c.places) << c.form;
  EXPECT_EQ(s.rounding_places, c.rounding) << c.form;
  EXPECT_EQ(s.lead_places, c.leads) << c.form;
  EXPECT_EQ(s.is_signed, c.is_signed) << c.form;
  // The empty form is summarised with the same numbers as "MD#", so its form cell is left
  // unchecked.
  if (*c.form != '\0') {
    EXPECT_EQ(s.form, form.cell.get());
  }
}

// Commas and literals take no place: "DDD,DDD,DDD" has 9 and "=D5", a D printed five times, has 0.
// A run of S gives up one place to the sign, so "SSSD" has 3 places where "MMMD" has 4. The '#' of
// "#D" stands before the digit and counts as a lead place, so the tail stays -1. T places count in
// places but not in rounding: "DDDTT" gives 5 and 0.
INSTANTIATE_TEST_SUITE_P(
    Summaries, IntegerReading,
    ::testing::Values(
        SummaryCase{"", 10, 0, 2, 0, 1, 1}, SummaryCase{"MD#", 10, 0, 2, 0, 1, 1},
        SummaryCase{"d#", 10, 0, 1, 0, 0, 0}, SummaryCase{"Z4D", 10, -1, 5, 0, 0, 0},
        SummaryCase{"5", 10, -1, 5, 0, 0, 0}, SummaryCase{"D0", 10, -1, 1, 0, 0, 0},
        SummaryCase{"=D5", 10, -1, 0, 0, 0, 0}, SummaryCase{"DDZZ", 10, -1, 4, 2, 0, 0},
        SummaryCase{"ZZDD", 10, -1, 4, 0, 0, 0}, SummaryCase{"ZD", 10, -1, 2, 0, 0, 0},
        SummaryCase{"SSSD", 10, -1, 3, 0, 3, 1}, SummaryCase{"MMMD", 10, -1, 4, 0, 3, 1},
        SummaryCase{"$$$$D", 10, -1, 4, 0, 4, 0}, SummaryCase{"******", 10, -1, 6, 0, 6, 0},
        SummaryCase{"hhhh", 16, -1, 4, 0, 0, 0}, SummaryCase{"B#", 2, 0, 1, 0, 0, 0},
        SummaryCase{"OOO", 8, -1, 3, 0, 0, 0}, SummaryCase{"DDDTT", 10, -1, 5, 0, 0, 0},
        SummaryCase{"NND", 10, 1, 3, 0, 0, 0}, SummaryCase{"=#H#", 16, 0, 1, 0, 0, 0},
        SummaryCase{"#D", 10, -1, 1, 0, 1, 0}, SummaryCase{"DDD,DDD,DDD", 10, -1, 9, 0, 0, 0},
        SummaryCase{"D10", 10, -1, 10, 0, 0, 0}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

struct RealReading {
  const char* form;
  varno_run::forms::RealFormSummary expected;
};

TEST_F(FormsTest, RealFormReadings) {
  using varno_run::forms::FormRef;
  using varno_run::forms::read_real_form;
  // point and exponent_position count from 1, with 0 for none. As in the fields above, a negative
  // number of places means a '#': "MD#" before the point gives -2, one for M and one for D.
  struct Case {
    const char* form;
    int point, integer, fraction, minus, sign, inner, leading;
    bool truncate, exponent;
    int exponent_position;
  };
  // An S or the first '$' adds no integer place, so "SD#" gives -1 and "$$$D" gives 3. The E in
  // "=E.D" is a literal and must not start an exponent.
  for (const Case& c : {
           Case{"d#.d5", 3, -1, 5, 0, 0, 0, 0, false, false, 0},
           Case{"MD#.ZN4", 4, -2, 5, 1, 0, 5, 0, false, false, 0},
           Case{"MZ.Z5eMD#", 3, 2, 5, 1, 0, 6, 0, false, true, 6},
           Case{"D.DT", 2, 1, 2, 0, 0, 0, 0, true, false, 0},
           Case{"D#.D#E", 3, -1, -1, 0, 0, 0, 0, false, true, 6},
           Case{"SD#.D2", 4, -1, 2, 0, 1, 0, 0, false, false, 0},
           Case{"$$$D", 0, 3, 0, 0, 0, 0, 0, false, false, 0},
           Case{"ZZD", 0, 3, 0, 0, 0, 0, 2, false, false, 0},
           Case{"=E.D", 3, 0, 1, 0, 0, 0, 0, false, false, 0},
       }) {
    const auto s = read_real_form(FormRef::of(c.form));
    EXPECT_EQ(s.point, c.point) << c.form;
    EXPECT_EQ(s.integer_places, c.integer) << c.form;
    EXPECT_EQ(s.fraction_places, c.fraction) << c.form;
    EXPECT_EQ(s.minus_places, c.minus) << c.form;
    EXPECT_EQ(s.sign_places, c.sign) << c.form;
    EXPECT_EQ(s.inner_places, c.inner) << c.form;
    EXPECT_EQ(s.leading_places, c.leading) << c.form;
    EXPECT_EQ(s.truncate, c.truncate) << c.form;
    EXPECT_EQ(s.exponent, c.exponent) << c.form;
    EXPECT_EQ(s.exponent_position, c.exponent_position) << c.form;
  }
}

}  // namespace
