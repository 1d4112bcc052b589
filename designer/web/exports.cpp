// The entries of the page's WebAssembly module (core.js), which page.js calls:
//
//   web_design_view(args, size)  the page's view of the design (page.h), as JSON
//   web_design_json(args, size)  the text that `zeltra-design --json` prints (design_json)
//   web_design_csv(args, size)   the CSV that the page downloads
//   web_design_svg(args, size)   the Bode plot's SVG, as `--plot FILE.svg` writes it
//   web_design_schematic(args, size)  the circuit's schematic, as `--schematic FILE.svg` writes it
//   web_design_netlist(args, size)    the SPICE netlist, as `--netlist FILE.cir` writes it
//
// `args` holds the arguments after the program's name, each followed by a NUL byte, `size` bytes
// in all. Each answer is a NUL-terminated UTF-8 text that stays valid until the next call.
//
// Each entry runs under the runtime's fault guard, as a program's root does under process_main: a
// trap (an access out of bounds, unreachable) is reported by the runtime on standard output (the
// page's print function) and ends the module with the runtime's status; a C++ exception that
// escapes the core is printed the same way and answers a failure instead of a design.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "designer/core/entry.h"
#include "designer/core/json.h"
#include "designer/web/page.h"
#include "runtime/process/process.h"

using namespace varno;

namespace {

enum class FrontEnd { view, json, csv, svg, schematic, netlist };

struct Call {
  const char* args;
  std::size_t size;
  FrontEnd front_end;
  std::string answer;
};

void answer(void* context) {
  Call& call = *static_cast<Call*>(context);
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  for (std::size_t at = 0; at < call.size;) {
    const std::string_view rest(call.args + at, call.size - at);
    const std::size_t end = rest.find('\0');
    texts.emplace_back(rest.substr(0, end));
    at += end == std::string_view::npos ? rest.size() : end + 1;
  }
  for (const std::string& t : texts) views.emplace_back(t);
  switch (call.front_end) {
    case FrontEnd::view:
      call.answer = design_web::render_view(views);
      break;
    case FrontEnd::json:
      call.answer = design::design_json(texts);
      break;
    case FrontEnd::csv:
      call.answer = design_web::render_download_csv(views);
      break;
    case FrontEnd::svg:
      call.answer = design::design_svg(texts);
      break;
    case FrontEnd::schematic:
      call.answer = design::design_schematic(texts);
      break;
    case FrontEnd::netlist:
      call.answer = design::design_netlist(texts);
      break;
  }
}

// The last answer, which the page reads before its next call.
std::string g_answer;

const char* run(const char* args, std::size_t size, FrontEnd front_end) {
  // The runtime's start, as process_main makes it (the last-chance report's writer): once.
  static const bool started = (start_runtime(), true);
  (void)started;
  Call call{args, size, front_end, {}};
  if (!call_under_guard(answer, &call))
    call.answer = front_end == FrontEnd::view || front_end == FrontEnd::json
                      ? design::render_json_error(std::string(design::k_program_name) +
                                                      ": the design core failed (a C++ exception "
                                                      "escaped it)",
                                                  255)
                      : "";
  g_answer = std::move(call.answer);
  return g_answer.c_str();
}

}  // namespace

extern "C" {

const char* web_design_view(const char* args, std::size_t size) {
  return run(args, size, FrontEnd::view);
}

const char* web_design_json(const char* args, std::size_t size) {
  return run(args, size, FrontEnd::json);
}

const char* web_design_csv(const char* args, std::size_t size) {
  return run(args, size, FrontEnd::csv);
}

const char* web_design_svg(const char* args, std::size_t size) {
  return run(args, size, FrontEnd::svg);
}

const char* web_design_schematic(const char* args, std::size_t size) {
  return run(args, size, FrontEnd::schematic);
}

const char* web_design_netlist(const char* args, std::size_t size) {
  return run(args, size, FrontEnd::netlist);
}

}  // extern "C"
