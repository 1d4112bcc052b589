// The never-raising forms: texts as the language's procedures give them, refused forms as a
// status, and a buffer too small for the text.
#include "runtime/forms/formatting.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/forms/forms.h"

using namespace varno;

namespace {

// One row drives both entries, the one returning a string and the one filling a buffer, so they
// cannot drift apart unnoticed.
struct RealCase {
  double value;
  const char* form;
  const char* text;  // nullptr: the form is refused
};

class RealFormsIntoText : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFormsIntoText, GiveTheLanguagesTextOrRefuseTheForm) {
  const RealCase& c = GetParam();
  FormStatus status = FormStatus::ok;
  const std::string text = form_real_text(c.value, c.form, &status);
  // The longest text in the table has ten characters, so too_small cannot come up here.
  std::array<char, 64> buffer{};
  const FormResult r = form_real(c.value, c.form, buffer);
  // The early return also keeps the null text out of the string comparisons below, where it would
  // be undefined behaviour.
  if (c.text == nullptr) {
    EXPECT_EQ(status, FormStatus::bad_form) << c.form;
    EXPECT_EQ(text, "");
    EXPECT_EQ(r.status, FormStatus::bad_form);
    EXPECT_EQ(r.length, 0u);
    return;
  }
  EXPECT_EQ(status, FormStatus::ok) << c.form;
  EXPECT_EQ(text, c.text) << c.form;
  // This must stop the test on failure: a too_small result carries the length that was needed,
  // which may exceed the buffer, and the next line reads r.length characters.
  ASSERT_EQ(r.status, FormStatus::ok);
  EXPECT_EQ(std::string(buffer.data(), r.length), c.text);
  // The same text as the language's own procedure.
  const OwnedCell form = OwnedCell::adopt(new_cell(c.form));
  const OwnedCell expected = OwnedCell::adopt(varno_run::form_double(c.value, form));
  EXPECT_EQ(text, cell_string(expected));
}

// The last kept place is rounded: 3.14159 through "MD#.Z3" gives 3.142. The empty form prints the
// value without a fixed number of places.
INSTANTIATE_TEST_SUITE_P(Table, RealFormsIntoText,
                         ::testing::Values(RealCase{3.14159, "MD#.Z3", "3.142"},
                                           RealCase{-2.5, "MD#.Z2", "-2.50"},
                                           RealCase{1234.5, "", "1234.5"},
                                           RealCase{-2.5, "MZ.Z5eMD#", "-2.50000e0"},
                                           RealCase{159.15494309189535, "d#.d5", "159.15494"},
                                           RealCase{1.0, "Q.Q", nullptr}));

// "Z4D" is four Z places and one D, five in all, so 42 is filled with zeros to "00042".
TEST(IntegerFormsIntoText, GiveTheLanguagesTextOrRefuseTheForm) {
  EXPECT_EQ(form_integer_text(-1234, "MD#"), "-1234");
  EXPECT_EQ(form_integer_text(255, "H#"), "FF");
  std::array<char, 8> buffer{};
  const FormResult r = form_integer(42, "Z4D", buffer);
  EXPECT_EQ(r.status, FormStatus::ok);
  EXPECT_EQ(std::string(buffer.data(), r.length), "00042");
}

// "3.142" needs five characters and the buffer has four. The length then tells the caller what
// size to retry with, and the x filling shows up even a partial write.
TEST(FormsIntoABuffer, SayWhatATooSmallBufferNeeds) {
  std::array<char, 4> small{'x', 'x', 'x', 'x'};
  const FormResult r = form_real(3.14159, "MD#.Z3", small);
  EXPECT_EQ(r.status, FormStatus::too_small);
  EXPECT_EQ(r.length, 5u);
  EXPECT_EQ(std::string(small.data(), small.size()), "xxxx");  // nothing written
}

TEST(FormsThatAreRefused, LeaveTheProgramGoingAndTheNextFormWorks) {
  for (int i = 0; i < 100; ++i) {
    // Set afresh on each pass, so that a bad_form left from the pass before cannot satisfy the
    // check.
    FormStatus status = FormStatus::ok;
    EXPECT_EQ(form_real_text(1.0, "Q.Q", &status), "");
    EXPECT_EQ(status, FormStatus::bad_form);
  }
  // After a hundred refusals a good form still has to print, which fails if a refusal leaves state
  // behind.
  EXPECT_EQ(form_real_text(2.0, "MD#.Z1"), "2.0");
}

}  // namespace

namespace {

// The prefix of 10^exponent's group and the digits before the point, on both sides of every
// boundary, below atto and above exa.
TEST(SiPrefixes, GroupTheExponentByThreesFromAttoToExa) {
  // From -18 to 20 the power is the exponent rounded down to a multiple of 3, and the digits
  // before the point are exponent - power + 1: -4 gives -6 and 3. Above that the power stays at
  // 18, so 23 needs 6 digits. Below atto there is no prefix and the power is 0, so -19 gives -18.
  const struct {
    int exponent;
    const char* ascii;
    const char* utf8;
    int power;
    int integer_digits;
  } cases[] = {
      {0, "", "", 0, 1},          {2, "", "", 0, 3},       {3, "k", "k", 3, 1},
      {-1, "m", "m", -3, 3},      {-3, "m", "m", -3, 1},   {-4, "u", "\u00b5", -6, 3},
      {-6, "u", "\u00b5", -6, 1}, {-15, "f", "f", -15, 1}, {-18, "a", "a", -18, 1},
      {-19, "", "", 0, -18},      {11, "G", "G", 9, 3},    {18, "E", "E", 18, 1},
      {20, "E", "E", 18, 3},      {23, "E", "E", 18, 6},
  };
  for (const auto& c : cases) {
    // Names the exponent in a failure message, since the rows share the same checks.
    SCOPED_TRACE(c.exponent);
    const SiPrefix ascii = si_prefix(c.exponent, false);
    EXPECT_EQ(ascii.prefix, c.ascii);
    EXPECT_EQ(ascii.power, c.power);
    EXPECT_EQ(ascii.integer_digits, c.integer_digits);
    EXPECT_EQ(si_prefix(c.exponent, true).prefix, c.utf8);
  }
}

}  // namespace
