// Values as engineers write them: each accepted spelling is the double nearest to its decimal
// value in SI units, and each refused text says why.
#include "designer/core/values.h"

#include <gtest/gtest.h>

#include <string>

#include "designer/core/design.h"
#include "tests/support/class_tables.h"

using namespace varno;

namespace {

using design::Quantity;

// Runs the reader of engineering values over two tables, one of texts with the number each must
// give and one of texts with the refusal each must give, then checks the reader of plain numbers
// on its own. A row carries its quantity because the same text can be accepted for one and refused
// for another: 4R7 is a resistance but no capacitance. Both loops use expectations that do not
// stop the test, so one bad row does not hide those after it. The rows share no state and may
// stand in any order.
struct Accepted {
  const char* name;
  const char* text;
  Quantity quantity;
  double value;  // a C++ literal: the double nearest to the decimal value
};

// Case and position decide what a letter means: 50m is 0.05 but 1M5 is 1.5e6, and a final f is
// femto in 100f (1e-13) yet the farad in 100nf (1e-7). A number without prefix or unit takes a
// default scale from its quantity, so a bare 0.1 is 1e-7 as a capacitance, while a bare 1000 stays
// 1000 as a resistance. The Windows-1252 row must keep its literal in two pieces: a hexadecimal
// escape takes in every hexadecimal digit that follows, and F is one.
const Accepted k_accepted[] = {
    {"PrefixAfterTheNumber", "4.7k", Quantity::resistance, 4700},
    {"LetterCodeKilo", "4k7", Quantity::resistance, 4700},
    {"LetterCodeUpperCaseK", "4K7", Quantity::resistance, 4700},
    {"OhmSign", "4.7k\u03a9", Quantity::resistance, 4700},
    {"OhmSignOfUnicodeLetterlike", "4.7k\u2126", Quantity::resistance, 4700},
    {"OhmWord", "4.7kohm", Quantity::resistance, 4700},
    {"OhmsWordInCapitals", "10 kOhms", Quantity::resistance, 10000},
    {"LetterCodeRAtTheEnd", "470R", Quantity::resistance, 470},
    {"LetterCodeRFirst", "R47", Quantity::resistance, 0.47},
    {"LetterCodeRInside", "4R7", Quantity::resistance, 4.7},
    {"LetterCodeMega", "1M5", Quantity::resistance, 1.5e6},
    {"BareResistanceIsOhms", "1000", Quantity::resistance, 1000},
    {"Exponent", "1e3", Quantity::resistance, 1000},
    {"Underscores", "1_000", Quantity::resistance, 1000},
    {"ExponentAndPrefix", "2.2e-1k", Quantity::resistance, 220},
    {"LeadingPlus", "+47", Quantity::resistance, 47},
    {"PointFirst", ".5k", Quantity::resistance, 500},
    {"PointLast", "5.k", Quantity::resistance, 5000},
    {"Milliohms", "50m", Quantity::resistance, 0.05},
    {"Giga", "1G", Quantity::resistance, 1e9},
    {"Nano", "100n", Quantity::capacitance, 1e-7},
    {"NanoFarad", "100nF", Quantity::capacitance, 1e-7},
    {"NanoFaradLowerCase", "100nf", Quantity::capacitance, 1e-7},
    {"FemtoAlone", "100f", Quantity::capacitance, 1e-13},
    {"FemtoFarad", "100fF", Quantity::capacitance, 1e-13},
    {"BillOfMaterialsNano", "100NF", Quantity::capacitance, 1e-7},
    {"BillOfMaterialsMicro", "4.7UF", Quantity::capacitance, 4.7e-6},
    {"BillOfMaterialsPico", "22PF", Quantity::capacitance, 2.2e-11},
    {"LetterCodeNano", "4n7", Quantity::capacitance, 4.7e-9},
    {"MicroAsU", "0.1u", Quantity::capacitance, 1e-7},
    {"MicroSign", "0.1\u00b5F", Quantity::capacitance, 1e-7},
    {"GreekMu", "4\u03bc7", Quantity::capacitance, 4.7e-6},
    {"MicroSignOfWindows1252",
     "0.1\xb5"
     "F",
     Quantity::capacitance, 1e-7},
    {"LetterCodePico", "2p2", Quantity::capacitance, 2.2e-12},
    {"BareCapacitanceIsMicrofarads", "0.1", Quantity::capacitance, 1e-7},
    {"Farads", "1e-7F", Quantity::capacitance, 1e-7},
    {"Millifarads", "1m", Quantity::capacitance, 1e-3},
    {"KiloHertz", "1.5kHz", Quantity::frequency, 1500},
    {"Hertz", "50Hz", Quantity::frequency, 50},
    {"HertzInAnyCase", "50HZ", Quantity::frequency, 50},
    {"MegaHertz", "2MHz", Quantity::frequency, 2e6},
    {"MilliHertz", "500mHz", Quantity::frequency, 0.5},
    {"BareFrequencyIsHertz", "159.15494", Quantity::frequency, 159.15494},
    {"Milliseconds", "1ms", Quantity::time, 1e-3},
    {"MicrosecondsBlank", "470 us", Quantity::time, 4.7e-4},
    {"BareTimeIsSeconds", "0.00047", Quantity::time, 4.7e-4},
    {"LetterCodeMilli", "1m5", Quantity::time, 1.5e-3},
    {"ManyDigitsReadToTheNearestDouble", "0.100000000000000005551115123125782702118158340454101563",
     Quantity::resistance, 0.1},
    {"SmallestAccepted", "1e-15", Quantity::time, 1e-15},
    {"LargestAccepted", "1e15", Quantity::frequency, 1e15},
};

// One test for the whole table (each case a process of its own would cost a start under an
// emulator); a failure names its case.
TEST(Values, AreReadToTheNearestDouble) {
  for (const Accepted& a : k_accepted) {
    SCOPED_TRACE(a.name);
    const design::Reading r = design::read_value(a.text, a.quantity);
    // The reader's own reason is printed when a spelling that should pass is refused.
    EXPECT_TRUE(r.ok) << r.problem;
    // Exact equality is intended. Scaling an already rounded number by a power of ten rounds a
    // second time and can land on a neighbouring double, which a comparison with a tolerance would
    // let through.
    EXPECT_EQ(r.value, a.value);
  }
}

struct Refused {
  const char* name;
  const char* text;
  Quantity quantity;
  // Holds the whole message, so new wording in the reader needs the same change in the rows here.
  const char* problem;
};

// The rows separate four kinds of refusal: text that does not parse, a negative value, zero, and a
// value out of range. The range applies after scaling to SI units: a bare capacitance of 2e21
// counts as microfarads, which makes 2e15 farads, above 1e15. The limits themselves are accepted
// by the table above, so 1e-16 and 2e15 lie just outside. 1e400 fits no double and the exponent
// 99999999999 fits no 32-bit integer, yet both are well formed and must be reported as out of
// range. In 4.7k7 the letter would be a second decimal point.
const Refused k_refused[] = {
    {"Empty", "", Quantity::resistance, "not a resistance"},
    {"TextAfterTheValue", "4k7x", Quantity::resistance, "not a resistance"},
    {"WrongUnit", "100nF", Quantity::resistance, "not a resistance"},
    {"HertzForACapacitance", "1kHz", Quantity::capacitance, "not a capacitance"},
    {"RIsOnlyForResistance", "4R7", Quantity::capacitance, "not a capacitance"},
    {"TwoPoints", "4.7k7", Quantity::resistance, "not a resistance"},
    {"LetterCodeWithoutDigitsAfter", "k", Quantity::resistance, "not a resistance"},
    {"BareR", "R", Quantity::resistance, "not a resistance"},
    {"ExponentWithoutDigits", "1e", Quantity::resistance, "not a resistance"},
    {"ExponentSignWithoutDigits", "1e+", Quantity::resistance, "not a resistance"},
    {"TrailingUnderscore", "1_", Quantity::resistance, "not a resistance"},
    {"DoubleUnderscore", "1__0", Quantity::resistance, "not a resistance"},
    {"TrailingBlank", "1 ", Quantity::resistance, "not a resistance"},
    {"HexadecimalOfZeltra", "#3E8", Quantity::resistance, "not a resistance"},
    {"CStyleHexadecimal", "0x3E8", Quantity::resistance, "not a resistance"},
    {"PointAlone", ".", Quantity::resistance, "not a resistance"},
    {"FemtoOnlyForACapacitance", "1f", Quantity::resistance, "not a resistance"},
    {"FemtoIsNoPrefixOfAnother", "1fnF", Quantity::capacitance, "not a capacitance"},
    {"BillOfMaterialsHasNoMixedCase", "100Nf", Quantity::capacitance, "not a capacitance"},
    {"Negative", "-4k7", Quantity::resistance, "a resistance must be positive"},
    {"Zero", "0", Quantity::frequency, "a frequency must be positive, not 0"},
    {"ZeroWithPrefix", "0.0k", Quantity::time, "a time must be positive, not 0"},
    {"BelowTheRange", "1e-16", Quantity::resistance,
     "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)"},
    {"AboveTheRange", "2e15", Quantity::resistance,
     "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)"},
    {"BeyondTheDoubles", "1e400", Quantity::resistance,
     "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)"},
    {"ExponentPastThirtyTwoBits", "1e99999999999", Quantity::resistance,
     "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)"},
    {"BareCapacitanceInMicrofaradsAboveTheRange", "2e21", Quantity::capacitance,
     "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)"},
};

TEST(Values, AreRefusedWithTheirReason) {
  for (const Refused& c : k_refused) {
    // Puts the row's name into each failure message, since the loop runs every row inside a single
    // test.
    SCOPED_TRACE(c.name);
    const design::Reading r = design::read_value(c.text, c.quantity);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problem, c.problem);
  }
}

TEST(PlainNumbers, AreDecimalsWithoutUnit) {
  // Each call writes its result here, so every value is checked before the next call. Neighbouring
  // expected values differ, and the first is not 0, so a call that reported success without
  // storing anything would be noticed.
  double v = 0;
  EXPECT_TRUE(design::read_plain_number("12.5", v));
  EXPECT_EQ(v, 12.5);
  EXPECT_TRUE(design::read_plain_number(".5", v));
  EXPECT_EQ(v, 0.5);
  EXPECT_TRUE(design::read_plain_number("1e2", v));
  EXPECT_EQ(v, 100);
  // Underscores between digits are allowed here as they are in values with units.
  EXPECT_TRUE(design::read_plain_number("1_0", v));
  EXPECT_EQ(v, 10);
  EXPECT_TRUE(design::read_plain_number("25E-1", v));
  EXPECT_EQ(v, 2.5);
  // Signs, units and decimal commas are refused, and an exponent needs digits on both sides: 1e
  // lacks those after the letter, e2 and .e1 those before it. 1e12345 is well formed but lies
  // beyond the largest double, about 1.8e308. What v holds after a refusal is not checked, so
  // callers can take no promise about it from here.
  for (const char* bad : {"", ".", "5%", "-1", "1,5", "1e", "e2", "1e+", "1e12345", ".e1"})
    EXPECT_FALSE(design::read_plain_number(bad, v)) << bad;
}

}  // namespace
