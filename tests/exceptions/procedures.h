// A small program of procedures for the exception tests: a handler procedure ZELTRA with a
// three-deep chain of draining procedures below it, a safe procedure, a root procedure, and a
// trace of when each frame was left (with the store's release count at that moment).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"

namespace fixture {
using namespace varno;  // NOLINT(google-build-using-namespace)

struct Event {
  std::string what;
  std::uint64_t releases;  // release_count() at the event
  bool operator==(const Event&) const = default;
};
std::vector<Event>& trace();
void note(const std::string& what);

// Logs its name when destroyed. Declared after the Frame and before the frame's cells, it is
// destroyed after them: the event shows the release count once the frame's cells are released.
struct Probe {
  const char* name;
  ~Probe() { note(name); }
};

// What inner() raises.
struct RaisePlan {
  std::uint32_t identity;
  std::string subject;  // held in a cell of inner's frame and passed as the subject
  std::int32_t line = 7;
};
void set_raise(const RaisePlan& plan);

// Where the chain goes below middle(): straight to inner(), or through safe().
enum class Below { inner, safe, support, redirect };
void set_below(Below below);

// What ZELTRA's handler does besides noting "handler".
enum class HandlerDoes { nothing, raise_itself, call_help };
void set_handler(HandlerDoes does);

// TEST$INNER (1 cell): raises the plan at its line.
void inner();
// TEST$MIDDLE (1 cell) -> what set_below says.
void middle();
// TEST$OUTER (1 cell) -> middle.
void outer();
// VARNO_RUN$FORMAT.RADIX, a safe procedure (line 17) -> inner.
void safe();
// A support-layer function (anonymous frame) -> inner.
void support();
// TEST$REDIRECT: calls raise_on_return, then returns normally.
void redirect();
// ZELTRA: the handler procedure (handler clause at line 42); body: outer, then notes "body end".
void zeltra();
// ZELTRA whose own body raises the plan at line 30 (no frame in between).
void zeltra_raising();
// HELP.ZELTRA (1 cell): raises standard code 23 at line 9.
void help();
// ROOT (1 cell): calls `next`, then notes "root end".
void root_calling(void (*next)());

extern const Procedure k_inner;
extern const Procedure k_zeltra;

}  // namespace fixture
