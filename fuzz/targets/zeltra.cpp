// The whole program in-process: ROOT with an argument vector taken from the input (binding,
// conversion of the values, the RC calculation, its handler and the forms of the result line).
//
// Input: the arguments separated by 0 bytes (at most 12). Checks: a returned run wrote exactly one
// of the program's outputs (the help alone for no arguments; the result line; one of the five
// messages, an empty line and the help); an ended run wrote only its report. The notes go to a
// check instead of standard error: each is one "zeltra: note: " line.
#include "program/zeltra.h"

#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "program/notes_testing.h"

using namespace varno;

namespace {

const char* const k_messages[] = {
    "ERROR:  All three parameters were given.", "ERROR:  Only the resistance was given.",
    "ERROR:  Only the capatitance was given.", "ERROR:  No parameters were set.",
    "ERROR:  Only the frequency was given."};

// "R = " value " C = " value " F = " value CR LF, each value as "d#.d5" prints it: digits and
// at most one point, blanks after the fraction, or asterisks.
bool result_line(const std::string& out) {
  std::size_t at = 0;
  for (const char* label : {"R = ", " C = ", " F = "}) {
    if (out.compare(at, std::string(label).size(), label) != 0) return false;
    at += std::string(label).size();
    const std::size_t start = at;
    while (at < out.size() && out[at] != ' ' && out[at] != '\r') {
      const char c = out[at];
      if (!((c >= '0' && c <= '9') || c == '.' || c == '*')) return false;
      ++at;
    }
    if (at == start) return false;
    while (at < out.size() && out[at] == ' ' && out.compare(at, 5, " C = ") != 0 &&
           out.compare(at, 5, " F = ") != 0)
      ++at;
  }
  return out.compare(at, std::string::npos, "\r\n") == 0;
}

// The help as HELP.ZELTRA writes it (its exact bytes are the end-to-end tests' business).
const std::string& help() {
  static const std::string text = fuzz::call([] { help_zeltra(); }, true).output;
  return text;
}

bool handled(const std::string& out) {
  for (const char* m : k_messages)
    if (out == std::string(m) + "\r\n\r\n" + help()) return true;
  return false;
}

void check_note(const std::string& line) {
  const std::string head = "zeltra: note: ";
  if (line.compare(0, head.size(), head) != 0 || line.size() <= head.size() + 1 ||
      line.back() != '\n')
    fuzz::fail("a note that is not one line: " + fuzz::shown(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zeltra_notes::set_note_writer(check_note);
  fuzz::Input in(data, size);
  std::vector<std::string> arguments = {"zeltra"};
  while (!in.done() && arguments.size() < 13) arguments.emplace_back(in.until_zero());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  fuzz::Result r = fuzz::call(
      [&] { root(static_cast<std::int32_t>(arguments.size()), argv.data(), envp); }, true);
  if (r.ended) return 0;  // the harness checked the report
  const bool ok =
      arguments.size() == 1 ? r.output == help() : result_line(r.output) || handled(r.output);
  if (!ok) fuzz::fail("zeltra wrote " + fuzz::shown(r.output));
  return 0;
}
