// Provisional report: the texts and order of the final one, written straight to standard output
// with local stand-ins for proper case and the formatter ("=#H#" and the decimal line), none of
// which takes memory from the hunk store. The final body writes through write_cell to the default
// output stream and VARNO_RUN$FORM.WORD.
#include "runtime/exceptions/last_handler.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace {

void write_text(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) raise_exception(23, 0, 0);
    done += static_cast<std::size_t>(n);
  }
}

// Proper case: in every run of letters the first upper case, the others lower case.
std::string proper_text(std::string text) {
  bool in_word = false;
  for (char& c : text) {
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    bool letter = upper >= 'A' && upper <= 'Z';
    c = letter && in_word ? static_cast<char>(upper + 32) : upper;
    in_word = letter;
  }
  return text;
}

std::string hex_text(std::uint32_t value) {
  char digits[8];
  int n = 0;
  do {
    digits[7 - n++] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  return std::string(digits + 8 - n, static_cast<std::size_t>(n));
}

}  // namespace

namespace varno_run {

void last_handler(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t kind) {
  static const Procedure k_proc{k_last_handler_name, 5};
  Frame frame(k_proc);
  write_text("\r\n");
  if (message != 0) {
    if (subject == 0) {
      write_text(cell_string(message));
    } else {
      write_text(cell_string(subject) + ")");
      write_text(" ");
      write_text(cell_string(message));
    }
    write_text("\r\n");
  }
  write_text(std::string("(").append(proper_text(cell_string(name))));
  if (line < 0) {
    write_text(" @ ");
    write_text(std::string("#").append(hex_text(0u - static_cast<std::uint32_t>(line))));
  } else if (line > 0) {
    write_text(" @ ");
    write_text(std::to_string(line));
  }
  write_text(")  Terminating after ");
  switch (kind & 0xFF) {
    case 3:
      write_text("an exception in a Catch with no Retry.");
      break;
    case 2:
      write_text("an exception in a Safe method.");
      break;
    default:
      write_text(kind != 0 ? "a program fault" : "a fatal");
      write_text(" exception occured.");
      break;
  }
  write_text("\r\n");
}

}  // namespace varno_run
