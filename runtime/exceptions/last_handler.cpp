#include "runtime/exceptions/last_handler.h"

#include <unistd.h>

#include <string>

#include "runtime/exceptions/raise.h"
#include "support/platform.h"

namespace varno_run {
namespace {

const Procedure k_last_handler{"VARNO_RUN$LAST_HANDLER", 5};

// --- Stand-ins until the streams, strings and forms modules land. Each one answers exactly what
// --- the module's operation answers for the uses below.

// Stand-in for write_cell(cell, default output stream): 0, or 23 when the write fails.
std::uint32_t report_write(Cell text) {
  std::string bytes = cell_string(text);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return 23;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Stand-in for VARNO$PROPER..STRING: in every run of letters the first upper case, the rest lower.
Cell proper_string(Cell name) {
  std::string text = cell_string(name);
  bool in_word = false;
  for (char& c : text) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) c = in_word ? (c | 0x20) : (c & ~0x20);
    in_word = letter;
  }
  return new_cell(text);
}

// Stand-in for the string library's concatenation.
Cell concatenation(Cell left, Cell right) {
  return new_cell(cell_string(left) + cell_string(right));
}

// Stand-in for VARNO_RUN$FORM.WORD with the empty form (signed decimal) and "=#H#" ("#" and the
// 32 bits in hexadecimal), the two forms of the report.
Cell form_word(std::int32_t value, Cell form) {
  if (form == 0) return new_cell(std::to_string(value));
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  std::uint32_t v = static_cast<std::uint32_t>(value);
  do {
    hex.insert(hex.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return new_cell("#" + hex);
}

// --- End of stand-ins.

// Stand-in until the exceptions module lands: its raise ends the thread at once when the raising
// procedure is this one; the provisional raise would report again.
[[noreturn]] void fail_report(std::uint32_t code) {
  exit_thread(static_cast<std::int32_t>(code));
}

void write_or_fail(Cell text) {
  std::uint32_t code = report_write(text);
  if (code != 0) fail_report(code);
}

}  // namespace

const Procedure& last_handler_procedure() {
  return k_last_handler;
}

void last_handler(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t kind) {
  Frame frame(k_last_handler);
  static const Cell k_fatal = constant_cell("a fatal");
  static const Cell k_terminating = constant_cell(")  Terminating after ");
  static const Cell k_safe = constant_cell("an exception in a Safe method.");
  static const Cell k_hex_line = constant_cell("=#H#");
  static const Cell k_catch = constant_cell("an exception in a Catch with no Retry.");
  static const Cell k_occured = constant_cell(" exception occured.");
  static const Cell k_program_fault = constant_cell("a program fault");
  constexpr Cell k_open = immediate_cell("(");
  constexpr Cell k_close = immediate_cell(")");
  constexpr Cell k_blank = immediate_cell(" ");
  constexpr Cell k_at = immediate_cell(" @ ");
  constexpr Cell k_line_end = immediate_cell("\r\n");
  OwnedCell text;

  write_or_fail(k_line_end);
  if (message != 0) {
    if (subject != 0) {
      text.reset(concatenation(subject, k_close));
      write_or_fail(text);
      write_or_fail(k_blank);
    }
    write_or_fail(message);
    write_or_fail(k_line_end);
  }
  {
    OwnedCell proper = OwnedCell::adopt(proper_string(name));
    text.reset(concatenation(k_open, proper));
  }
  write_or_fail(text);
  if (line != 0) {
    write_or_fail(k_at);
    if (line < 0) {
      // The magnitude's 32 bits; the hexadecimal form reads them as unsigned, so the most
      // negative line prints as #80000000.
      std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(line);
      text.reset(form_word(static_cast<std::int32_t>(magnitude), k_hex_line));
    } else {
      text.reset(form_word(line, 0));
    }
    write_or_fail(text);
  }
  write_or_fail(k_terminating);
  switch (kind & 0xFF) {
    case 3:
      write_or_fail(k_catch);
      break;
    case 2:
      write_or_fail(k_safe);
      break;
    default:
      write_or_fail(kind != 0 ? k_program_fault : k_fatal);
      write_or_fail(k_occured);
      break;
  }
  write_or_fail(k_line_end);
}

}  // namespace varno_run
