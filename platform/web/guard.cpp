// The processor-fault guard on the web (platform/guard.h). WebAssembly has no signals: a fault of
// the code is a trap, which the engine turns into a JavaScript exception (a RuntimeError, or a
// RangeError when the engine's own call stack is exhausted) that unwinds every WebAssembly frame
// up to the nearest JavaScript caller. So the guard calls its body from JavaScript, in a try block
// (web_guarded_call, platform/web/guard.js); a trap comes back there as a kind, and the guard
// describes it with the codes of platform/guard.h:
//   memory access out of bounds         access violation 0xC0000005 (read, address unknown: all
//                                       ones)
//   an indirect call to nothing         access violation 0xC0000005 (execute, address unknown)
//   (a table index out of bounds, a
//   null entry, a signature mismatch)
//   integer divide or remainder by 0    integer divide 0xC0000094
//   a division that overflows           integer overflow 0xC0000095
//   a float out of an integer's range   float invalid 0xC0000090
//   unreachable                         illegal instruction 0xC000001D
//   the engine's stack exhausted        stack overflow 0xC00000FD
// The exception address is the trap's offset in the module's code (0 when the engine does not
// tell); the context record is all zeros: WebAssembly has no registers to show.
//
// A trap unwinds the frames it leaves without running their clean-ups, and the runtime's frame
// records that lived in them stay where they were in memory, below the stack pointer of the
// guard. The filter and the routine it resumes in therefore always run on the guard's emergency
// stack, which lies apart from the program's stack, so that the report of the fault still reads
// those records. The routine must end the thread (the runtime's fault raise does): the code that
// trapped cannot be resumed.
//
// What the engine reports otherwise (an abort of the C library, a trap it does not name, a trap
// while the filter runs) is not a fault of guarded code and passes through the guard, as a signal
// that was sent passes through the POSIX one; the program's JavaScript start ends the program
// with one line and a failing status (platform/web/program.js). There is one thread.
#include "platform/guard.h"

#include <emscripten/stack.h>

#include <cstddef>
#include <cstdint>

#include "platform/internal/escaped_exception.h"
#include "platform/internal/system_thread.h"
#include "platform/thread.h"

namespace varno::platform {

namespace {

// The kinds of trap that web_guarded_call answers (0: the body returned).
enum TrapKind : int {
  k_trap_none = 0,
  k_trap_memory = 1,
  k_trap_indirect_call = 2,
  k_trap_divide_by_zero = 3,
  k_trap_divide_overflow = 4,
  k_trap_float_to_integer = 5,
  k_trap_unreachable = 6,
  k_trap_stack_exhausted = 7,
};

constexpr std::uintptr_t k_address_unknown = ~std::uintptr_t{0};
constexpr std::uintptr_t k_access_read = 0;
constexpr std::uintptr_t k_access_write = 1;
constexpr std::uintptr_t k_access_execute = 8;

constexpr std::size_t k_emergency_bytes = 256 * 1024;
alignas(16) unsigned char g_emergency[k_emergency_bytes];

// What the guard keeps while its body runs.
struct GuardScope {
  FaultFilter filter = nullptr;
  GuardScope* outer = nullptr;
  // The routine that resume_in asked for, and its arguments.
  ResumeRoutine routine = nullptr;
  std::int32_t first = 0;
  std::uint64_t second = 0;
};

GuardScope* g_scope = nullptr;
bool g_in_filter = false;   // a filter is running: a trap now is not the guarded code's
bool g_redirected = false;  // a fault was resumed elsewhere: its report is running

}  // namespace

}  // namespace varno::platform

// platform/web/guard.js: calls body(context) in a JavaScript try block. A trap answers its kind,
// with its offset in the module's code at *offset; anything else that is thrown (a C++ exception,
// the end of the program, an abort, a trap while a filter runs) goes on unchanged.
extern "C" int web_guarded_call(void (*body)(void*), void* context, std::uintptr_t* offset,
                                int in_filter);
// The C library's own stack switch (emscripten's compiler runtime): the stack pointer.
extern "C" void stackRestore(std::uintptr_t stack_pointer);
// platform/web/guard.js: the bounds of the stack check (STACK_OVERFLOW_CHECK=2), which are its
// own, not the C library's.
extern "C" void web_set_stack_check(std::uintptr_t base, std::uintptr_t end);

namespace varno::platform {

namespace {

// The exception record of a trap.
ExceptionRecord describe(int kind, std::uintptr_t offset) {
  ExceptionRecord r;
  r.address = offset;
  switch (kind) {
    case k_trap_memory:
    case k_trap_indirect_call:
      r.code = k_status_access_violation;
      r.parameter_count = 2;
      r.information[0] = kind == k_trap_memory ? k_access_read : k_access_execute;
      r.information[1] = k_address_unknown;
      break;
    case k_trap_divide_by_zero:
      r.code = k_status_integer_divide_by_zero;
      break;
    case k_trap_divide_overflow:
      r.code = k_status_integer_overflow;
      break;
    case k_trap_float_to_integer:
      r.code = k_status_float_invalid_operation;
      break;
    case k_trap_unreachable:
      r.code = k_status_illegal_instruction;
      break;
    default:  // k_trap_stack_exhausted: a frame being written
      r.code = k_status_stack_overflow;
      r.parameter_count = 2;
      r.information[0] = k_access_write;
      r.information[1] = k_address_unknown;
      break;
  }
  return r;
}

// The stack's bounds, for the C library and the stack check.
void set_stack_bounds(std::uintptr_t base, std::uintptr_t end) {
  emscripten_stack_set_limits(reinterpret_cast<void*>(base), reinterpret_cast<void*>(end));
  web_set_stack_check(base, end);
}

// Opens the guard; the outermost one clears the mark of a test's exit hook.
class GuardOpen {
 public:
  explicit GuardOpen(GuardScope& scope) : scope_(scope) {
    scope.outer = g_scope;
    if (scope.outer == nullptr) clear_exit_hook_mark();
    g_scope = &scope;
  }
  ~GuardOpen() { g_scope = scope_.outer; }
  GuardOpen(const GuardOpen&) = delete;
  GuardOpen& operator=(const GuardOpen&) = delete;

 private:
  GuardScope& scope_;
};

}  // namespace

GuardOutcome run_guarded(void (*body)(void*), void* context, FaultFilter filter) {
  GuardScope scope;
  scope.filter = filter;
  GuardOpen open(scope);
  std::uintptr_t offset = 0;
  int kind = k_trap_none;
  try {
    kind = web_guarded_call(body, context, &offset, g_in_filter ? 1 : 0);
  } catch (...) {
    if (exit_hook_marked()) throw;  // a test's exit hook ended the thread
    return {true, filter_escaped_cpp_exception(filter, ContextRecord{})};
  }
  if (kind == k_trap_none) return {};
  // Onto the emergency stack, whose bounds the stack check takes (the program's own come back
  // should the guard's handler run).
  const std::uintptr_t base = emscripten_stack_get_base(), end = emscripten_stack_get_end();
  const auto top = reinterpret_cast<std::uintptr_t>(g_emergency + k_emergency_bytes);
  const auto bottom = reinterpret_cast<std::uintptr_t>(g_emergency);
  set_stack_bounds(top, bottom);
  stackRestore(top);
  if (g_redirected) exit_thread(-1);  // a trap in the report of an earlier fault
  ExceptionRecord record = describe(kind, offset);
  ContextRecord registers;
  ExceptionPointers pointers{&record, &registers};
  g_in_filter = true;
  const int answer = filter(&pointers);
  g_in_filter = false;
  if (answer == k_exception_execute_handler) {
    set_stack_bounds(base, end);
    return {true, record.code};
  }
  g_redirected = true;
  if (scope.routine != nullptr) scope.routine(scope.first, scope.second);
  exit_thread(-1);  // the routine must end the thread; the code that trapped cannot go on
}

void resume_in(ContextRecord&, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack) {
  // Outside a guard no trap is being handled: there is nothing to resume.
  if (g_scope == nullptr) return;
  g_scope->routine = routine;
  g_scope->first = first;
  g_scope->second = second;
}

}  // namespace varno::platform
