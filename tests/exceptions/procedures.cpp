/*
 * Builds a chain of nested procedures for exceptions to pass through: zeltra() runs outer() under
 * a handler, outer() calls middle(), and middle() calls the procedure chosen by set_below(). Three
 * of the four choices end in inner(), which raises the planned exception; redirect() arms a raise
 * on return instead. Notes go to one shared trace that tests read afterwards. The plan, the choice
 * and the handler's action are globals, so they must be set before the run and stay until set
 * again.
 */
#include "tests/exceptions/procedures.h"

#include "runtime/exceptions/raise.h"
#include "runtime/exceptions/root.h"

using namespace varno;

namespace fixture {
namespace {
RaisePlan g_plan{0, ""};
Below g_below = Below::inner;
HandlerDoes g_handler = HandlerDoes::nothing;
// Carries the argument of root_calling() to the lambda given to call_root(), which captures
// nothing.
void (*g_root_next)() = nullptr;

const Procedure k_middle{"TEST$MIDDLE", 2};
const Procedure k_outer{"TEST$OUTER", 0};
// The last field, 17, is the line a report shows for an exception stopped here.
const Procedure k_safe{"VARNO_RUN$FORMAT.RADIX", 4, CleanUp::safe, 17};
const Procedure k_redirect{"TEST$REDIRECT", 0};
const Procedure k_help{"HELP.ZELTRA", 0};
const Procedure k_root{"ROOT", 2};
}  // namespace

const Procedure k_inner{"TEST$INNER", 1};
const Procedure k_zeltra{"ZELTRA", 6, CleanUp::handler, 42};

std::vector<Event>& trace() {
  static std::vector<Event> events;
  return events;
}
void note(const std::string& what) {
  // The release count is stored with each event, so a test can tell which cells were already
  // released at that moment.
  trace().push_back({what, release_count()});
}

void set_raise(const RaisePlan& plan) {
  g_plan = plan;
}
void set_below(Below below) {
  g_below = below;
}
void set_handler(HandlerDoes does) {
  g_handler = does;
}

void inner() {
  Frame frame(k_inner);
  // Locals are destroyed in reverse order: the cells go first, then the Probe, and the Frame last.
  Probe probe{"inner"};
  OwnedCell subject = OwnedCell::adopt(new_cell(g_plan.subject));
  OwnedCell local = OwnedCell::adopt(new_cell("a cell of the inner frame"));
  raise_exception(g_plan.identity, subject, g_plan.line);
}

void middle() {
  Frame frame(k_middle);
  Probe probe{"middle"};
  OwnedCell local = OwnedCell::adopt(new_cell("a cell of the middle frame"));
  switch (g_below) {
    case Below::inner:
      inner();
      break;
    case Below::safe:
      safe();
      break;
    case Below::support:
      support();
      break;
    case Below::redirect:
      redirect();
      break;
  }
  // Reached only if the call below returns normally; an exception passing through skips it.
  note("middle after call");
}

void outer() {
  Frame frame(k_outer);
  Probe probe{"outer"};
  OwnedCell local = OwnedCell::adopt(new_cell("a cell of the outer frame"));
  middle();
  note("outer after call");
}

void safe() {
  run_safe(k_safe, [] {
    Probe probe{"safe"};
    inner();
  });
}

void support() {
  // A frame without a procedure, so it has no name to report.
  Frame frame(nullptr);
  Probe probe{"support"};
  inner();
}

void redirect() {
  Frame frame(k_redirect);
  Probe probe{"redirect"};
  raise_on_return(constant_cell("ERROR:  Raised on return."));
  note("redirect returns");
}

void help() {
  Frame frame(k_help);
  Probe probe{"help"};
  OwnedCell local = OwnedCell::adopt(new_cell("a cell of the help frame"));
  raise_exception(23, 0, 9);
}

namespace {
void zeltra_handler() {
  note("handler");
  switch (g_handler) {
    case HandlerDoes::nothing:
      break;
    case HandlerDoes::raise_itself:
      // Control does not come back from this raise, so it does not run on into the next case.
      raise_exception(23, 0, 47);
    case HandlerDoes::call_help:
      help();
      break;
  }
}
}  // namespace

void zeltra() {
  run_handler(
      k_zeltra,
      [] {
        outer();
        note("body end");
      },
      zeltra_handler);
}

void zeltra_raising() {
  run_handler(
      k_zeltra,
      [] {
        OwnedCell subject = OwnedCell::adopt(new_cell(g_plan.subject));
        raise_exception(g_plan.identity, subject, 30);
      },
      zeltra_handler);
}

void root_calling(void (*next)()) {
  g_root_next = next;
  call_root(
      [](std::int32_t, char**, char**) {
        Frame frame(k_root);
        Probe probe{"root"};
        OwnedCell local = OwnedCell::adopt(new_cell("a cell of the root frame"));
        g_root_next();
        note("root end");
      },
      1, nullptr, nullptr);
}

}  // namespace fixture
