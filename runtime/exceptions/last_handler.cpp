#include "runtime/exceptions/last_handler.h"

#include <cstdio>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace varno {

namespace {
// None until the runtime's start registers the streams' writer (start_runtime).
// Constant-initialised: nothing runs before main to set it.
constinit ReportWriter g_report_writer = nullptr;
}  // namespace

ReportWriter set_report_writer(ReportWriter writer) {
  ReportWriter previous = g_report_writer;
  g_report_writer = writer;
  return previous;
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
namespace {

const Procedure k_last_handler{k_last_handler_name, 5};

// Reports in progress on this thread.
thread_local int t_reporting = 0;
struct Reporting {
  Reporting() { ++t_reporting; }
  ~Reporting() { --t_reporting; }
  Reporting(const Reporting&) = delete;
  Reporting& operator=(const Reporting&) = delete;
};

// Writes bytes whole to standard error: 0, or 23 when a write failed or took nothing.
std::uint32_t write_standard_error(const char* data, std::size_t n) {
  return platform::file_write_all(platform::standard_error(), data, n) ? 0 : 23;
}

// The report's writer when none is registered (the runtime was never started): the report goes to
// standard error, after a line that says why, instead of failing without a word.
constexpr std::string_view k_unstarted_note =
    "varno: the runtime was not started (varno::start_runtime); its report follows.\n";
thread_local bool t_noted_unstarted = false;
std::uint32_t write_unstarted(Cell text) {
  if (!t_noted_unstarted) {
    t_noted_unstarted = true;
    if (const std::uint32_t code =
            write_standard_error(k_unstarted_note.data(), k_unstarted_note.size()))
      return code;
  }
  char small[3];
  const std::string_view bytes = cell_view(text, small);
  return write_standard_error(bytes.data(), bytes.size());
}

// Writes one string of the report. A failed write is raised from this procedure's frame, which
// ends the thread at once with the write's code and no further report.
void write_or_fail(Cell text) {
  std::uint32_t code = g_report_writer != nullptr ? g_report_writer(text) : write_unstarted(text);
  if (code != 0) raise_exception(code, 0, 0);
}

// A string that the report makes (the proper-case name, the line's digits) goes out in pieces of
// up to three characters, each an immediate string: the report needs no memory of the hunk store,
// so that it still comes out when the store has none left (the heap overflow's own report).
class Pieces {
 public:
  void add(char c) {
    buffer_[size_++] = c;
    if (size_ == 3) flush();
  }
  void flush() {
    if (size_ == 0) return;
    write_or_fail(immediate_cell(std::string_view(buffer_, size_)));
    size_ = 0;
  }

 private:
  char buffer_[3] = {};
  std::size_t size_ = 0;
};

// "(" and the name in proper case: in every run of letters the first letter upper case and the
// others lower case; other characters unchanged.
void write_open_and_proper_name(Cell name) {
  Pieces out;
  out.add('(');
  char buffer[3];
  bool in_word = false;
  for (char c : cell_view(name, buffer)) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    if (!upper && !lower) {
      in_word = false;
    } else if (in_word) {
      if (upper) c = static_cast<char>(c + ('a' - 'A'));
    } else {
      if (lower) c = static_cast<char>(c - ('a' - 'A'));
      in_word = true;
    }
    out.add(c);
  }
  out.flush();
}

// The line as the integer forms print it: a positive line through the empty form (its decimal
// digits), a negative one's magnitude through "=#H#" ("#" and its 32 bits in upper-case
// hexadecimal, so that the most negative line gives #80000000).
void write_line_number(std::int32_t line) {
  char digits[10];
  int n = 0;
  Pieces out;
  if (line > 0) {
    for (std::uint32_t v = static_cast<std::uint32_t>(line); v != 0; v /= 10)
      digits[n++] = static_cast<char>('0' + v % 10);
  } else {
    out.add('#');
    for (std::uint32_t v = 0u - static_cast<std::uint32_t>(line); v != 0; v >>= 4)
      digits[n++] = "0123456789ABCDEF"[v & 15];
  }
  while (n > 0) out.add(digits[--n]);
  out.flush();
}

}  // namespace

void last_handler(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t kind) {
  Frame frame(k_last_handler);
  // A report asked for while this thread writes one comes from a failure of that report: it
  // would only fail again, without end.
  if (t_reporting > 0) return;
  Reporting reporting;
  // What a host wrote through stdio before the exception comes before the report, not after it
  // or never (the thread's ending skips the C library's exit processing).
  std::fflush(nullptr);
  static const Cell k_fatal = constant_cell("a fatal");
  static const Cell k_terminating = constant_cell(")  Terminating after ");
  static const Cell k_safe = constant_cell("an exception in a Safe method.");
  static const Cell k_catch = constant_cell("an exception in a Catch with no Retry.");
  // "occured" is the report's own spelling, which scripts that read reports match: kept as it is.
  static const Cell k_occured = constant_cell(" exception occured.");
  static const Cell k_program_fault = constant_cell("a program fault");
  constexpr Cell k_close = immediate_cell(")");
  constexpr Cell k_blank = immediate_cell(" ");
  constexpr Cell k_at = immediate_cell(" @ ");
  constexpr Cell k_line_end = immediate_cell("\r\n");

  write_or_fail(k_line_end);
  if (message != 0) {
    if (subject != 0) {
      write_or_fail(subject);
      write_or_fail(k_close);
      write_or_fail(k_blank);
    }
    write_or_fail(message);
    write_or_fail(k_line_end);
  }
  write_open_and_proper_name(name);
  if (line != 0) {
    write_or_fail(k_at);
    write_line_number(line);
  }
  write_or_fail(k_terminating);
  switch (kind & 0xFF) {
    case exception_kind::handler_reentered:
      write_or_fail(k_catch);
      break;
    case exception_kind::left_a_safe_procedure:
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
