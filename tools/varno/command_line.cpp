#include "tools/varno/command_line.h"

#include <charconv>
#include <vector>

namespace varno_tool {
namespace {

struct SubcommandInfo {
  std::string_view name;
  Subcommand subcommand;
  std::size_t min_operands;
  std::size_t max_operands;
  bool takes_bits;
  bool takes_runtime;
  std::string_view synopsis;
};

constexpr SubcommandInfo k_subcommands[] = {
    {"form-integer", Subcommand::form_integer, 2, 2, true, false,
     "form-integer [--bits 8|16|32|64] VALUE FORM"},
    {"form-real", Subcommand::form_real, 2, 2, false, false, "form-real VALUE FORM"},
    {"form-string", Subcommand::form_string, 2, 2, false, false, "form-string TEXT FORM"},
    {"read-integer", Subcommand::read_integer, 1, 2, true, true,
     "read-integer [--bits 8|32|64] [--runtime] TEXT [POSITION]"},
    {"read-real", Subcommand::read_real, 1, 2, false, false, "read-real TEXT [POSITION]"},
    {"unquote", Subcommand::unquote, 1, 1, false, false, "unquote TEXT"},
    {"help", Subcommand::help, 0, 0, false, false, "help"},
};

ParseResult fail(std::string message) {
  ParseResult r;
  r.error = "varno: " + std::move(message) + " (see 'varno help')";
  return r;
}

std::string usage_of(const SubcommandInfo& info) {
  return "usage: varno " + std::string(info.synopsis);
}

bool parse_int32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value, 10);
  return ec == std::errc() && p == end;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ParseResult parse_command_line(int argc, const char* const* argv) {
  if (argc < 2) return fail("missing subcommand");
  const std::string_view name = argv[1];
  const SubcommandInfo* info = nullptr;
  for (const SubcommandInfo& s : k_subcommands)
    if (s.name == name) info = &s;
  if (info == nullptr) {
    if (name == "--help" || name == "-h")
      info = &k_subcommands[std::size(k_subcommands) - 1];
    else
      return fail("unknown subcommand '" + std::string(name) + "'");
  }

  Command command;
  command.subcommand = info->subcommand;
  bool bits_given = false;
  int i = 2;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;
    if (arg == "--bits" && info->takes_bits) {
      if (bits_given) return fail("--bits given twice; " + usage_of(*info));
      if (i + 1 >= argc) return fail("--bits needs a width; " + usage_of(*info));
      const std::string_view width = argv[++i];
      if (width == "8")
        command.bits = 8;
      else if (width == "16")
        command.bits = 16;
      else if (width == "32")
        command.bits = 32;
      else if (width == "64")
        command.bits = 64;
      else
        return fail("bad --bits '" + std::string(width) + "'; " + usage_of(*info));
      bits_given = true;
    } else if (arg == "--runtime" && info->takes_runtime) {
      if (command.runtime_family) return fail("--runtime given twice; " + usage_of(*info));
      command.runtime_family = true;
    } else {
      return fail("unknown option '" + std::string(arg) + "' for " + std::string(info->name) +
                  "; " + usage_of(*info));
    }
  }

  std::vector<std::string_view> operands(argv + i, argv + argc);
  if (operands.size() < info->min_operands) return fail("missing operand; " + usage_of(*info));
  if (operands.size() > info->max_operands) return fail("too many operands; " + usage_of(*info));
  if (operands.size() > 0) command.first = operands[0];
  if (operands.size() > 1) command.second = operands[1];

  switch (info->subcommand) {
    case Subcommand::read_integer:
      if (!bits_given) command.bits = command.runtime_family ? 32 : 64;
      if (command.runtime_family && command.bits != 8 && command.bits != 32)
        return fail("the VARNO_RUN$ readers are 8 or 32 bits, not " + std::to_string(command.bits) +
                    "; " + usage_of(*info));
      if (!command.runtime_family && command.bits != 8 && command.bits != 64)
        return fail("the VARNO$ readers are 8 or 64 bits, not " + std::to_string(command.bits) +
                    (command.bits == 32 ? " (32 needs --runtime)" : "") + "; " + usage_of(*info));
      [[fallthrough]];
    case Subcommand::read_real:
      if (operands.size() > 1 && !parse_int32(command.second, command.position))
        return fail("POSITION '" + std::string(command.second) +
                    "' is not a 32-bit decimal integer; " + usage_of(*info));
      break;
    case Subcommand::form_real: {
      const std::string_view value = command.first;
      if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        const std::string_view digits = value.substr(2);
        std::uint64_t bits = 0;
        bool good = digits.size() == 16;
        for (char c : digits) {
          const int d = hex_digit(c);
          if (d < 0) good = false;
          bits = (bits << 4) | static_cast<std::uint64_t>(d < 0 ? 0 : d);
        }
        if (!good)
          return fail("VALUE '" + std::string(value) +
                      "': 0x must be followed by exactly 16 hexadecimal digits; " +
                      usage_of(*info));
        command.value_is_pattern = true;
        command.value_pattern = bits;
      }
      break;
    }
    default:
      break;
  }
  ParseResult r;
  r.ok = true;
  r.command = command;
  return r;
}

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
         "  varno help\n"
         "      this text\n"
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
