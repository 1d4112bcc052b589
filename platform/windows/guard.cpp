// The processor-fault guard on Windows (platform/guard.h): a vectored exception handler and an
// unhandled-exception filter. Windows describes each fault with the very exception codes the
// filter classifies, so both copy the system's EXCEPTION_RECORD and CONTEXT into the portable
// records, call the filter and write the registers that resume_in changed back into the CONTEXT
// (the processor's file, platform/windows/machine.h, knows which).
//
// The vectored handler takes the exceptions that the processor raises (the list in
// is_processor_fault) before any handler of the program's own frames. Every other exception (a
// C++ throw of the compiler's runtime, a debugger notification, a software exception that its
// raiser handles) goes on to the system's search untouched; one that no frame handles, of any
// code (RaiseException's, STATUS_NONCONTINUABLE_EXCEPTION among them), reaches the unhandled-
// exception filter, which hands it to the filter likewise instead of letting the system end the
// process. Faults on a thread without a guard and a fault inside the filter itself go on
// untouched. A fault after the filter resumed the thread elsewhere and before the thread ended
// ends the thread at once with -1.
//
// The thread resumes where the filter sent it even after a noncontinuable exception: the
// guarded code it leaves is never returned to.
//
// A stack overflow is resumed on an emergency stack that the guard keeps in reserve; the thread's
// stack bounds in its thread information block are moved onto that stack for the rest of the
// thread's life, so that the system's own checks accept it. SetThreadStackGuarantee keeps room on
// the overflowing stack for the handler and the filter's dump.
#include "platform/guard.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/internal/escaped_exception.h"
#include "platform/internal/system_thread.h"
#include "platform/thread.h"
#include "platform/windows/machine.h"

namespace varno::platform {

namespace {

// What the guard keeps for one thread while its body runs.
struct GuardScope {
  // __builtin_setjmp's buffer: five words. Leaving the body through it unwinds nothing, so no
  // frame of the abandoned code runs its clean-up.
  void* jump[5] = {};
  std::uint32_t kept_code = 0;
  FaultFilter filter = nullptr;
  GuardScope* outer = nullptr;
  bool redirected = false;  // a fault was resumed elsewhere
  bool in_filter = false;   // the filter is running for this thread
  // The thread's stack: [stack_low, stack_high).
  std::uintptr_t stack_low = 0, stack_high = 0;
  // The emergency stack, above one inaccessible page.
  void* reserve = nullptr;
  std::uintptr_t emergency_low = 0, emergency_top = 0;
};

thread_local GuardScope* t_scope = nullptr;

constexpr std::size_t k_page = 4096;
constexpr std::size_t k_emergency_bytes = 256 * 1024;
constexpr ULONG k_stack_guarantee = 64 * 1024;

// Process-wide: the vectored handler and how many guards are open.
void* g_handler = nullptr;
int g_open_guards = 0;
std::mutex g_guard_lock;

bool is_processor_fault(DWORD code) {
  switch (code) {
    case EXCEPTION_GUARD_PAGE:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case 0xC00002B4u:  // STATUS_FLOAT_MULTIPLE_FAULTS
    case 0xC00002B5u:  // STATUS_FLOAT_MULTIPLE_TRAPS
      return true;
    default:
      return false;
  }
}

ExceptionRecord record_of(const EXCEPTION_RECORD& system) {
  ExceptionRecord r;
  r.code = system.ExceptionCode;
  r.flags = system.ExceptionFlags;
  r.address = reinterpret_cast<std::uintptr_t>(system.ExceptionAddress);
  r.parameter_count = system.NumberParameters;
  DWORD n = system.NumberParameters < k_exception_maximum_parameters
                ? system.NumberParameters
                : static_cast<DWORD>(k_exception_maximum_parameters);
  for (DWORD i = 0; i < n; ++i) r.information[i] = system.ExceptionInformation[i];
  return r;
}

// Where an abandoned body lands: the guard's handler path of run_guarded.
[[noreturn]] void abandon_body(std::int32_t, std::uint64_t) {
  __builtin_longjmp(t_scope->jump, 1);
}

// Hands an exception of a guarded thread to its filter and resumes the thread where the filter
// sent it (EXCEPTION_CONTINUE_EXECUTION), or answers EXCEPTION_CONTINUE_SEARCH for an exception
// that is not the guard's.
LONG take_exception(EXCEPTION_POINTERS* system) {
  GuardScope* scope = t_scope;
  if (scope == nullptr || scope->in_filter) return EXCEPTION_CONTINUE_SEARCH;
  // A fault in the report of an earlier fault: nothing more can be reported reliably.
  if (scope->redirected) exit_thread(-1);

  ExceptionRecord record = record_of(*system->ExceptionRecord);
  ContextRecord context = machine::context_of(*system->ContextRecord);
  ExceptionPointers pointers{&record, &context};
  scope->in_filter = true;
  int answer = scope->filter(&pointers);
  scope->in_filter = false;
  if (answer == k_exception_execute_handler) {
    // The guarded code is abandoned as the guard's handler requires: the thread resumes in a
    // routine that jumps back into run_guarded.
    scope->kept_code = record.code;
    context = machine::context_of(*system->ContextRecord);
    resume_in(context, abandon_body, 0, 0, ResumeStack::own);
  } else {
    scope->redirected = true;
  }
  // Resumed on the emergency stack: the system's stack bounds follow it.
  if (context.rsp >= scope->emergency_low && context.rsp < scope->emergency_top) {
    NT_TIB* tib = machine::thread_block();
    tib->StackBase = reinterpret_cast<void*>(scope->emergency_top);
    tib->StackLimit = reinterpret_cast<void*>(scope->emergency_low);
  }
  machine::write_back(context, *system->ContextRecord);
  // The system continues a noncontinuable exception only as STATUS_NONCONTINUABLE_EXCEPTION.
  system->ExceptionRecord->ExceptionFlags &= ~static_cast<DWORD>(EXCEPTION_NONCONTINUABLE);
  return EXCEPTION_CONTINUE_EXECUTION;
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* system) {
  const DWORD code = system->ExceptionRecord->ExceptionCode;
  if (!is_processor_fault(code)) return EXCEPTION_CONTINUE_SEARCH;
  GuardScope* scope = t_scope;
  if (code != EXCEPTION_STACK_OVERFLOW || scope == nullptr || scope->emergency_top == 0)
    return take_exception(system);
  // The overflowing stack has no room left for the filter and its dump: they run on the
  // emergency stack, in its lower half, below where the resumed thread will start.
  struct Call {
    EXCEPTION_POINTERS* system;
    LONG answer;
  } call{system, EXCEPTION_CONTINUE_SEARCH};
  machine::call_on_stack(
      [](void* p) {
        auto& c = *static_cast<Call*>(p);
        c.answer = take_exception(c.system);
      },
      &call, scope->emergency_top - k_emergency_bytes / 2);
  return call.answer;
}

// The unhandled-exception filter that was there before the first guard.
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_unhandled = nullptr;

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* system) {
  LONG answer = take_exception(system);
  if (answer != EXCEPTION_CONTINUE_SEARCH) return answer;
  return g_previous_unhandled != nullptr ? g_previous_unhandled(system) : EXCEPTION_CONTINUE_SEARCH;
}

// The emergency stack: [inaccessible page][emergency].
void open_reserve(GuardScope& scope) {
  void* base =
      VirtualAlloc(nullptr, k_page + k_emergency_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) return;  // the guard still works, but cannot survive a stack overflow
  DWORD old = 0;
  VirtualProtect(base, k_page, PAGE_NOACCESS, &old);
  scope.reserve = base;
  scope.emergency_low = reinterpret_cast<std::uintptr_t>(base) + k_page;
  scope.emergency_top = scope.emergency_low + k_emergency_bytes;
}

void close_reserve(GuardScope& scope) {
  if (scope.reserve != nullptr) VirtualFree(scope.reserve, 0, MEM_RELEASE);
}

void find_stack(GuardScope& scope) {
  const NT_TIB* tib = machine::thread_block();
  scope.stack_high = reinterpret_cast<std::uintptr_t>(tib->StackBase);
  // The whole reservation of the stack, not only its committed part.
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(&scope, &info, sizeof info) != 0)
    scope.stack_low = reinterpret_cast<std::uintptr_t>(info.AllocationBase);
  ULONG guarantee = k_stack_guarantee;
  SetThreadStackGuarantee(&guarantee);
}

void install_handler() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (g_open_guards++ > 0) return;
  g_handler = AddVectoredExceptionHandler(1, on_exception);
  g_previous_unhandled = SetUnhandledExceptionFilter(on_unhandled);
}

void remove_handler() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (--g_open_guards > 0) return;
  if (g_handler != nullptr) RemoveVectoredExceptionHandler(g_handler);
  g_handler = nullptr;
  SetUnhandledExceptionFilter(g_previous_unhandled);
  g_previous_unhandled = nullptr;
}

// Opens the guard for the calling thread (the outermost guard of a thread does the work).
class GuardOpen {
 public:
  explicit GuardOpen(GuardScope& scope) : scope_(scope) {
    scope.outer = t_scope;
    if (scope.outer == nullptr) {
      clear_exit_hook_mark();
      find_stack(scope);
      open_reserve(scope);
      install_handler();
    } else {
      // A nested guard shares the outer one's stacks.
      const GuardScope& o = *scope.outer;
      scope.stack_low = o.stack_low;
      scope.stack_high = o.stack_high;
      scope.emergency_low = o.emergency_low;
      scope.emergency_top = o.emergency_top;
    }
    t_scope = &scope;
  }
  ~GuardOpen() {
    t_scope = scope_.outer;
    if (scope_.outer == nullptr) {
      remove_handler();
      close_reserve(scope_);
    }
  }
  GuardOpen(const GuardOpen&) = delete;
  GuardOpen& operator=(const GuardOpen&) = delete;

 private:
  GuardScope& scope_;
};

// The registers of the calling point.
[[gnu::noinline]] ContextRecord current_context() {
  CONTEXT here;
  std::memset(&here, 0, sizeof here);
  RtlCaptureContext(&here);
  return machine::context_of(here);
}

// Runs the body; a separate frame so that __builtin_longjmp lands in a frame that is still live.
[[gnu::noinline]] bool body_abandoned(GuardScope& scope, void (*body)(void*), void* context) {
  if (__builtin_setjmp(scope.jump) != 0) return true;
  body(context);
  return false;
}

}  // namespace

namespace guard_stacks {

std::uint64_t emergency_top(std::uint64_t stack_pointer, ResumeStack wanted) {
  GuardScope* scope = t_scope;
  if (scope == nullptr) return 0;
  bool own_stack_usable = wanted == ResumeStack::own &&
                          stack_pointer >= scope->stack_low + 16 * 1024 &&
                          stack_pointer <= scope->stack_high;
  return own_stack_usable ? 0 : scope->emergency_top;
}

}  // namespace guard_stacks

GuardOutcome run_guarded(void (*body)(void*), void* context, FaultFilter filter) {
  GuardScope scope;
  scope.filter = filter;
  GuardOpen open(scope);
  try {
    if (body_abandoned(scope, body, context)) return {true, scope.kept_code};
  } catch (...) {
    if (exit_hook_marked()) throw;  // a test's exit hook ended the thread
    return {true, filter_escaped_cpp_exception(filter, current_context())};
  }
  return {};
}

}  // namespace varno::platform
