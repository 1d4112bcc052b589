#include "designer/core/options.h"

#include <algorithm>
#include <optional>

#include "designer/core/json.h"
#include "designer/core/values.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_parse_options{"DESIGN.PARSE.OPTIONS", 2};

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
};

struct Option {
  std::string_view name;  // the long name, without "--"
  char short_name;        // 0: none
  bool takes_value;
  Key key;
  std::string_view example;  // an accepted use, for error messages
};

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
};

constexpr std::size_t k_option_count = std::size(k_options);

// The argument being read and its option, for argument_in_reading() and option_in_reading().
std::string g_argument;
std::string g_option;

// The most frequencies --at takes, and the most points of a sweep.
constexpr std::size_t k_most_frequencies = 1000;
constexpr int k_most_sweep_points = 100000;
constexpr int k_most_pairs = 100;

std::string quoted(std::string_view s) {
  return json_string(s);
}

// How an option is named in messages: "-R" for the three values, else "--name".
std::string shown(const Option& o) {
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
  return error_line(shown(o) + " " + quoted(value) + ": " + problem + " (" +
                    (hint.empty() ? "as " + std::string(o.example) : hint) + ")");
}

// A positive integer from `least` to `most` in decimal digits only.
bool read_count(std::string_view text, int least, int most, int& count) {
  if (text.empty() || text.size() > 9) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < least || n > most) return false;
  count = n;
  return true;
}

// The parts of "A..B" (no part empty), or nothing.
std::optional<std::pair<std::string_view, std::string_view>> split_range(std::string_view text) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos || dots == 0 || dots + 2 >= text.size()) return std::nullopt;
  return std::make_pair(text.substr(0, dots), text.substr(dots + 2));
}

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
  bool check_together();
  bool fail(std::string line) {
    error_ = std::move(line);
    return false;
  }

  Command command_;
  bool seen_[k_option_count] = {};
  std::string error_;
};

// The option a long name (without "--") names: itself, or the one option it abbreviates.
const Option* find_long(std::string_view name, std::string& error) {
  const Option* found = nullptr;
  std::string candidates;
  int matches = 0;
  for (const Option& o : k_options) {
    if (name.empty()) break;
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
  const char upper = (c >= 'a' && c <= 'z' && c != 'h') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const Option& o : k_options)
    if (o.short_name != 0 && o.short_name == upper) return &o;
  return nullptr;
}

Parsed Reader::run(const std::vector<std::string_view>& args) {
  Parsed p;
  auto refuse = [&p](std::string line, std::string option = {}) {
    p.error = std::move(line);
    p.option = std::move(option);
    return p;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Option* o = nullptr;
    std::optional<std::string_view> value;
    if (arg == "--") {
      if (i + 1 < args.size()) return refuse(operand_error(args[i + 1]));
      break;
    }
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      std::string error;
      o = find_long(body.substr(0, equals), error);
      if (o == nullptr) return refuse(error);
      if (equals != std::string_view::npos) value = body.substr(equals + 1);
    } else if (arg.size() >= 2 && arg[0] == '-') {
      o = find_short(arg[1]);
      if (o == nullptr)
        return refuse(error_line("unknown option " + quoted(arg.substr(0, 2)) +
                                 " (see zeltra-design --help)"));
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
      value = args[++i];
    }
    if (o->key == Key::help || o->key == Key::version) {
      p.ok = true;
      p.command.action = o->key == Key::help ? Command::Action::help : Command::Action::version;
      return p;
    }
    const std::size_t index = static_cast<std::size_t>(o - k_options);
    if (seen_[index])
      return refuse(error_line("option " + shown(*o) + " given twice (give it once, as " +
                               std::string(o->example) + ")"),
                    shown(*o));
    seen_[index] = true;
    g_option = shown(*o);
    g_argument = g_option + " " + quoted(value.value_or(""));
    const bool taken = take(*o, value.value_or(""));
    g_argument.clear();
    g_option.clear();
    if (!taken) return refuse(error_, shown(*o));
  }
  if (!check_together()) return refuse(error_);
  p.ok = true;
  p.command = command_;
  return p;
}

bool Reader::take_value(const Option& o, std::string_view value, Quantity q, double& out) {
  const Reading r = read_value(value, q);
  if (!r.ok) {
    return fail(value_error(o, value, r.problem, "write it as " + std::string(value_examples(q))));
  }
  out = r.value;
  return true;
}

bool Reader::take_range(const Option& o, std::string_view value, Quantity q, Range& out) {
  const auto parts = split_range(value);
  if (!parts) return fail(value_error(o, value, "not a range LOW..HIGH"));
  const Reading low = read_value(parts->first, q);
  const Reading high = read_value(parts->second, q);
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
  const std::string_view texts[2] = {value.substr(0, comma), comma == std::string_view::npos
                                                                 ? value.substr(0, comma)
                                                                 : value.substr(comma + 1)};
  double fractions[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    std::string_view t = texts[i];
    if (!t.empty() && t.back() == '%') t.remove_suffix(1);
    double percent = 0;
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
    const std::string_view piece = value.substr(start, comma - start);
    const Reading r = read_value(piece, Quantity::frequency);
    if (!r.ok)
      return fail(value_error(o, value, r.problem + " at " + quoted(piece),
                              "as --at 50,1k,20k; a frequency is written as " +
                                  std::string(value_examples(Quantity::frequency))));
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
  if (colon != std::string_view::npos) {
    range = value.substr(0, colon);
    if (!read_count(value.substr(colon + 1), 2, k_most_sweep_points, s.points))
      return fail(value_error(o, value, "POINTS is not a count from 2 to 100000"));
  }
  const auto parts = split_range(range);
  if (!parts) return fail(value_error(o, value, "not a sweep FROM..TO[:POINTS]"));
  const Reading from = read_value(parts->first, Quantity::frequency);
  const Reading to = read_value(parts->second, Quantity::frequency);
  for (const Reading* r : {&from, &to})
    if (!r->ok)
      return fail(value_error(
          o, value, r->problem + " at " + quoted(r == &from ? parts->first : parts->second)));
  if (!(from.value < to.value)) return fail(value_error(o, value, "FROM is not below TO"));
  s.from = from.value;
  s.to = to.value;
  command_.design.sweep = s;
  return true;
}

bool Reader::take(const Option& o, std::string_view value) {
  Design& d = command_.design;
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
    case Key::help:
    case Key::version:
      break;
  }
  return true;
}

bool Reader::check_together() {
  const Design& d = command_.design;
  auto seen = [&](Key k) {
    for (std::size_t i = 0; i < k_option_count; ++i)
      if (k_options[i].key == k) return seen_[i];
    return false;
  };
  if (seen(Key::low_pass) && seen(Key::high_pass))
    return fail(error_line("--low-pass and --high-pass: choose one (as --high-pass)"));
  if (seen(Key::json) && seen(Key::csv))
    return fail(error_line("--json and --csv: choose one (as --json)"));
  if (command_.plot == "-" && command_.format != Format::text)
    return fail(error_line("--plot - draws on the terminal, beside the text output, not the " +
                           std::string(command_.format == Format::json ? "JSON" : "CSV") +
                           " (as --plot bode.svg)"));
  if (command_.format == Format::csv && d.at.empty() && !d.sweep)
    return fail(
        error_line("--csv writes a response table: give --sweep or --at with it (as "
                   "--csv --sweep 10..100k)"));

  // The givens: two of R, C, fc and tau, or fc or tau alone.
  std::vector<std::string> givens;
  if (d.r > 0) givens.push_back("-R");
  if (d.c > 0) givens.push_back("-C");
  if (d.fc > 0) givens.push_back("-F");
  if (d.tau > 0) givens.push_back("--tau");
  const bool pair_search = givens.size() == 1 && (d.fc > 0 || d.tau > 0);
  if (givens.empty())
    return fail(
        error_line("nothing to design: give two of -R, -C, -F and --tau, or -F or --tau "
                   "alone for standard pairs (as -R 4k7 -C 100n)"));
  if (givens.size() == 1 && !pair_search)
    return fail(error_line(givens[0] + " alone is not enough: give " +
                           (d.r > 0 ? "-C, -F or --tau with it (as -R 4k7 -C 100n)"
                                    : "-R, -F or --tau with it (as -C 100n -R 4k7)")));
  if (givens.size() > 2)
    return fail(error_line(givens[0] + ", " + givens[1] + (givens.size() > 3 ? ", " : " and ") +
                           givens[2] + (givens.size() > 3 ? " and " + givens[3] : "") +
                           " are too many: give two of them (as -R 4k7 -C 100n)"));
  if (d.fc > 0 && d.tau > 0)
    return fail(
        error_line("-F and --tau say the same thing (fc = 1/(2 pi tau)): give -R or -C "
                   "with one of them (as -R 4k7 -F 1k)"));

  // Options that a design does not use are accepted and left unused, as a page that always sends
  // its fields sends them: --pairs and the ranges outside the pair search, a series where nothing
  // is computed (R and C given), --series for a computed C given --cap-series too.
  return true;
}

}  // namespace

std::string_view argument_in_reading() {
  return g_argument;
}

std::string_view option_in_reading() {
  return g_option;
}

Parsed parse_options(const std::vector<std::string_view>& args) {
  Frame frame(k_parse_options);
  // A raise inside an earlier reading left its argument here.
  g_argument.clear();
  g_option.clear();
  return Reader().run(args);
}

}  // namespace design
