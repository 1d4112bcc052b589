// The command line: GNU-style options read into a design, and the one-line errors of command lines
// that cannot be run.
#include "designer/core/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/process/process.h"

namespace {

using design::Command;
using design::Parsed;

// The views in `args` borrow the characters of `words`, so nothing is copied and `words` has to
// stay alive for the whole of parse_options. A braced list passed by a test does, since that
// temporary lasts until the end of the calling expression.
Parsed parsed(const std::vector<std::string>& words) {
  std::vector<std::string_view> args(words.begin(), words.end());
  return design::parse_options(args);
}

// For command lines that should be accepted. The check is an EXPECT because a function that
// returns a value cannot use gtest's ASSERT macros; after a refusal it prints the parser's error
// and still returns the command, so the caller's own checks run on and may fail as well. Tests
// that expect a refusal call `parsed` instead.
Command command(const std::vector<std::string>& words) {
  const Parsed p = parsed(words);
  EXPECT_TRUE(p.ok) << p.error;
  return p.command;
}

TEST(Options, LongShortAttachedAndAbbreviatedFormsSayTheSame) {
  // Each row changes one habit of writing: the value as a separate word or attached, lower-case
  // letters, a long name with `=` or a space, a long name cut short (`--res`, `--capa`), and the
  // two options in the other order with a closing `--` that adds no operand.
  const std::vector<std::vector<std::string>> spellings = {
      {"-R", "4k7", "-C", "100n"},     {"-R4k7", "-C100n"},
      {"-r", "4k7", "-c", "100n"},     {"--resistance=4k7", "--capacitance", "100n"},
      {"--res", "4k7", "--capa=100n"}, {"-C", "100n", "-R", "4k7", "--"},
  };
  for (const auto& words : spellings) {
    SCOPED_TRACE(words.front());
    const Command c = command(words);
    // These are exact comparisons of doubles. 4k7 has to become 4700 and 100n the very double that
    // the literal 1e-7 names, so a scaling step that is off by one bit in the last place fails
    // here.
    EXPECT_EQ(c.design.r, 4700);
    EXPECT_EQ(c.design.c, 1e-7);
    // No row gives -F, and the parser leaves the value at 0 rather than working it out from the
    // other two.
    EXPECT_EQ(c.design.fc, 0);
    EXPECT_EQ(c.action, Command::Action::run);
  }
}

TEST(Options, EveryOptionReachesTheDesign) {
  // Only -F is given of the four main values, which asks for standard pairs, so the series, count
  // and range options belong to the request. Where the next test shows a default, the value here
  // differs from it (a low end of 1k against 100 for R, 6 digits against 4), so an option that was
  // read but dropped would be noticed.
  const Command c = command({"-F",
                             "1k",
                             "--series",
                             "e96",
                             "--cap-series=E12",
                             "--pairs",
                             "7",
                             "--r-range",
                             "1k..100k",
                             "--c-range=1n..1u",
                             "--tolerance",
                             "1%,5%",
                             "--at",
                             "50,1k,20k",
                             "--sweep",
                             "10..100k:200",
                             "--high-pass",
                             "--plot",
                             "out.svg",
                             "--digits",
                             "6",
                             "--ascii"});
  const design::Design& d = c.design;
  EXPECT_EQ(d.fc, 1000);
  EXPECT_EQ(d.r_series, design::Series::e96);
  EXPECT_EQ(d.c_series, design::Series::e12);
  EXPECT_EQ(d.pairs, 7);
  EXPECT_EQ(d.r_range.low, 1000);
  EXPECT_EQ(d.r_range.high, 100000);
  EXPECT_EQ(d.c_range.low, 1e-9);
  EXPECT_EQ(d.c_range.high, 1e-6);
  // Percentages are stored as fractions, and the first of the two goes to R: "1%,5%" gives 0.01
  // and 0.05.
  EXPECT_EQ(*d.r_tolerance, 0.01);
  EXPECT_EQ(*d.c_tolerance, 0.05);
  EXPECT_EQ(d.at, (std::vector<double>{50, 1000, 20000}));
  // An ASSERT, because the next three lines dereference the optional, which is undefined when it
  // is empty.
  ASSERT_TRUE(d.sweep.has_value());
  EXPECT_EQ(d.sweep->from, 10);
  EXPECT_EQ(d.sweep->to, 100000);
  EXPECT_EQ(d.sweep->points, 200);
  EXPECT_EQ(d.filter, design::Filter::high_pass);
  // One option sets two things: the design is told that a plot is wanted, and the command keeps
  // the name of the file.
  EXPECT_TRUE(d.plot);
  EXPECT_EQ(c.plot, "out.svg");
  EXPECT_EQ(c.digits, 6);
  EXPECT_TRUE(c.ascii);
}

TEST(Options, DefaultsAndOneToleranceForBoth) {
  // A tolerance without a percent sign is still in percent, so 5 is 0.05 and not 5, and a single
  // value serves both parts.
  const Command c = command({"--tau", "1ms", "--tolerance=5"});
  EXPECT_EQ(c.design.tau, 1e-3);
  EXPECT_EQ(c.design.pairs, design::k_default_pairs);
  EXPECT_EQ(c.design.r_range.low, 100);
  EXPECT_EQ(c.design.c_range.high, 1e-5);
  EXPECT_EQ(*c.design.r_tolerance, 0.05);
  EXPECT_EQ(*c.design.c_tolerance, 0.05);
  EXPECT_FALSE(c.design.sweep.has_value());
  EXPECT_EQ(c.format, design::Format::text);
  EXPECT_EQ(c.digits, 4);
  // A sweep without the `:POINTS` part is complete and takes the default count.
  EXPECT_EQ(command({"-R", "1", "-C", "1", "--sweep", "1..2"}).design.sweep->points,
            design::k_default_sweep_points);
}

// What a design does not use is accepted (a page sends all its fields), and does not change it.
TEST(Options, OptionsTheDesignDoesNotUseAreAccepted) {
  // In the first row both parts are given, so there is no series to choose from; the second adds a
  // pair count and ranges to a design that already has its two values. Each row must be accepted
  // without an error.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"-R", "4k7", "-C", "100n", "--series", "E24", "--cap-series", "E6"},
           {"-R", "4k7", "-F", "1k", "--pairs", "3", "--r-range", "1..2", "--c-range", "1n..2n"},
           {"-C", "1n", "-F", "1k", "--cap-series", "E12"},
           {"-R", "1k", "-F", "1k", "--series", "E12", "--cap-series", "E6"}}) {
    SCOPED_TRACE(words.back());
    EXPECT_TRUE(parsed(words).ok) << parsed(words).error;
  }
}

TEST(Options, HelpAndVersionWinOverWhatFollows) {
  // Reading stops at the help option, so the unknown word after it is never refused. The last
  // check of this test has the same two words in the other order, and there the unknown one is met
  // first.
  EXPECT_EQ(command({"--help", "--nonsense"}).action, Command::Action::help);
  EXPECT_EQ(command({"-h"}).action, Command::Action::help);
  EXPECT_EQ(command({"--vers"}).action, Command::Action::version);
  // What comes before is read first.
  EXPECT_FALSE(parsed({"--nonsense", "--help"}).ok);
}

// One refused command line with the whole text of its error. `option` has a default so that rows
// about a combination, an unknown word or an operand can leave it out.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string error;
  std::string option = {};  // the option the error is about: "" for the command line as a whole
};

// Has to stay above the table: both are initialized at run time, in the order of their
// definitions, and the rows of the table append to this string.
const std::string k_p = "zeltra-design: ";

// The texts are compared whole, so any change of wording in the parser needs the same change here.
// An option is named in its main spelling, not as typed: `-r` after `-R` is reported as -R given
// twice. A list or range error quotes the whole argument and then the failing part: "1k," splits
// into "1k" and an empty item, hence the `at ""`. Control characters come out escaped, so the byte
// 1 is shown as a backslash and u0001 and the error stays on one line.
const Refusal k_refusals[] = {
    {"Nothing",
     {},
     k_p + "nothing to design: give two of -R, -C, -F and --tau, or -F or --tau "
           "alone for standard pairs (as -R 4k7 -C 100n)"},
    {"OneValue",
     {"-C", "1n"},
     k_p + "-C alone is not enough: give -R, -F or --tau with it (as -C 100n -R 4k7)"},
    {"ThreeValues",
     {"-R", "1", "-C", "1", "-F", "1"},
     k_p + "-R, -C and -F are too many: give two of them (as -R 4k7 -C 100n)"},
    {"FourValues",
     {"-R", "1", "-C", "1", "-F", "1", "--tau", "1"},
     k_p + "-R, -C, -F and --tau are too many: give two of them (as -R 4k7 -C 100n)"},
    {"FrequencyAndTau",
     {"-F", "1k", "--tau", "1m"},
     k_p + "-F and --tau say the same thing (fc = 1/(2 pi tau)): give -R or -C with one of them "
           "(as -R 4k7 -F 1k)"},
    {"UnknownLongOption", {"--frob"}, k_p + "unknown option \"--frob\" (see zeltra-design --help)"},
    {"UnknownShortOption", {"-x", "1"}, k_p + "unknown option \"-x\" (see zeltra-design --help)"},
    {"AmbiguousAbbreviation",
     {"--t=1"},
     k_p + "option \"--t\" is ambiguous: --tau, --tolerance, --threshold, --time-sweep (as "
           "--time-sweep 0..10ms:101)"},
    {"ValueForAFlag", {"--json=yes"}, k_p + "option --json takes no value (as --json)", "--json"},
    {"MissingValue", {"-R"}, k_p + "option -R needs a value (as -R 4k7)", "-R"},
    {"GivenTwice",
     {"-R", "1", "-r", "2"},
     k_p + "option -R given twice (give it once, as -R 4k7)",
     "-R"},
    {"Operand",
     {"4k7", "100n"},
     k_p + "unexpected operand \"4k7\": values are given with options (as -R 4k7 -C 100n)"},
    {"OperandAfterTheEnd",
     {"-R", "1", "-C", "1", "--", "-F"},
     k_p + "unexpected operand \"-F\": values are given with options (as -R 4k7 -C 100n)"},
    {"BadValue",
     {"-C", "100nH", "-R", "1"},
     k_p + "-C \"100nH\": not a capacitance (write it as 100n, 4n7, 0.1u or 100nF; a bare number "
           "is in microfarads)",
     "-C"},
    {"BadSeries",
     {"-R", "1", "-F", "1", "--series", "E25"},
     k_p + "--series \"E25\": not a series; the series are E6, E12, E24, E48, E96 and E192 (as "
           "--series E24)",
     "--series"},
    {"RangeUpsideDown",
     {"-F", "1k", "--r-range", "10k..1k"},
     k_p + "--r-range \"10k..1k\": LOW is above HIGH (as --r-range 1k..100k)",
     "--r-range"},
    {"RangeWithoutDots",
     {"-F", "1k", "--r-range", "1k-10k"},
     k_p + "--r-range \"1k-10k\": not a range LOW..HIGH (as --r-range 1k..100k)",
     "--r-range"},
    {"RangeOfTheWrongQuantity",
     {"-F", "1k", "--c-range", "1kHz..10kHz"},
     k_p + "--c-range \"1kHz..10kHz\": not a capacitance at \"1kHz\" (as --c-range 1n..1u)",
     "--c-range"},
    {"PairsOutOfRange",
     {"-F", "1k", "--pairs", "101"},
     k_p + "--pairs \"101\": not a count of pairs from 1 to 100 (as --pairs 10)",
     "--pairs"},
    {"DigitsNotANumber",
     {"-R", "1", "-C", "1", "--digits", "4.5"},
     k_p + "--digits \"4.5\": not a number of digits from 1 to 17 (as --digits 6)",
     "--digits"},
    {"ToleranceOfAHundredPercent",
     {"-R", "1", "-C", "1", "--tolerance", "1%,100%"},
     k_p + "--tolerance \"1%,100%\": not a tolerance from 0% to below 100% for R and C (as "
           "--tolerance 1%,10%)",
     "--tolerance"},
    {"EmptyFrequencyInTheList",
     {"-R", "1", "-C", "1", "--at", "1k,"},
     k_p + "--at \"1k,\": not a frequency at \"\" (as --at 50,1k,20k; a frequency is written as "
           "1k, 1.5kHz or 50Hz)",
     "--at"},
    {"SweepBackwards",
     {"-R", "1", "-C", "1", "--sweep", "1k..10"},
     k_p + "--sweep \"1k..10\": FROM is not below TO (as --sweep 10..100k:50)",
     "--sweep"},
    {"SweepOfOnePoint",
     {"-R", "1", "-C", "1", "--sweep", "10..1k:1"},
     k_p + "--sweep \"10..1k:1\": POINTS is not a count from 2 to 100000 (as --sweep 10..100k:50)",
     "--sweep"},
    {"BothFilters",
     {"-R", "1", "-C", "1", "--low-pass", "--high-pass"},
     k_p + "--low-pass and --high-pass: choose one (as --high-pass)"},
    {"JsonAndCsv",
     {"-R", "1", "-C", "1", "--json", "--csv", "--at", "1"},
     k_p + "--json and --csv: choose one (as --json)"},
    {"RangeOfThreeDots",
     {"-F", "1k", "--r-range=100...1M"},
     k_p + "--r-range \"100...1M\": not a range LOW..HIGH (as --r-range 1k..100k)",
     "--r-range"},
    {"OneFrequencyOfZero",
     {"-R", "1", "-C", "1", "--at", "0"},
     k_p + "--at \"0\": a frequency must be positive, not 0 (as --at 50,1k,20k; a frequency is "
           "written as 1k, 1.5kHz or 50Hz)",
     "--at"},
    {"TerminalPlotWithJson",
     {"-R", "1", "-C", "1", "--json", "--plot", "-"},
     k_p + "--plot - draws on the terminal, beside the text output, not the JSON (as --plot "
           "bode.svg)"},
    {"ControlCharactersShownOnOneLine",
     {"-R", "4k7\n\t\"\x01", "-C", "1"},
     k_p + "-R \"4k7\\n\\t\\\"\\u0001\": not a resistance (write it as 4k7, 4.7k, 470R or 4.7kohm)",
     "-R"},
    {"PlotWithoutName",
     {"-R", "1", "-C", "1", "--plot="},
     k_p + "--plot \"\": no file name; - is the terminal (as --plot bode.svg)",
     "--plot"},
};

// One test for the whole table; a failure names its case.
TEST(Options, CsvAloneIsThePlotsPointsAndBlanksAfterCommasAreTaken) {
  varno::start_runtime();
  const design::Parsed csv = design::parse_options({"-R", "1", "-C", "1", "--csv"});
  ASSERT_TRUE(csv.ok) << csv.error;
  // With neither --plot nor --at nor --sweep, the CSV output would have no points of its own, so
  // --csv alone turns the plot on.
  EXPECT_TRUE(csv.command.design.plot);
  EXPECT_EQ(csv.command.plot, "");  // no file
  const design::Parsed at = design::parse_options({"-R", "1", "-C", "1", "--at", "50, 1k ,2k"});
  ASSERT_TRUE(at.ok) << at.error;
  // The list is split at the commas and blanks are dropped on both sides of an item, as around 1k
  // here.
  EXPECT_EQ(at.command.design.at, (std::vector<double>{50, 1000, 2000}));
  // A tolerance is a number as every value is: with an exponent or underscores.
  for (const char* ten : {"10%", "1e1%", "1_0%", "0.1e2"}) {
    const design::Parsed t = design::parse_options({"-R", "1", "-C", "1", "--tolerance", ten});
    ASSERT_TRUE(t.ok) << t.error;
    // All four spellings mean ten percent; "0.1e2" has no percent sign and is 10, again read as
    // percent.
    EXPECT_EQ(*t.command.design.r_tolerance, 0.1) << ten;
  }
}

// A bare capacitance is in microfarads: below 1 pF or above 1 F it is taken with a note.
TEST(Options, ABareCapacitanceFarFromMicrofaradsGetsANote) {
  varno::start_runtime();
  // The first row reads 1e-7 microfarads, which is 1e-13 F or 100 fF and below 1 pF; the suggested
  // 100n is the same number taken as farads. For --load only the capacitance is quoted, not the
  // whole "10k,1e-9". The rows 0.000001 and 1000000 are exactly 1 pF and 1 F, so both limits lie
  // inside the range without a note. 100f is as small as the first row but carries a prefix, which
  // shows it was meant.
  const struct {
    std::vector<std::string_view> args;
    std::vector<std::string> notes;
  } cases[] = {
      {{"-R", "1k", "-C", "1e-7"},
       {k_p + "-C \"1e-7\": read as 100.0 fF, since a bare number is in microfarads; write "
              "100n for 100 nF"}},
      {{"-R", "1k", "-C", "2.2e-9"},
       {k_p + "-C \"2.2e-9\": read as 2.200 fF, since a bare number is in microfarads; "
              "write 2.2n for 2.2 nF"}},
      {{"-R", "1k", "-C", "4700000"},
       {k_p + "-C \"4700000\": read as 4.700 F, since a bare number is in microfarads"}},
      {{"-R", "1k", "-C", "1", "--load", "10k,1e-9"},
       {k_p + "--load \"1e-9\": read as 1.000 fF, since a bare number is in microfarads; "
              "write 1n for 1 nF"}},
      // Within 1 pF to 1 F, or with a prefix or unit, no note.
      {{"-R", "1k", "-C", "0.000001"}, {}},
      {{"-R", "1k", "-C", "1000000"}, {}},
      {{"-R", "1k", "-C", "100f"}, {}},
      {{"-R", "1k", "-C", "1e-7F"}, {}},
  };
  for (const auto& c : cases) {
    const design::Parsed p = design::parse_options(c.args);
    // A note does not refuse the command line: the parse succeeds and the notes come with the
    // command.
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.command.notes, c.notes) << c.args[3];
  }
}

TEST(Options, ARefusalQuotesAtMostEightyBytesOfTheArgument) {
  varno::start_runtime();
  std::string many = "1k";
  // One item and a thousand more make 1001 frequencies, one over the limit, in a text of 3002
  // bytes.
  for (int i = 0; i < 1000; ++i) many += ",1k";
  const design::Parsed p = design::parse_options({"-R", "1", "-C", "1", "--at", many});
  ASSERT_FALSE(p.ok);
  EXPECT_EQ(p.error, k_p + "--at \"" + many.substr(0, 80) +
                         "...\": more than 1000 frequencies (as --at 50,1k,20k)");
  // The cut falls before a character of several bytes, not inside it.
  const std::string omegas = std::string(79, 'x') + "\u03a9\u03a9";
  // The argument is 79 one-byte characters and then omegas of two bytes each in UTF-8. Byte 80 is
  // the first half of an omega, so the quotation has to stop at 79 bytes.
  const design::Parsed q = design::parse_options({"-R", omegas, "-C", "1"});
  ASSERT_FALSE(q.ok);
  // Only the quotation is looked for, with the dots inside the closing quote; the rest of the
  // message is checked by the table.
  EXPECT_NE(q.error.find("\"" + std::string(79, 'x') + "...\""), std::string::npos) << q.error;
}

TEST(Options, RefusedCommandLinesSayWhatIsWrongInOneLine) {
  for (const Refusal& r : k_refusals) {
    SCOPED_TRACE(r.name);
    // Checks with EXPECT let one wrong row report its status, text and option together, and the
    // loop goes on to the remaining rows.
    const Parsed p = parsed(r.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, r.error);
    EXPECT_EQ(p.option, r.option);
  }
}

}  // namespace
