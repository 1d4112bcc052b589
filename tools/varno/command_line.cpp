/*
 * Turns the argument vector into a checked Command, or into one error message, before the runtime
 * is entered. parse_command_line drives the steps in a fixed order: look the name up in a table,
 * read options up to the first operand, count and store the operands, then run the checks of that
 * one subcommand. The steps after the lookup share the table row, whose synopsis ends their
 * messages, and fill one Command between them. The first non-empty message stops the parse and
 * that Command is dropped. The fixed texts for help, forms and version stand at the end.
 */
#include "tools/varno/command_line.h"

#include <charconv>
#include <vector>

namespace varno_tool {
namespace {

// One row of the subcommand table. The operand count must lie between min_operands and
// max_operands, both included, and the two flags decide which options read_options accepts for the
// row.
struct SubcommandInfo {
  std::string_view name;
  Subcommand subcommand;
  std::size_t min_operands;
  std::size_t max_operands;
  bool takes_bits;
  bool takes_runtime;
  // Shown after "usage: varno " in error messages. help_text spells out its own copy, so a changed
  // option or operand has to be edited in both places.
  std::string_view synopsis;
};

// The help row must stay last, because find_subcommand takes the last row for --help and -h.
// help_forms and version have no row: read_help_topic and parse_command_line set them directly.
constexpr SubcommandInfo k_subcommands[] = {
    {"form-integer", Subcommand::form_integer, 2, 2, true, false,
     "form-integer [--bits 8|16|32|64] VALUE FORM"},
    {"form-real", Subcommand::form_real, 2, 2, false, false, "form-real VALUE FORM"},
    {"form-string", Subcommand::form_string, 2, 2, false, false, "form-string TEXT FORM"},
    {"read-integer", Subcommand::read_integer, 1, 2, true, true,
     "read-integer [--bits 8|32|64] [--runtime] TEXT [POSITION]"},
    {"read-real", Subcommand::read_real, 1, 2, false, false, "read-real TEXT [POSITION]"},
    {"unquote", Subcommand::unquote, 1, 1, false, false, "unquote TEXT"},
    {"help", Subcommand::help, 0, 1, false, false, "help [forms]"},
};

// Starts from a default ParseResult, so ok stays false and nothing parsed so far leaks into the
// command. "missing subcommand" becomes "varno: missing subcommand (see 'varno help')"; the caller
// adds the line feed.
ParseResult fail(std::string message) {
  ParseResult r;
  r.error = "varno: " + std::move(message) + " (see 'varno help')";
  return r;
}

std::string usage_of(const SubcommandInfo& info) {
  return "usage: varno " + std::string(info.synopsis);
}

// True only when the whole text is one decimal number in range. A leading '-' is taken, but '+'
// and blanks are not, as std::from_chars does not accept them.
bool parse_int32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value, 10);
  // Both tests are needed: "2147483648" is read to its end but sets ec for overflow, while "12x"
  // gives 12 without an error and leaves p before the 'x'.
  return ec == std::errc() && p == end;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // No digit has this value, so read_value_pattern can tell a wrong character from the digits 0 to
  // 15 by the sign alone.
  return -1;
}

// The steps of parse_command_line. Each answers the message of a wrong command line (without the
// "varno: " and the pointer to the help, which fail adds), or an empty string when all is well.

// The subcommand that argv[1] names (--help and -h name help); nullptr for an unknown one.
const SubcommandInfo* find_subcommand(std::string_view name) {
  for (const SubcommandInfo& s : k_subcommands)
    if (s.name == name) return &s;
  // These spellings get the help row itself, so they take its operand too: "varno --help forms"
  // works like "varno help forms".
  if (name == "--help" || name == "-h") return &k_subcommands[std::size(k_subcommands) - 1];
  return nullptr;
}

// The width after --bits: 8, 16, 32 or 64.
std::string read_width(std::string_view width, const SubcommandInfo& info, int& bits) {
  // The width is compared as text, so "08" and "+8" are refused. All four widths pass here even
  // for read-integer, because --runtime may still follow; check_reader_width narrows them once the
  // options are complete.
  for (int w : {8, 16, 32, 64}) {
    if (width == std::to_string(w)) {
      bits = w;
      return {};
    }
  }
  return "bad --bits '" + std::string(width) + "'; " + usage_of(info);
}

// The options from argv[i] on, up to the first operand (or past "--"); i is left at the first
// operand.
std::string read_options(const SubcommandInfo& info, int argc, const char* const* argv, int& i,
                         Command& command, bool& bits_given) {
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Has to come before the prefix test below, which would take a bare "--" for an unknown
    // option. Only this one argument is skipped, so in "-- --bits" the second becomes an operand.
    if (arg == "--") {
      ++i;
      return {};
    }
    // One dash does not make an option, so "-1234" begins the operands, and so does an empty
    // argument.
    if (arg.size() < 2 || arg.substr(0, 2) != "--") return {};
    // When the row's flag is false the test fails and the option falls through to the
    // unknown-option message, as with --bits for form-real.
    if (arg == "--bits" && info.takes_bits) {
      if (bits_given) return "--bits given twice; " + usage_of(info);
      if (i + 1 >= argc) return "--bits needs a width; " + usage_of(info);
      // The next argument is taken as the width whatever it looks like: "--bits --runtime" reports
      // the bad width '--runtime'. The increment here passes the option, and the loop's own
      // increment passes the width.
      if (std::string error = read_width(argv[++i], info, command.bits); !error.empty())
        return error;
      // Kept apart from command.bits, whose default of 64 cannot show whether the user asked for
      // 64. check_reader_width needs to know, since its default depends on the family.
      bits_given = true;
    } else if (arg == "--runtime" && info.takes_runtime) {
      if (command.runtime_family) return "--runtime given twice; " + usage_of(info);
      command.runtime_family = true;
    } else {
      return "unknown option '" + std::string(arg) + "' for " + std::string(info.name) + "; " +
             usage_of(info);
    }
  }
  return {};
}

// The operands' count, and the first two as the command's texts.
std::string take_operands(const SubcommandInfo& info, const std::vector<std::string_view>& operands,
                          Command& command) {
  // Arguments are counted, not their contents, so an empty FORM such as '' is a given operand,
  // while leaving it out is an error.
  if (operands.size() < info.min_operands) return "missing operand; " + usage_of(info);
  if (operands.size() > info.max_operands) return "too many operands; " + usage_of(info);
  // For help this is the topic. Without an operand the views keep their empty defaults, so later
  // steps go by the operand count to tell "absent" from "empty".
  if (operands.size() > 0) command.first = operands[0];
  if (operands.size() > 1) command.second = operands[1];
  return {};
}

// read-integer: the family's default width, and a width the family has.
std::string check_reader_width(const SubcommandInfo& info, bool bits_given, Command& command) {
  // Can only run after all options are read, as --runtime may stand before or after --bits.
  // Without --bits the family alone decides the width, replacing the 64 that Command starts with.
  if (!bits_given) command.bits = command.runtime_family ? 32 : 64;
  if (command.runtime_family && command.bits != 8 && command.bits != 32)
    return "the VARNO_RUN$ readers are 8 or 32 bits, not " + std::to_string(command.bits) + "; " +
           usage_of(info);
  // Width 32 exists in the other family, so that case alone gets the hint about --runtime; 16 is
  // refused in both families without one.
  if (!command.runtime_family && command.bits != 8 && command.bits != 64)
    return "the VARNO$ readers are 8 or 64 bits, not " + std::to_string(command.bits) +
           (command.bits == 32 ? " (32 needs --runtime)" : "") + "; " + usage_of(info);
  return {};
}

// read-integer, read-real: POSITION, when given, is a 32-bit decimal integer.
std::string read_position(const SubcommandInfo& info, std::size_t operand_count, Command& command) {
  // Tests the count and not the text: a missing POSITION leaves position at 0, but an empty one
  // reaches parse_int32 and is refused.
  if (operand_count > 1 && !parse_int32(command.second, command.position))
    return "POSITION '" + std::string(command.second) + "' is not a 32-bit decimal integer; " +
           usage_of(info);
  return {};
}

// form-real: a VALUE of "0x" or "0X" and exactly 16 hexadecimal digits is the double's bits.
std::string read_value_pattern(const SubcommandInfo& info, Command& command) {
  const std::string_view value = command.first;
  // Only the first two characters select the pattern reading. "-0x10" does not match and goes to
  // the runtime's real reader, whereas "0x10" is held to the 16-digit rule and refused.
  if (value.size() < 2 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return {};
  const std::string_view digits = value.substr(2);
  std::uint64_t bits = 0;
  // Sixteen digits of 4 bits fill the 64 bits exactly. A longer text shifts its leading digits out
  // of bits, but good is already false then, so the damaged value is never stored.
  bool good = digits.size() == 16;
  for (char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) good = false;
    // The first digit ends up in the highest 4 bits: 0x3FF0000000000000 gives the pattern of 1.0.
    // A wrong character counts as 0 just to let the loop finish.
    bits = (bits << 4) | static_cast<std::uint64_t>(d < 0 ? 0 : d);
  }
  if (!good)
    return "VALUE '" + std::string(value) +
           "': 0x must be followed by exactly 16 hexadecimal digits; " + usage_of(info);
  command.value_is_pattern = true;
  command.value_pattern = bits;
  return {};
}

// help: its one topic, forms.
std::string read_help_topic(const SubcommandInfo& info, std::size_t operand_count,
                            Command& command) {
  if (operand_count == 0) return {};
  if (command.first != "forms")
    return "no help on '" + std::string(command.first) + "'; " + usage_of(info);
  // Replaces the subcommand that the table row gave, so that root can pick the text from the
  // subcommand alone without looking at the operand.
  command.subcommand = Subcommand::help_forms;
  return {};
}

// What each subcommand asks of its operands.
std::string check_operands(const SubcommandInfo& info, std::size_t operand_count, bool bits_given,
                           Command& command) {
  switch (info.subcommand) {
    case Subcommand::read_integer:
      if (std::string error = check_reader_width(info, bits_given, command); !error.empty())
        return error;
      return read_position(info, operand_count, command);
    case Subcommand::read_real:
      return read_position(info, operand_count, command);
    case Subcommand::form_real:
      return read_value_pattern(info, command);
    case Subcommand::help:
      return read_help_topic(info, operand_count, command);
    // form-integer, form-string and unquote have no further checks here; their texts go on
    // unexamined, and the runtime judges them.
    default:
      return {};
  }
}

}  // namespace

ParseResult parse_command_line(int argc, const char* const* argv) {
  if (argc < 2) return fail("missing subcommand");
  const std::string_view name = argv[1];
  ParseResult r;
  // Handled before the lookup because it has no table row. It takes nothing after it, not even
  // "--".
  if (name == "--version") {
    if (argc > 2) return fail("--version takes no operands");
    r.ok = true;
    r.command.subcommand = Subcommand::version;
    return r;
  }
  const SubcommandInfo* info = find_subcommand(name);
  if (info == nullptr) return fail("unknown subcommand '" + std::string(name) + "'");

  Command command;
  command.subcommand = info->subcommand;
  bool bits_given = false;
  int i = 2;
  if (std::string error = read_options(*info, argc, argv, i, command, bits_given); !error.empty())
    return fail(std::move(error));
  // read_options leaves i at argc or below, so this range is valid, and it is empty when only
  // options were given.
  const std::vector<std::string_view> operands(argv + i, argv + argc);
  if (std::string error = take_operands(*info, operands, command); !error.empty())
    return fail(std::move(error));
  if (std::string error = check_operands(*info, operands.size(), bits_given, command);
      !error.empty())
    return fail(std::move(error));
  r.ok = true;
  // The command is handed over only after every step has passed, so a caller that sees ok can rely
  // on the widths and counts checked above.
  r.command = command;
  return r;
}

// The view refers to a string literal and stays valid for the whole run. write_text adds no line
// feed, so the last line has to carry its own.
std::string_view help_text() {
  return "varno: the runtime's forms and number readers on the command line.\n"
         "\n"
         "  varno form-integer [--bits 8|16|32|64] VALUE FORM\n"
         "      VALUE (a 64-bit integer constant, e.g. -1234 or #FF) through FORM with\n"
         "      VARNO_RUN$FORM.BYTE, .PARCEL, .WORD or .CELL (default 64); narrower widths take\n"
         "      the low bits of VALUE, sign-extended\n"
         "  varno form-real VALUE FORM\n"
         "      VALUE (a real constant, or 0x and 16 hexadecimal digits: the double's bits)\n"
         "      through FORM with VARNO_RUN$FORM.DOUBLE\n"
         "  varno form-string TEXT FORM\n"
         "      TEXT through the string form FORM with VARNO_RUN$FORM.STRING\n"
         "  varno read-integer [--bits 8|32|64] [--runtime] TEXT [POSITION]\n"
         "      the general integer reader from POSITION (default 0: the whole TEXT): VARNO$\n"
         "      (8 or 64 bits, default 64), or with --runtime VARNO_RUN$ (8 or 32, default 32);\n"
         "      prints the value as unsigned decimal and the position handed back\n"
         "  varno read-real TEXT [POSITION]\n"
         "      VARNO$REAL.VARNO..DOUBLE: prints the double's 16 hexadecimal digits and %.17g\n"
         "  varno unquote TEXT\n"
         "      VARNO$UNQUOTE..STRING: prints the unquoted text, a line feed, and the rest\n"
         "  varno help [forms]\n"
         "      this text, or with forms the form language and the constants in short\n"
         "  varno --version\n"
         "      the version\n"
         "\n"
         "Options come before the operands; \"--\" ends them. Each result is written as the\n"
         "runtime made it, followed by one line feed. A malformed value or form ends in the\n"
         "runtime's report on standard output (status 252 for an error, 255 for a fault); a\n"
         "wrong command line prints one line on standard error (status 2).\n"
         "\n"
         "Examples:\n"
         "  varno form-integer -1234 MD#          -1234\n"
         "  varno form-integer 1234567 DDD,DDD,DDD  '  1,234,567'\n"
         "  varno form-integer --bits 32 -1 D#    4294967295\n"
         "  varno form-real 159.15494309189535 d#.d5   159.15494\n"
         "  varno form-real 1.5e12 ''             ' 1.50000e12'\n"
         "  varno form-string abcdef CC-C#        ab-cdef\n"
         "  varno read-integer --bits 8 -128      128 5\n"
         "  varno read-integer x=#1F\\; 3          31 6\n"
         "  varno read-real 0.1                   3FB999999999999A 0.10000000000000001\n"
         "  varno unquote \"'x'y\"                  x, then y\n";
}

}  // namespace varno_tool

namespace varno_tool {

std::string_view version_text() {
#ifdef VARNO_VERSION
  // Joined by literal concatenation, so VARNO_VERSION must be defined as a quoted string, not as
  // bare digits.
  return "varno " VARNO_VERSION "\n";
#else
  return "varno (no version)\n";
#endif
}

// Printed as it stands by write_text, so here too the final line feed belongs to the text.
std::string_view forms_reference() {
  return "Forms in short (varno(1) has them in full).\n"
         "\n"
         "Integer forms: one output character per place; letters in any case.\n"
         "  D H O B  digit in radix 10, 16, 8, 2; blank before the first digit (h: lower case)\n"
         "  Z        digit, 0 before the first; after a digit letter: round to this place\n"
         "  N        digit, nothing before the first (the form grows with the value)\n"
         "  T        shows 0, drops the digit there (truncation)\n"
         "  M        '-' for a negative value, else blank     S  '-' or '+' (a run floats)\n"
         "  $        floating '$'                              *  digit, or '*' before the first\n"
         "  #        after a digit letter: all remaining digits; before one: a lead place\n"
         "  , _      separators once a digit was printed       =  next character literal\n"
         "  0        literal 0   1..9  repeat the character before (D5 = DDDDD; 5 = DDDDD)\n"
         "  other    literal     empty form = MD#   too many digits: all asterisks\n"
         "\n"
         "Real forms: INTEGER-PART [. FRACTION] [E|e EXPONENT-FORM]\n"
         "  fraction: D (trailing zeros blank), Z (zeros kept), N (trailing zeros dropped),\n"
         "  T (truncate, once), counts, , and _ ; '#' only with an exponent\n"
         "  empty form: MD#.ZN4 for 9e-05 < |x| <= 99999.99999 and 0, else MZ.Z5eMD#\n"
         "  no sign place: the magnitude prints; ties round to even\n"
         "\n"
         "Hexadecimal real forms (they contain \"1.\"): [M|S] [=c] 1. H... P|p [M|S] H...[#]\n"
         "  H/h fraction digits of the 52 bits (cut), '_' separators, counts; the exponent\n"
         "  is the binary one in hexadecimal\n"
         "\n"
         "String forms: C copy, U upper, L lower, X skip one character; C# U# L# X# the rest;\n"
         "  = literal next; a count repeats the character before, 0 removes the last;\n"
         "  a form that is an integer constant repeats the text; empty: the text\n"
         "\n"
         "Integer constants: [-|+|~] digits | 2#bin | 8#oct | #hex, '_' between digits\n"
         "Real constants: [-|+] digits[.digits][E[-|+]digits] | #hex[.hex][P[-|+]hex] |\n"
         "  2#bin | 8#oct; '_' after digits; text after the constant is not read\n"
         "  (4.7k is 4.7, 0x3E8 is 0); beyond the double range: infinity, below it: 0\n"
         "\n"
         "Examples (the command, then what it prints):\n"
         "  varno form-integer 1234567 DDD,DDD,DDD    '  1,234,567'\n"
         "  varno form-integer 12351 DDDZZ            12400\n"
         "  varno form-real 159.15494309189535 d#.d5  159.15494\n"
         "  varno form-real 1.5e12 ''                 ' 1.50000e12'\n"
         "  varno form-real 1.5 'M1.H13pMH#'          1.8000000000000p0\n"
         "  varno form-string abcdef 'CC-C#'          ab-cdef\n"
         "  varno read-real '#1P10'                   40F0000000000000 65536\n";
}

}  // namespace varno_tool
