/*
 * Turns a list of command-line arguments into a Parsed: either a finished command or one line of
 * error text with the option it concerns. A single pass matches each argument to a row of one
 * option table and reads its value into the command being built; after the last argument, the
 * checks on combinations run, and the first refusal ends the parse. Two file-wide strings hold the
 * option and argument being read, so that a caller can still name them when a raise leaves the
 * reading early. They are shared by the whole process, so parses must run one at a time.
 */
#include "designer/core/options.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "designer/core/json.h"
#include "designer/core/levels.h"
#include "designer/core/numbers.h"
#include "designer/core/values.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_parse_options{"DESIGN.PARSE.OPTIONS", 2};

// The keys tie a table row to its branch in the switches below. Their order carries no meaning:
// the record of given options is indexed by the row's position in the table, not by the key.
enum class Key : std::uint8_t {
  resistance,
  capacitance,
  frequency,
  tau,
  series,
  cap_series,
  pairs,
  r_range,
  c_range,
  tolerance,
  at,
  sweep,
  low_pass,
  high_pass,
  plot,
  json,
  csv,
  digits,
  ascii,
  help,
  version,
  // The circuit around the filter.
  source,
  load,
  vin,
  stages,
  ladder,
  band,
  // The circuit's schematic and netlist.
  schematic,
  netlist,
  // The time domain.
  step,
  threshold,
  supply,
  v0,
  delay,
  settle,
  time_sweep,
  // Design from requirements.
  attenuation,
  passband,
  ripple,
  pwm,
  // The part choice.
  round,
  pick,
  impedance,
  // The yield.
  monte_carlo,
  normal,
};

// One row of the option table. The parser, the abbreviation search and the messages all work from
// these rows, so a new option needs a row, a key and a branch in Reader::take.
struct Option {
  std::string_view name;  // the long name, without "--"
  char short_name;        // 0: none
  bool takes_value;
  Key key;
  std::string_view example;  // an accepted use, for error messages
};

// Row order matters in two small ways: an ambiguous abbreviation lists its candidates in this
// order, and its message shows the example of the last one. The examples appear in error messages
// as uses to copy, so they must stay acceptable to the readers and checks below.
constexpr Option k_options[] = {
    {"resistance", 'R', true, Key::resistance, "-R 4k7"},
    {"capacitance", 'C', true, Key::capacitance, "-C 100n"},
    {"frequency", 'F', true, Key::frequency, "-F 1k"},
    {"tau", 0, true, Key::tau, "--tau 470us"},
    {"series", 0, true, Key::series, "--series E24"},
    {"cap-series", 0, true, Key::cap_series, "--cap-series E12"},
    {"pairs", 0, true, Key::pairs, "--pairs 10"},
    {"r-range", 0, true, Key::r_range, "--r-range 1k..100k"},
    {"c-range", 0, true, Key::c_range, "--c-range 1n..1u"},
    {"tolerance", 0, true, Key::tolerance, "--tolerance 1%,10%"},
    {"at", 0, true, Key::at, "--at 50,1k,20k"},
    {"sweep", 0, true, Key::sweep, "--sweep 10..100k:50"},
    {"low-pass", 0, false, Key::low_pass, "--low-pass"},
    {"high-pass", 0, false, Key::high_pass, "--high-pass"},
    {"plot", 0, true, Key::plot, "--plot bode.svg"},
    {"json", 0, false, Key::json, "--json"},
    {"csv", 0, false, Key::csv, "--csv --sweep 10..100k"},
    {"digits", 0, true, Key::digits, "--digits 6"},
    {"ascii", 0, false, Key::ascii, "--ascii"},
    {"help", 'h', false, Key::help, "--help"},
    {"version", 0, false, Key::version, "--version"},
    // The circuit around the filter.
    {"source", 0, true, Key::source, "--source 600"},
    {"load", 0, true, Key::load, "--load 10k,100p"},
    {"vin", 0, true, Key::vin, "--vin 5V"},
    {"stages", 0, true, Key::stages, "--stages 2"},
    {"ladder", 0, true, Key::ladder, "--ladder 2"},
    {"band", 0, true, Key::band, "--band 300..3k"},
    // The circuit's schematic and netlist.
    {"schematic", 0, true, Key::schematic, "--schematic circuit.svg"},
    {"netlist", 0, true, Key::netlist, "--netlist filter.cir"},
    // The time domain.
    {"step", 0, false, Key::step, "--step"},
    {"threshold", 0, true, Key::threshold, "--threshold 70%"},
    {"supply", 0, true, Key::supply, "--supply 5V"},
    {"v0", 0, true, Key::v0, "--v0 1V"},
    {"delay", 0, true, Key::delay, "--threshold 70% --delay 12.04ms"},
    {"settle", 0, true, Key::settle, "--settle 0.1%"},
    {"time-sweep", 0, true, Key::time_sweep, "--time-sweep 0..10ms:101"},
    // Design from requirements.
    {"attenuation", 0, true, Key::attenuation, "--attenuation 40dB@10k"},
    {"passband", 0, true, Key::passband, "--passband -1dB@1k"},
    {"ripple", 0, true, Key::ripple, "--ripple 10mV --pwm 20k,5V,50%"},
    {"pwm", 0, true, Key::pwm, "--pwm 20k,5V,50%"},
    // The part choice.
    {"round", 0, true, Key::round, "--round up"},
    {"pick", 0, true, Key::pick, "--pick 2"},
    {"impedance", 0, true, Key::impedance, "--impedance 1k..100k"},
    // The yield.
    {"monte-carlo", 0, true, Key::monte_carlo, "--monte-carlo 10000,1"},
    {"normal", 0, false, Key::normal, "--normal"},
};

// Also the length of Reader::seen_, so a row added to the table gets its own mark without further
// change.
constexpr std::size_t k_option_count = std::size(k_options);

// The argument being read and its option, for argument_in_reading() and option_in_reading().
std::string g_argument;
// Both strings are filled just before a value is read and cleared just after it. They are
// non-empty outside that span only when a raise skipped the clearing.
std::string g_option;

// The most frequencies --at takes, and the most points of a sweep.
constexpr std::size_t k_most_frequencies = 1000;
// The messages below spell these limits out as digits ("from 2 to 100000", "from 1 to 8"), so a
// changed constant needs its texts changed too. A limit passed to read_count must also fit in nine
// digits, the longest text that function accepts.
constexpr int k_most_sweep_points = 100000;
constexpr int k_most_pairs = 100;
constexpr int k_most_draws = 1000000;
constexpr int k_most_sections = 8;

// The most bytes of an argument that a refusal quotes: a list of 1,000 frequencies is not
// repeated whole.
constexpr std::size_t k_most_quoted = 80;

// An argument as a refusal quotes it: a JSON string of at most 80 bytes of it (cut before a
// character, not inside one), "..." after the cut.
std::string quoted(std::string_view s) {
  if (s.size() <= k_most_quoted) return json_string(s);
  // s[cut] is the first byte left out, and it exists because s is longer than 80 bytes. While it
  // is a UTF-8 continuation byte (10xxxxxx), the cut would split a character, so it moves back:
  // with a two-byte character at bytes 79 and 80, the cut becomes 79 and the character is dropped
  // whole.
  std::size_t cut = k_most_quoted;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return json_string(std::string(s.substr(0, cut)) + "...");
}

// How an option is named in messages: "-R" for the three values, else "--name".
std::string shown(const Option& o) {
  // 'h' is left out here, so help is named "--help" although it has a short name.
  if (o.short_name != 0 && o.short_name != 'h') return std::string("-") + o.short_name;
  return "--" + std::string(o.name);
}

std::string error_line(const std::string& text) {
  return std::string(k_program_name) + ": " + text;
}

std::string operand_error(std::string_view operand) {
  return error_line("unexpected operand " + quoted(operand) +
                    ": values are given with options (as -R 4k7 -C 100n)");
}

// The argument in error and what is wrong with it, with the option's accepted example (or, when
// given, the hint in its place).
std::string value_error(const Option& o, std::string_view value, const std::string& problem,
                        const std::string& hint = {}) {
  // The text reads as: program name, option, quoted value, problem, and in parentheses the example
  // or the hint. A hint therefore has to bring its own opening word, such as "as" or "write it
  // as".
  return error_line(shown(o) + " " + quoted(value) + ": " + problem + " (" +
                    (hint.empty() ? "as " + std::string(o.example) : hint) + ")");
}

// A positive integer from `least` to `most` in decimal digits only.
bool read_count(std::string_view text, int least, int most, int& count) {
  // Nine digits at most keep n at or below 999,999,999, so the multiplication below cannot
  // overflow an int. Leading zeros are accepted and count towards the nine: "007" is 7.
  if (text.empty() || text.size() > 9) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < least || n > most) return false;
  // Written after the last test, so a refused text leaves the caller's default in place.
  count = n;
  return true;
}

// The parts of "A..B" (no part empty), or nothing.
std::optional<std::pair<std::string_view, std::string_view>> split_range(std::string_view text) {
  const std::size_t dots = text.find("..");
  // For "1k..100k", dots is 2 and the ends are "1k" and "100k". Both ends must hold at least one
  // character, which also makes the read of text[dots + 2] below stay inside the text.
  if (dots == std::string_view::npos || dots == 0 || dots + 2 >= text.size()) return std::nullopt;
  // "100...1M" is no range (not 100..0.1M): two dots part the ends.
  if (text[dots + 2] == '.') return std::nullopt;
  return std::make_pair(text.substr(0, dots), text.substr(dots + 2));
}

// Serves for one parse: the command, the marks of given options and the error text build up in its
// fields and are not reset, which is why parse_options makes a new Reader for each call. The take
// functions handle one option's value each; the check functions run after the last argument, when
// the order in which options were given no longer matters.
class Reader {
 public:
  Parsed run(const std::vector<std::string_view>& args);

 private:
  // False with error_ set when the value is refused.
  bool take(const Option& o, std::string_view value);
  bool take_value(const Option& o, std::string_view value, Quantity q, double& out);
  bool take_range(const Option& o, std::string_view value, Quantity q, Range& out);
  bool take_tolerance(const Option& o, std::string_view value);
  bool take_at(const Option& o, std::string_view value);
  bool take_sweep(const Option& o, std::string_view value);
  bool take_load(const Option& o, std::string_view value);
  void note_megafarads(const Option& o, std::string_view value, const Reading& r);
  void note_bare_capacitance(const Option& o, std::string_view value, const Reading& r);
  bool take_band(const Option& o, std::string_view value);
  bool check_together();
  bool check_circuit_with_section();
  bool check_output();
  bool check_yield_and_pick();
  bool check_band();
  bool check_givens();
  bool seen(Key k) const;  // whether the command line gave option k
  // The time domain.
  bool take_time(const Option& o, std::string_view value);
  bool take_time_sweep(const Option& o, std::string_view value);
  bool check_time_domain();
  // Design from requirements.
  bool take_requirements(const Option& o, std::string_view value);
  bool check_requirements();
  // Stores the message and yields false, so that a refusal can be written as one return statement
  // in the take and check functions.
  bool fail(std::string line) {
    error_ = std::move(line);
    return false;
  }

  // Filled option by option and copied into the result when the whole command line has passed, so
  // a refused command line does not hand out a half-read command.
  Command command_;
  // Indexed by position in k_options. Needed beside the values because some options write the same
  // field (--stages and --ladder, --json and --csv), and the field then shows just the later one.
  bool seen_[k_option_count] = {};
  std::string error_;
};

// The option a long name (without "--") names: itself, or the one option it abbreviates.
const Option* find_long(std::string_view name, std::string& error) {
  // Abbreviations are resolved in one pass. "--capa" matches capacitance alone, while "--cap" also
  // matches cap-series and is refused as ambiguous, with both names listed.
  const Option* found = nullptr;
  std::string candidates;
  int matches = 0;
  for (const Option& o : k_options) {
    // An empty name, as in "--=5", is a prefix of every row; leaving the loop here makes it an
    // unknown option instead of an ambiguous one.
    if (name.empty()) break;
    // A full name wins over longer names that begin with it: "--at" is the option at, although
    // attenuation starts with the same letters. The pointers returned point into k_options, which
    // run relies on to compute the row's index.
    if (o.name == name) return &o;
    if (o.name.substr(0, name.size()) == name) {
      found = &o;
      candidates += std::string(matches++ > 0 ? ", " : "") + "--" + std::string(o.name);
    }
  }
  if (matches == 1) return found;
  if (matches == 0)
    error = error_line("unknown option " + quoted("--" + std::string(name)) +
                       " (see zeltra-design --help)");
  else
    error =
        error_line("option " + quoted("--" + std::string(name)) + " is ambiguous: " + candidates +
                   " (as " + std::string(found->example) + ")");
  return nullptr;
}

const Option* find_short(char c) {
  // Short options are accepted in either case, so "-r" is "-R". 'h' is kept as it is because its
  // row is written in lower case; "-H" therefore matches nothing.
  const char upper = (c >= 'a' && c <= 'z' && c != 'h') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const Option& o : k_options)
    if (o.short_name != 0 && o.short_name == upper) return &o;
  return nullptr;
}

Parsed Reader::run(const std::vector<std::string_view>& args) {
  Parsed p;
  // Puts the message, and the option where one is known, into p and returns a copy of it. p.ok is
  // set at the two successful exits alone, for help or version and at the end.
  auto refuse = [&p](std::string line, std::string option = {}) {
    p.error = std::move(line);
    p.option = std::move(option);
    return p;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Option* o = nullptr;
    // An optional, because an empty value differs from a missing one: "--tau=" gives an empty text
    // that goes to the reader, while "--tau" alone takes the next argument.
    std::optional<std::string_view> value;
    if (arg == "--") {
      // "--" ends the options. This program takes no operands, so the first argument after it is
      // refused and a trailing "--" has no effect. The test has to come before the short options,
      // which would otherwise look up '-' as an option letter.
      if (i + 1 < args.size()) return refuse(operand_error(args[i + 1]));
      break;
    }
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      std::string error;
      o = find_long(body.substr(0, equals), error);
      if (o == nullptr) return refuse(error);
      // Split at the first '=', so a later '=' stays part of the value, as in a file name
      // "--plot=a=b.svg".
      if (equals != std::string_view::npos) value = body.substr(equals + 1);
    } else if (arg.size() >= 2 && arg[0] == '-') {
      o = find_short(arg[1]);
      if (o == nullptr)
        return refuse(error_line("unknown option " + quoted(arg.substr(0, 2)) +
                                 " (see zeltra-design --help)"));
      // The rest of the argument is the value, as in "-R4k7". Short flags are not bundled:
      // whatever follows "-h" counts as a value, and is refused because help takes none.
      if (arg.size() > 2) value = arg.substr(2);
    } else {
      return refuse(operand_error(arg));
    }
    if (value && !o->takes_value)
      return refuse(error_line("option " + shown(*o) + " takes no value (as " +
                               std::string(o->example) + ")"),
                    shown(*o));
    if (o->takes_value && !value) {
      if (i + 1 >= args.size())
        return refuse(error_line("option " + shown(*o) + " needs a value (as " +
                                 std::string(o->example) + ")"),
                      shown(*o));
      // The next argument is taken whatever it begins with, since values may start with a minus
      // sign, as in "--passband -1dB@1k". The increment also keeps the loop from reading it again
      // as an option.
      value = args[++i];
    }
    // Ends the parse at once, without the checks on combinations and without looking at later
    // arguments. Earlier arguments have already been read, so a wrong value before --help is still
    // refused. The command returned carries just the action, not the options collected so far.
    if (o->key == Key::help || o->key == Key::version) {
      p.ok = true;
      p.command.action = o->key == Key::help ? Command::Action::help : Command::Action::version;
      return p;
    }
    // The finders return pointers to elements of k_options, so the difference is the row's
    // position. Both spellings and any abbreviation lead to the same row, so "-R 1k --resistance
    // 2k" counts as given twice.
    const std::size_t index = static_cast<std::size_t>(o - k_options);
    if (seen_[index])
      return refuse(error_line("option " + shown(*o) + " given twice (give it once, as " +
                               std::string(o->example) + ")"),
                    shown(*o));
    seen_[index] = true;
    // Set before take, because a raise out of the reading skips the clearing below;
    // argument_in_reading and option_in_reading then still tell what was being read. A flag shows
    // up there with an empty quoted value.
    g_option = shown(*o);
    g_argument = g_option + " " + quoted(value.value_or(""));
    const bool taken = take(*o, value.value_or(""));
    g_argument.clear();
    g_option.clear();
    if (!taken) return refuse(error_, shown(*o));
  }
  // These refusals concern several options together, so no single option is passed with the error.
  if (!check_together()) return refuse(error_);
  p.ok = true;
  p.command = command_;
  return p;
}

// Reads one quantity into out, which keeps its earlier value on a refusal. The hint shows how
// values of this quantity are written, in place of the option's own example. Capacitances may add
// notes to the command; a note informs and does not refuse.
bool Reader::take_value(const Option& o, std::string_view value, Quantity q, double& out) {
  const Reading r = read_value(value, q);
  if (!r.ok) {
    return fail(value_error(o, value, r.problem, "write it as " + std::string(value_examples(q))));
  }
  out = r.value;
  if (q == Quantity::capacitance) {
    note_bare_capacitance(o, value, r);
    note_megafarads(o, value, r);
  }
  return true;
}

// Whether a value was refused for being 0 (read_value's "must be positive, not 0").
bool is_zero_problem(const std::string& problem) {
  // Recognises the case by the end of the message, so this text and the wording in read_value have
  // to change together. The sweep readers depend on it to report a TO of 0 as a sweep that runs
  // backwards.
  constexpr std::string_view k_zero = ", not 0";
  // The length test comes first because the subtraction after it would wrap around for a shorter
  // text.
  return problem.size() >= k_zero.size() &&
         problem.compare(problem.size() - k_zero.size(), k_zero.size(), k_zero) == 0;
}

// A bare capacitance is in microfarads, as in zeltra: one below 1 pF or above 1 F is most likely
// a value in farads (-C 1e-7 for 100 nF) and gets a note saying how it was read.
void Reader::note_bare_capacitance(const Option& o, std::string_view value, const Reading& r) {
  constexpr double k_least_plain = 1e-12, k_greatest_plain = 1.0;
  if (!r.bare || (r.value >= k_least_plain && r.value <= k_greatest_plain)) return;
  constexpr int k_note_digits = 4;
  std::string note = shown(o) + " " + quoted(value) + ": read as " +
                     design_numbers::si_text(r.value, k_note_digits, "F", false) +
                     ", since a bare number is in microfarads";
  // Below 1 pF, the number most likely meant farads: "write 100n for 100 nF".
  const double farads = r.value * 1e6;
  // Undoes the microfarad reading to get the number as typed: "-C 1e-7" was read as 1e-13 F, and
  // 1e-13 x 1e6 is 1e-7. The suggestion is made only if that number, taken as farads, lies within
  // the range of accepted values. A bare value above 1 F gets just the first half of the note.
  if (r.value < k_least_plain && farads >= k_least_value && farads <= k_greatest_value) {
    std::string as_farads = design_numbers::si_text(farads, k_note_digits, "F", false);
    // "100.0 nF" to "100 nF" and "100n".
    const std::size_t blank = as_farads.find(' ');
    std::string number = as_farads.substr(0, blank);
    // Zeros may be dropped only behind a decimal point: in "100" they are part of the number, and
    // in scientific notation the text ends with the exponent. "100.0" first becomes "100." and
    // then "100".
    if (number.find('.') != std::string::npos && number.find('e') == std::string::npos) {
      number.erase(number.find_last_not_of('0') + 1);
      if (number.back() == '.') number.pop_back();
    }
    const std::string unit = as_farads.substr(blank + 1);
    // Cutting the last letter of the unit leaves the prefix, so "100" and "nF" give "write 100n
    // for 100 nF". This relies on the ASCII form asked for above, with one byte per letter.
    note += "; write " + number + unit.substr(0, unit.size() - 1) + " for " + number + " " + unit;
  }
  command_.notes.push_back(error_line(note));
}

// "MF" is a megafarad, but bills of materials write it for microfarads: the value is read as
// written, with a note saying so.
void Reader::note_megafarads(const Option& o, std::string_view value, const Reading& r) {
  // Looks at the text as typed, since the value read no longer tells which letters were used. The
  // capital M is required: "100MF" gets the note with the advice "100u", "100mF" does not. The
  // length test guards the index size() - 2.
  if (value.size() < 2 || value[value.size() - 2] != 'M' ||
      (value.back() != 'F' && value.back() != 'f'))
    return;
  constexpr int k_note_digits = 4;
  const std::string number(value.substr(0, value.size() - 2));
  command_.notes.push_back(
      error_line(shown(o) + " " + quoted(value) + ": read as " +
                 design_numbers::si_text(r.value, k_note_digits, "F", false) +
                 ", since M is mega; bills of materials write MF for microfarads: write " + number +
                 "u for microfarads"));
}

bool Reader::take_range(const Option& o, std::string_view value, Quantity q, Range& out) {
  // The shared reader of LOW..HIGH for --r-range, --c-range, --impedance and --band. Equal ends
  // are accepted here; take_band adds its own stricter test.
  const auto parts = split_range(value);
  if (!parts) return fail(value_error(o, value, "not a range LOW..HIGH"));
  const Reading low = read_value(parts->first, q);
  const Reading high = read_value(parts->second, q);
  // LOW comes first, so when both ends are wrong the message is about LOW. Comparing the pointer
  // with &low picks the text that belongs to the failed reading.
  for (const Reading* r : {&low, &high})
    if (!r->ok)
      return fail(value_error(
          o, value, r->problem + " at " + quoted(r == &low ? parts->first : parts->second)));
  if (low.value > high.value) return fail(value_error(o, value, "LOW is above HIGH"));
  out = {low.value, high.value};
  return true;
}

bool Reader::take_tolerance(const Option& o, std::string_view value) {
  // "R%" for both parts, or "R%,C%"; the percent sign may be left out.
  const std::size_t comma = value.find(',');
  // Without a comma, comma is npos and substr(0, comma) is the whole text, so "1%" is used for
  // both parts. "1%,10%" gives R the fraction 0.01 and C the fraction 0.10.
  const std::string_view texts[2] = {value.substr(0, comma), comma == std::string_view::npos
                                                                 ? value.substr(0, comma)
                                                                 : value.substr(comma + 1)};
  double fractions[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    std::string_view t = texts[i];
    if (!t.empty() && t.back() == '%') t.remove_suffix(1);
    double percent = 0;
    // Written as !(percent < 100.0) so that a NaN would be refused as well. The command receives
    // fractions, not percentages, and both texts must pass before either is stored.
    if (!read_plain_number(t, percent) || !(percent < 100.0))
      return fail(value_error(o, value, "not a tolerance from 0% to below 100% for R and C"));
    fractions[i] = percent / 100.0;
  }
  command_.design.r_tolerance = fractions[0];
  command_.design.c_tolerance = fractions[1];
  return true;
}

bool Reader::take_at(const Option& o, std::string_view value) {
  std::vector<double>& at = command_.design.at;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    // For the last piece, comma is npos and the length becomes a very large number, which substr
    // limits to the rest of the text. An empty piece, as after a trailing comma, is handed to
    // read_value like the others.
    std::string_view piece = value.substr(start, comma - start);
    // "50, 1k" as a list is written: blanks around a frequency are no part of it.
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    const Reading r = read_value(piece, Quantity::frequency);
    // True when the list is a single frequency: the message already quotes the whole value, and
    // naming the piece again would repeat it.
    const bool one = start == 0 && comma == std::string_view::npos;
    if (!r.ok)
      return fail(value_error(o, value, one ? r.problem : r.problem + " at " + quoted(piece),
                              "as --at 50,1k,20k; a frequency is written as " +
                                  std::string(value_examples(Quantity::frequency))));
    // Tested before the frequency is added, so 1000 are accepted and the next one is refused. A
    // wrong frequency in that place is reported first, because it has been read by then.
    if (at.size() == k_most_frequencies)
      return fail(value_error(o, value, "more than 1000 frequencies"));
    at.push_back(r.value);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

bool Reader::take_sweep(const Option& o, std::string_view value) {
  Design::Sweep s;
  std::string_view range = value;
  const std::size_t colon = value.find(':');
  // The count is split off before the range is read: "10..100k:50" gives 50 points and the range
  // "10..100k". Without a colon, Sweep's own default number of points stays.
  if (colon != std::string_view::npos) {
    range = value.substr(0, colon);
    if (!read_count(value.substr(colon + 1), 2, k_most_sweep_points, s.points))
      return fail(value_error(o, value, "POINTS is not a count from 2 to 100000"));
  }
  const auto parts = split_range(range);
  if (!parts) return fail(value_error(o, value, "not a sweep FROM..TO[:POINTS]"));
  const Reading from = read_value(parts->first, Quantity::frequency);
  const Reading to = read_value(parts->second, Quantity::frequency);
  // A TO of 0 is no frequency, but what it says is a sweep that runs backwards.
  if (from.ok && !to.ok && is_zero_problem(to.problem))
    return fail(value_error(o, value, "TO is not above FROM"));
  for (const Reading* r : {&from, &to})
    if (!r->ok)
      return fail(value_error(
          o, value, r->problem + " at " + quoted(r == &from ? parts->first : parts->second)));
  // Strict, unlike take_range: a sweep with equal ends has no width. The sweep is built in a local
  // and stored once complete, so its presence in the design means that it was read whole.
  if (!(from.value < to.value)) return fail(value_error(o, value, "FROM is not below TO"));
  s.from = from.value;
  s.to = to.value;
  command_.design.sweep = s;
  return true;
}

bool Reader::take_load(const Option& o, std::string_view value) {
  // "OHMS" or "OHMS,FARADS".
  const std::size_t comma = value.find(',');
  const std::string_view ohms = value.substr(0, comma);
  const Reading r = read_value(ohms, Quantity::resistance);
  // A lone resistance is the whole argument, already quoted: "at" would only repeat it.
  if (!r.ok)
    return fail(value_error(
        o, value, comma == std::string_view::npos ? r.problem : r.problem + " at " + quoted(ohms),
        "as --load 10k or --load 10k,100p; the resistance first"));
  command_.design.load_r = r.value;
  if (comma == std::string_view::npos) return true;
  const std::string_view farads = value.substr(comma + 1);
  const Reading c = read_value(farads, Quantity::capacitance);
  if (!c.ok)
    return fail(value_error(o, value, c.problem + " at " + quoted(farads),
                            "as --load 10k,100p; a capacitance is written as " +
                                std::string(value_examples(Quantity::capacitance))));
  command_.design.load_c = c.value;
  // The note quotes the capacitance alone, not the whole value of --load, since the suggestion it
  // may carry replaces that part.
  note_bare_capacitance(o, farads, c);
  return true;
}

bool Reader::take_band(const Option& o, std::string_view value) {
  Range band;
  // The range is read into a local first, and the band is set in the design after the strict test
  // below. Later checks treat a band that is set as a request for a band-pass.
  if (!take_range(o, value, Quantity::frequency, band)) return false;
  if (!(band.low < band.high)) return fail(value_error(o, value, "LOW is not below HIGH"));
  command_.design.band = band;
  return true;
}

bool Reader::take(const Option& o, std::string_view value) {
  Design& d = command_.design;
  // The one place where a row's key leads to the field it fills. Options that share a field
  // overwrite each other here without an error; the check functions find such pairs through seen
  // once the arguments have been read.
  switch (o.key) {
    case Key::resistance:
      return take_value(o, value, Quantity::resistance, d.r);
    case Key::capacitance:
      return take_value(o, value, Quantity::capacitance, d.c);
    case Key::frequency:
      return take_value(o, value, Quantity::frequency, d.fc);
    case Key::tau:
      return take_value(o, value, Quantity::time, d.tau);
    case Key::series:
    case Key::cap_series: {
      // The name is matched by series_named; the same branch serves both options, and the key
      // decides whether the series is for R or for C.
      const std::optional<Series> s = series_named(value);
      if (!s)
        return fail(
            value_error(o, value, "not a series; the series are E6, E12, E24, E48, E96 and E192"));
      (o.key == Key::series ? d.r_series : d.c_series) = *s;
      return true;
    }
    case Key::pairs:
      if (!read_count(value, 1, k_most_pairs, d.pairs))
        return fail(value_error(o, value, "not a count of pairs from 1 to 100"));
      return true;
    case Key::r_range:
      return take_range(o, value, Quantity::resistance, d.r_range);
    case Key::c_range:
      return take_range(o, value, Quantity::capacitance, d.c_range);
    case Key::tolerance:
      return take_tolerance(o, value);
    case Key::at:
      return take_at(o, value);
    case Key::sweep:
      return take_sweep(o, value);
    case Key::low_pass:
      d.filter = Filter::low_pass;
      return true;
    case Key::high_pass:
      d.filter = Filter::high_pass;
      return true;
    case Key::plot:
      if (value.empty()) return fail(value_error(o, value, "no file name; - is the terminal"));
      // The name is kept apart from the flag below, because --csv without a table sets the flag
      // alone, with no file name. The name "-" stands for a drawing on the terminal.
      command_.plot = std::string(value);
      d.plot = true;
      return true;
    case Key::json:
      command_.format = Format::json;
      return true;
    case Key::csv:
      command_.format = Format::csv;
      return true;
    case Key::digits:
      if (!read_count(value, 1, 17, command_.digits))
        return fail(value_error(o, value, "not a number of digits from 1 to 17"));
      return true;
    case Key::ascii:
      command_.ascii = true;
      return true;
    // run returns for these two before it calls take; the cases are listed so that the switch
    // covers every key.
    case Key::help:
    case Key::version:
      break;
    // The circuit around the filter.
    case Key::source:
      return take_value(o, value, Quantity::resistance, d.source_r);
    case Key::load:
      return take_load(o, value);
    case Key::vin:
      return take_value(o, value, Quantity::voltage, d.vin);
    case Key::stages:
    case Key::ladder:
      if (!read_count(value, 1, k_most_sections, d.sections))
        return fail(value_error(o, value, "not a count of sections from 1 to 8"));
      // One count serves both options: "--stages 2" gives two sections with buffered true,
      // "--ladder 2" two sections with buffered false. check_together refuses the two options
      // together.
      d.buffered = o.key == Key::stages;
      return true;
    case Key::band:
      return take_band(o, value);
    // The circuit's schematic and netlist.
    case Key::schematic:
    case Key::netlist:
      if (value.empty()) return fail(value_error(o, value, "no file name"));
      (o.key == Key::schematic ? command_.schematic : command_.netlist) = std::string(value);
      return true;
    case Key::step:
    case Key::threshold:
    case Key::supply:
    case Key::v0:
    case Key::delay:
    case Key::settle:
    case Key::time_sweep:
      return take_time(o, value);
    case Key::attenuation:
    case Key::passband:
    case Key::ripple:
    case Key::pwm:
      return take_requirements(o, value);
    case Key::round:
      if (value == "nearest")
        d.part.round = Round::nearest;
      else if (value == "up")
        d.part.round = Round::up;
      else if (value == "down")
        d.part.round = Round::down;
      else
        return fail(value_error(o, value,
                                "not a rounding: nearest, up (fc at least the target's) or down "
                                "(fc at most)"));
      return true;
    case Key::pick:
      if (!read_count(value, 1, k_most_pairs, d.part.pick))
        return fail(value_error(o, value, "not a pair's rank from 1 to 100"));
      return true;
    case Key::impedance: {
      Range z;
      if (!take_range(o, value, Quantity::resistance, z)) return false;
      d.part.impedance = PartAsk::Impedance{z.low, z.high};
      return true;
    }
    case Key::monte_carlo: {
      // N[,SEED]: N from 1 to 1000000, SEED a decimal from 0 to 2^64 - 1.
      const std::size_t comma = value.find(',');
      // substr(0, comma) is the whole text when there is no comma; the seed then keeps its
      // default.
      if (!read_count(value.substr(0, comma), 1, k_most_draws, d.monte_carlo.draws))
        return fail(value_error(o, value, "N is not a count of draws from 1 to 1000000"));
      if (comma != std::string_view::npos) {
        const std::string_view seed = value.substr(comma + 1);
        std::uint64_t n = 0;
        // 2^64 - 1 is 18446744073709551615, which has 20 digits, so a longer text is refused
        // unread. Twenty digits can still exceed it, hence the test on every digit below.
        bool ok = !seed.empty() && seed.size() <= 20;
        for (char ch : seed) {
          if (!ok) break;
          const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
          // Tests before multiplying whether n * 10 + digit still fits. With n =
          // 1844674407370955161, the digit 5 gives the bound 1844674407370955161 and passes,
          // reaching 2^64 - 1 exactly; the digit 6 gives a bound one lower and is refused. The
          // character tests come first, so a digit computed from another character is not used.
          if (ch < '0' || ch > '9' || n > (UINT64_MAX - digit) / 10)
            ok = false;
          else
            n = n * 10 + digit;
        }
        if (!ok)
          return fail(value_error(o, value, "SEED is not a whole number from 0 to 2^64 - 1"));
        d.monte_carlo.seed = n;
      }
      return true;
    }
    case Key::normal:
      d.monte_carlo.normal = true;
      return true;
  }
  return true;
}

// "40dB@10k", "-1 dB@1kHz": a loss (its sign left out or not) at a frequency.
std::optional<LossAt> read_loss_at(std::string_view text, std::string& problem) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) {
    problem = "not a loss at a frequency, LOSSdB@FREQUENCY";
    return std::nullopt;
  }
  std::string_view loss = text.substr(0, at);
  // The sign is dropped before the number is read, so "-1dB" and "1dB" both mean a loss of 1 dB.
  if (!loss.empty() && (loss[0] == '-' || loss[0] == '+')) loss.remove_prefix(1);
  // The length test keeps size() - 2 from wrapping. Both "dB" and "db" are accepted, and the unit
  // is required: "40@10k" is refused here. Blanks before the unit go next, so "-1 dB@1kHz" ends as
  // 1 dB at 1000 Hz.
  if (loss.size() >= 2 &&
      (loss.substr(loss.size() - 2) == "dB" || loss.substr(loss.size() - 2) == "db"))
    loss.remove_suffix(2);
  else {
    problem = "the loss is not in dB";
    return std::nullopt;
  }
  while (!loss.empty() && loss.back() == ' ') loss.remove_suffix(1);
  double db = 0;
  if (!read_plain_number(loss, db) || !(db > 0 && db <= 300)) {
    problem = "the loss is not from above 0 dB to 300 dB";
    return std::nullopt;
  }
  const Reading f = read_value(text.substr(at + 1), Quantity::frequency);
  if (!f.ok) {
    problem = f.problem + " at " + quoted(text.substr(at + 1));
    return std::nullopt;
  }
  return LossAt{db, f.value};
}

bool Reader::take_requirements(const Option& o, std::string_view value) {
  RequirementAsk& s = command_.design.requirements;
  std::string problem;
  // Each case reads into locals and stores its result when it is complete. check_requirements
  // takes a value that is set as a sign that its option was given.
  switch (o.key) {
    case Key::attenuation:
    case Key::passband: {
      const std::optional<LossAt> l = read_loss_at(value, problem);
      if (!l) return fail(value_error(o, value, problem));
      (o.key == Key::attenuation ? s.attenuation : s.passband) = *l;
      return true;
    }
    case Key::ripple: {
      double v = 0;
      if (!read_volts(value, v) || !(v > 0))
        return fail(value_error(o, value, "not a positive voltage"));
      s.ripple = v;
      return true;
    }
    case Key::pwm: {
      // FREQUENCY,AMPLITUDE,DUTY.
      const std::size_t first = value.find(',');
      // Exactly two commas are required: if the first is missing, second is npos too, and a
      // further comma after the second is refused as well.
      const std::size_t second =
          first == std::string_view::npos ? first : value.find(',', first + 1);
      if (second == std::string_view::npos || value.find(',', second + 1) != std::string_view::npos)
        return fail(value_error(o, value, "not FREQUENCY,AMPLITUDE,DUTY"));
      // For "20k,5V,50%" the commas stand at 3 and 6, so the amplitude is the 6 - 3 - 1 = 2
      // characters from position 4, "5V". The duty is stored as a fraction, 0.5.
      const std::string_view f_text = value.substr(0, first);
      const std::string_view v_text = value.substr(first + 1, second - first - 1);
      const std::string_view d_text = value.substr(second + 1);
      const Reading f = read_value(f_text, Quantity::frequency);
      if (!f.ok) return fail(value_error(o, value, f.problem + " at " + quoted(f_text)));
      Pwm pwm{f.value, 0, 0};
      if (!read_volts(v_text, pwm.volts) || !(pwm.volts > 0))
        return fail(
            value_error(o, value, "the amplitude is not a positive voltage at " + quoted(v_text)));
      if (!read_percent(d_text, pwm.duty) || !(pwm.duty > 0 && pwm.duty < 1))
        return fail(value_error(o, value,
                                "the duty is not a percentage strictly between 0% and "
                                "100% at " +
                                    quoted(d_text)));
      s.pwm = pwm;
      return true;
    }
    default:
      return true;
  }
}

// What requirements's options say together.
bool Reader::check_requirements() {
  const Design& d = command_.design;
  const RequirementAsk& s = d.requirements;
  // This comes first because the comparison with the amplitude below reads s.pwm, which has to be
  // present by then.
  if (s.ripple && !s.pwm)
    return fail(
        error_line("--ripple is the ripple of a PWM signal: give --pwm too (as --ripple "
                   "10mV --pwm 20k,5V,50%)"));
  if (s.pwm && d.filter == Filter::high_pass)
    return fail(
        error_line("--pwm is filtered by the low-pass: a high-pass passes the PWM's "
                   "edges, not its mean (as --pwm 20k,5V,50% --low-pass)"));
  // An example of the comparison: 10mV against an amplitude of 5V passes, while 5V against 5V is
  // refused. Both are in volts.
  if (s.ripple && !(*s.ripple < s.pwm->volts))
    return fail(
        error_line("--ripple is not below the PWM's amplitude: any filter meets it (as "
                   "--ripple 10mV --pwm 20k,5V,50%)"));
  return true;
}

bool Reader::take_time(const Option& o, std::string_view value) {
  StepAsk& s = command_.design.step;
  double x = 0;
  switch (o.key) {
    case Key::step:
      s.table = true;
      return true;
    case Key::threshold:
      // The form of the text decides the kind of level: "70%" is stored as the fraction 0.7, other
      // texts are read as a voltage. The flag in Level keeps the two apart, and a voltage needs
      // --supply, which check_time_domain verifies when the order of the options no longer
      // matters.
      if (is_percent(value)) {
        if (!read_percent(value, x) || !(x > 0 && x < 1))
          return fail(value_error(o, value, "not a level strictly between 0% and 100%",
                                  "as --threshold 70%, or a voltage with --supply: --threshold "
                                  "2.5V --supply 5V"));
        s.threshold = Level{false, x};
        return true;
      }
      if (!read_volts(value, x))
        return fail(value_error(o, value, "not a level",
                                "as --threshold 70%, or a voltage with --supply: --threshold "
                                "2.5V --supply 5V"));
      s.threshold = Level{true, x};
      return true;
    case Key::supply:
    case Key::v0:
      // Zero and negative voltages pass, so a step may also fall, as with --v0 5V --supply 0. What
      // matters is that the two ends differ, which is checked after the last argument.
      if (!read_volts(value, x))
        return fail(value_error(o, value, "not a voltage from -1MV to 1MV",
                                "as " + std::string(o.example) + "; 3.3, 500mV or 12V"));
      if (o.key == Key::supply)
        s.supply = x;
      else
        s.v0 = x;
      return true;
    case Key::delay:
      return take_value(o, value, Quantity::time, s.delay);
    case Key::settle:
      if (!read_percent(value, x) || !(x > 0 && x < 1))
        return fail(value_error(o, value, "not a band strictly between 0% and 100%"));
      s.settle = x;
      return true;
    case Key::time_sweep:
      return take_time_sweep(o, value);
    default:
      return true;
  }
}

bool Reader::take_time_sweep(const Option& o, std::string_view value) {
  StepAsk::Sweep sweep;
  std::string_view range = value;
  const std::size_t colon = value.find(':');
  if (colon != std::string_view::npos) {
    range = value.substr(0, colon);
    if (!read_count(value.substr(colon + 1), 2, k_most_sweep_points, sweep.points))
      return fail(value_error(o, value, "POINTS is not a count from 2 to 100000"));
  }
  const auto parts = split_range(range);
  if (!parts) return fail(value_error(o, value, "not a time sweep FROM..TO[:POINTS]"));
  // FROM may be the step's own instant, 0.
  double ends[2] = {0, 0};
  const std::string_view texts[2] = {parts->first, parts->second};
  for (int i = 0; i < 2; ++i) {
    // read_value refuses 0, so the two spellings of a zero start are recognised here and the end
    // stays at its initial 0. The exception holds for FROM alone: "0..10ms" gives 0 and 0.01 s,
    // while "1ms..0" is refused as running backwards.
    if (i == 0 && (texts[i] == "0" || texts[i] == "0s")) continue;
    const Reading r = read_value(texts[i], Quantity::time);
    // A TO of 0 is no time, but what it says is a sweep that runs backwards.
    if (!r.ok && i == 1 && is_zero_problem(r.problem))
      return fail(value_error(o, value, "TO is not above FROM"));
    if (!r.ok) return fail(value_error(o, value, r.problem + " at " + quoted(texts[i])));
    ends[i] = r.value;
  }
  if (!(ends[0] < ends[1])) return fail(value_error(o, value, "FROM is not below TO"));
  sweep.from = ends[0];
  sweep.to = ends[1];
  command_.design.step.sweep = sweep;
  return true;
}

// What the time domain's options say together.
bool Reader::check_time_domain() {
  const Design& d = command_.design;
  const StepAsk& s = d.step;
  const bool high_pass = d.filter == Filter::high_pass;
  // Tested through seen, since the value of v0 does not show whether it was given: "--v0 0" is a
  // valid use.
  if (seen(Key::v0) && !s.supply)
    return fail(error_line(
        "--v0 is where the step starts, and --supply where it ends: give --supply too (as "
        "--supply 5V --v0 1V)"));
  if (s.supply && *s.supply == s.v0)
    return fail(
        error_line("--supply and --v0 are equal: the step has no height (as --supply 5V "
                   "--v0 1V)"));
  // Has to come before the next check: placing a voltage within the step needs both of the step's
  // ends.
  if (s.threshold && s.threshold->volts && !s.supply)
    return fail(
        error_line("--threshold is a voltage: give --supply, where the step ends (as "
                   "--threshold 2.5V --supply 5V)"));
  // An empty result means that the output never reaches the level, for example 6V on a step from
  // 1V to 5V. The filter kind matters, because a high-pass output starts at the step's height and
  // falls to 0.
  if (s.threshold && !threshold_fraction(s, high_pass))
    return fail(error_line(
        std::string("--threshold lies outside the step: the output ") +
        (high_pass ? "jumps by the step and decays to 0 V" : "goes from --v0 to --supply") +
        " and never crosses it (as --threshold 2.5V --supply 5V)"));
  if (s.delay > 0 && !s.threshold)
    return fail(
        error_line("--delay is the time to reach --threshold: give --threshold too (as "
                   "--threshold 70% --delay 12.04ms -C 1u)"));
  const bool frequency_table = !d.at.empty() || d.sweep;
  // Only CSV is limited to one table.
  if (command_.format == Format::csv && (s.table || s.sweep) && frequency_table)
    return fail(error_line(
        "--csv writes one table: the step's v(t) (--step, --time-sweep) or the response (--at, "
        "--sweep), not both (as --csv --step)"));
  return true;
}

// The step response, the requirements, the yield, the tolerance range and the plot describe
// the bare RC section; a circuit around it (a source, a load, stages, a ladder, a band) changes
// its answers, so they are refused together rather than answered for the bare section.
bool Reader::check_circuit_with_section() {
  const Design& d = command_.design;
  // A bare section passes at once. Below, one element is picked to be named in the message; the
  // order of the tests decides which one when several are given, with the band first.
  if (!has_circuit(d)) return true;
  std::string circuit;
  if (d.band)
    circuit = "--band";
  else if (!d.buffered)
    circuit = "--ladder";
  else if (d.sections > 1)
    circuit = "--stages";
  else if (d.source_r > 0)
    circuit = "--source";
  else
    circuit = "--load";
  struct Bare {
    Key key;
    std::string_view example;
  };
  // The order decides which option a message names when several were given. --delay stands before
  // --threshold, --ripple before --pwm and --monte-carlo before --tolerance: the first of each
  // pair needs the second, so naming the second would suggest removing an option the first cannot
  // do without.
  static constexpr Bare k_bare[] = {
      {Key::step, "--step -R 10k -C 10n"},
      {Key::delay, "--threshold 70% --delay 12.04ms -C 1u"},
      {Key::threshold, "--threshold 50% -R 10k -C 10n"},
      {Key::settle, "--settle 0.1% -R 10k -C 10n"},
      {Key::time_sweep, "--time-sweep 0..1ms -R 10k -C 10n"},
      {Key::attenuation, "--attenuation 40dB@10k -R 1k"},
      {Key::passband, "--passband -1dB@1k -R 1k"},
      {Key::ripple, "--ripple 10mV --pwm 20k,5V,50%"},
      {Key::pwm, "--pwm 20k,5V,50% -R 10k -C 680n"},
      {Key::monte_carlo, "--tolerance 1%,5% --monte-carlo 10000 -R 10k -C 10n"},
      {Key::tolerance, "--tolerance 1%,5% -R 10k -C 10n"},
      {Key::plot, "--plot bode.svg -R 10k -C 10n"},
  };
  for (const Bare& b : k_bare) {
    // Goes by what was typed and not by the fields of the design, so defaults, or the plot flag
    // that --csv sets, do not cause a refusal.
    if (!seen(b.key)) continue;
    std::string name;
    for (std::size_t i = 0; i < k_option_count; ++i)
      if (k_options[i].key == b.key) name = "--" + std::string(k_options[i].name);
    return fail(error_line(name + " describes a single RC section; it cannot be combined with " +
                           circuit + " (as " + std::string(b.example) + ")"));
  }
  return true;
}

bool Reader::seen(Key k) const {
  // A search by key, since the marks are stored by table position.
  for (std::size_t i = 0; i < k_option_count; ++i)
    if (k_options[i].key == k) return seen_[i];
  return false;
}

// The output's form: one filter kind, one format, and a terminal plot only beside the text.
bool Reader::check_output() {
  // Both options of a pair write one field, where the later has replaced the earlier, so the
  // conflict can be seen in the marks alone.
  if (seen(Key::low_pass) && seen(Key::high_pass))
    return fail(error_line("--low-pass and --high-pass: choose one (as --high-pass)"));
  if (seen(Key::json) && seen(Key::csv))
    return fail(error_line("--json and --csv: choose one (as --json)"));
  if (command_.plot == "-" && command_.format != Format::text)
    return fail(error_line("--plot - draws on the terminal, beside the text output, not the " +
                           std::string(command_.format == Format::json ? "JSON" : "CSV") +
                           " (as --plot bode.svg)"));
  return true;
}

// The yield draws the parts within their tolerances, and the pair picked lies among those listed.
bool Reader::check_yield_and_pick() {
  const Design& d = command_.design;
  // Draws above 0 are the sign that --monte-carlo was given, as read_count accepts no count below
  // 1.
  if (d.monte_carlo.draws > 0 && !d.r_tolerance)
    return fail(
        error_line("--monte-carlo draws the parts within their tolerances: give "
                   "--tolerance too (as --tolerance 1%,5% --monte-carlo 10000)"));
  // The rank counts from 1, so it may equal the number of pairs: "--pairs 10 --pick 10" passes and
  // "--pick 11" does not. Both may have come from defaults or from the command line, in either
  // order.
  if (d.part.pick > d.pairs)
    return fail(error_line("--pick " + design_numbers::integer_text(d.part.pick) +
                           " lies beyond the " + design_numbers::integer_text(d.pairs) +
                           " pairs listed: give --pairs " +
                           design_numbers::integer_text(d.part.pick) + " or more (as --pick 2)"));
  return true;
}

// A band gives both corners itself, so it takes R or C alone, and a plot draws no band.
bool Reader::check_band() {
  const Design& d = command_.design;
  // A value above 0 means that the option was given, since read_value refuses 0.
  if (d.fc > 0 || d.tau > 0)
    return fail(error_line(std::string(d.fc > 0 ? "-F" : "--tau") +
                           " and --band: the band gives the two corners; give -R or -C "
                           "with it, or neither for standard pairs (as --band 300..3k -C 10n)"));
  if (d.r > 0 && d.c > 0)
    return fail(error_line(
        "-R, -C and --band are too many: the band's corners take different parts; give -R "
        "or -C with it (as --band 300..3k -C 10n)"));
  if (seen(Key::high_pass))
    return fail(error_line(
        "--band and --high-pass: a band is a high-pass then a low-pass (as --band 300..3k)"));
  // Tests the file name and not design.plot, because check_together has already set that flag for
  // --csv without a table. A band with --csv is thus not mistaken for a request to draw.
  if (!command_.plot.empty())
    return fail(error_line(
        "--band and --plot: the plot draws one filter's corner; give --sweep for the band's "
        "response (as --band 300..3k --sweep 10..100k)"));
  return true;
}

// The givens are two of R, C, fc and tau, or fc or tau alone; a delay stands for tau, and a
// requirements that bounds fc gives fc when nothing else does.
bool Reader::check_givens() {
  const Design& d = command_.design;
  // The names are collected in a fixed order, which the messages below rely on: they quote the
  // first entries of this list, not the order on the command line.
  std::vector<std::string> givens;
  if (d.r > 0) givens.push_back("-R");
  if (d.c > 0) givens.push_back("-C");
  if (d.fc > 0) givens.push_back("-F");
  if (d.tau > 0) givens.push_back("--tau");
  if (d.step.delay > 0) givens.push_back("--delay");
  // True when the requirements are the sole source of fc: no frequency, tau or delay is given, and
  // R and C are not both there to fix it. For "--attenuation 40dB@10k -R 1k" the list holds "-R"
  // alone, and the design is accepted with C left to be found.
  const bool requirements_fc =
      d.requirements.bounds() && d.fc == 0 && d.tau == 0 && d.step.delay == 0 && !(d.r > 0 && d.c > 0);
  if (requirements_fc && givens.size() <= 1) {
    if (givens.empty()) return true;      // the best pairs for the requirements' fc
    if (d.r > 0 || d.c > 0) return true;  // R or C, and the other for its fc
  }
  // One given is enough when it fixes the corner: "-F 1k" alone asks for standard pairs. "-R 4k7"
  // alone fixes nothing, so it is refused below, with advice that depends on which part was given.
  const bool pair_search = givens.size() == 1 && (d.fc > 0 || d.tau > 0 || d.step.delay > 0);
  if (givens.empty())
    return fail(
        error_line("nothing to design: give two of -R, -C, -F and --tau, or -F or --tau "
                   "alone for standard pairs (as -R 4k7 -C 100n)"));
  if (givens.size() == 1 && !pair_search)
    return fail(error_line(givens[0] + " alone is not enough: give " +
                           (d.r > 0 ? "-C, -F or --tau with it (as -R 4k7 -C 100n)"
                                    : "-R, -F or --tau with it (as -C 100n -R 4k7)")));
  // Three givens read "-R, -C and -F are too many", four read "-R, -C, -F and --tau". The message
  // names four at most.
  if (givens.size() > 2)
    return fail(error_line(givens[0] + ", " + givens[1] + (givens.size() > 3 ? ", " : " and ") +
                           givens[2] + (givens.size() > 3 ? " and " + givens[3] : "") +
                           " are too many: give two of them (as -R 4k7 -C 100n)"));
  // At this point there are at most two givens, so a match here and in the next two checks means
  // that neither R nor C was given. The two values would then fix one corner twice and leave the
  // parts open.
  if (d.fc > 0 && d.step.delay > 0)
    return fail(
        error_line("-F and --delay say the same thing (the delay gives tau): give -R or -C "
                   "with one of them (as --threshold 70% --delay 12.04ms -C 1u)"));
  if (d.tau > 0 && d.step.delay > 0)
    return fail(
        error_line("--tau and --delay say the same thing (the delay gives tau): give -R or -C "
                   "with one of them (as --threshold 70% --delay 12.04ms -C 1u)"));
  if (d.fc > 0 && d.tau > 0)
    return fail(
        error_line("-F and --tau say the same thing (fc = 1/(2 pi tau)): give -R or -C "
                   "with one of them (as -R 4k7 -F 1k)"));
  return true;
}

// Options that a design does not use are accepted and left unused, as a page that always sends
// its fields sends them: --pairs and the ranges outside the pair search, a series where nothing
// is computed (R and C given), --series for a computed C given --cap-series too.
bool Reader::check_together() {
  // A reference to the command being built, so the plot flag set further down is visible through d
  // as well.
  const Design& d = command_.design;
  // The order of these calls decides which refusal is shown when several apply. They are also kept
  // apart from the checks on the circuit, because they hold for a band as well as for a single
  // corner.
  if (!check_output()) return false;
  if (!check_time_domain()) return false;
  if (!check_requirements()) return false;
  if (!check_yield_and_pick()) return false;
  // --csv alone writes the plot's points, as the page's CSV does.
  if (command_.format == Format::csv && d.at.empty() && !d.sweep && !d.step.table && !d.step.sweep)
    command_.design.plot = true;
  if (seen(Key::stages) && seen(Key::ladder))
    return fail(
        error_line("--stages and --ladder: choose one, buffered stages or an unbuffered ladder (as "
                   "--ladder 2)"));
  // A band returns here without check_givens, whose rule would refuse "--band 300..3k -C 10n" for
  // giving one part alone.
  if (d.band) return check_band() && check_circuit_with_section();
  if (d.load_c > 0 && d.filter == Filter::high_pass)
    return fail(error_line(
        "--load with a capacitance on a high-pass: it shorts the output at high frequencies, "
        "which makes a band-pass; give the load's resistance alone (as --load 10k)"));
  // Comes before the check of the givens, so an option that does not go with the circuit is
  // reported before a missing or surplus value.
  if (!check_circuit_with_section()) return false;
  return check_givens();
}

}  // namespace

// Returns a view of the file-wide string, empty when no value is being read. The view is good
// until the next parse changes that string, so a caller that needs the text for longer has to copy
// it.
std::string_view argument_in_reading() {
  return g_argument;
}

std::string_view option_in_reading() {
  return g_option;
}

Parsed parse_options(const std::vector<std::string_view>& args) {
  // Opened before anything else, so the frame is in place while the values are read and is closed
  // by its destructor on every way out.
  Frame frame(k_parse_options);
  // A raise inside an earlier reading left its argument here.
  g_argument.clear();
  g_option.clear();
  return Reader().run(args);
}

}  // namespace design
