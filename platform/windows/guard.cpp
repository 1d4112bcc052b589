// The processor-fault guard on Windows (platform/guard.h): a vectored exception handler. Windows
// describes each fault with the very exception codes the filter classifies, so the handler copies
// the system's EXCEPTION_RECORD and CONTEXT into the portable records, calls the filter and writes
// the registers that resume_in changed back into the CONTEXT (Rip, Rcx, Rdx, Rsp, EFlags).
//
// The handler takes the exceptions that the processor raises (the list in is_processor_fault);
// every other exception (a C++ throw of the compiler's runtime, a debugger notification, a
// software exception that its raiser handles) goes on to the system's search untouched, as do
// faults on a thread without a guard and a fault inside the filter itself. A fault after the
// filter resumed the thread elsewhere and before the thread ended ends the thread at once with -1.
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

#include "platform/internal/system_thread.h"
#include "platform/thread.h"

namespace platform {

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
constexpr std::uint64_t k_direction_flag = 0x400;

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

ContextRecord context_of(const CONTEXT& system) {
  ContextRecord c;
  c.rdi = system.Rdi;
  c.rsi = system.Rsi;
  c.rax = system.Rax;
  c.rbx = system.Rbx;
  c.rcx = system.Rcx;
  c.rdx = system.Rdx;
  c.rbp = system.Rbp;
  c.rip = system.Rip;
  c.rsp = system.Rsp;
  c.eflags = system.EFlags;
  return c;
}

// The registers resume_in changes.
void write_back(const ContextRecord& c, CONTEXT& system) {
  system.Rcx = c.rcx;
  system.Rdx = c.rdx;
  system.Rip = c.rip;
  system.Rsp = c.rsp;
  system.EFlags = static_cast<DWORD>(c.eflags);
}

// The calling thread's information block (what NtCurrentTeb answers; read here directly, since
// that header function trips GCC's array-bounds check): its Self field lies at gs:0x30.
NT_TIB* thread_block() {
  NT_TIB* tib;
  asm("movq %%gs:0x30, %0" : "=r"(tib));
  return tib;
}

// Where an abandoned body lands: the guard's handler path of run_guarded.
[[noreturn]] void abandon_body(std::int32_t, std::uint64_t) {
  __builtin_longjmp(t_scope->jump, 1);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* system) {
  GuardScope* scope = t_scope;
  const DWORD code = system->ExceptionRecord->ExceptionCode;
  if (scope == nullptr || scope->in_filter || !is_processor_fault(code))
    return EXCEPTION_CONTINUE_SEARCH;
  // A fault in the report of an earlier fault: nothing more can be reported reliably.
  if (scope->redirected) exit_thread(-1);

  ExceptionRecord record = record_of(*system->ExceptionRecord);
  ContextRecord context = context_of(*system->ContextRecord);
  ExceptionPointers pointers{&record, &context};
  scope->in_filter = true;
  int answer = scope->filter(&pointers);
  scope->in_filter = false;
  if (answer == k_exception_execute_handler) {
    // The guarded code is abandoned as the guard's handler requires: the thread resumes in a
    // routine that jumps back into run_guarded.
    scope->kept_code = record.code;
    context = context_of(*system->ContextRecord);
    resume_in(context, abandon_body, 0, 0, ResumeStack::own);
  } else {
    scope->redirected = true;
  }
  // Resumed on the emergency stack: the system's stack bounds follow it.
  if (context.rsp >= scope->emergency_low && context.rsp < scope->emergency_top) {
    NT_TIB* tib = thread_block();
    tib->StackBase = reinterpret_cast<void*>(scope->emergency_top);
    tib->StackLimit = reinterpret_cast<void*>(scope->emergency_low);
  }
  write_back(context, *system->ContextRecord);
  return EXCEPTION_CONTINUE_EXECUTION;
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
  const NT_TIB* tib = thread_block();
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
}

void remove_handler() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (--g_open_guards > 0) return;
  if (g_handler != nullptr) RemoveVectoredExceptionHandler(g_handler);
  g_handler = nullptr;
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
  return context_of(here);
}

// The guard's view of a C++ exception that escaped the body: the code 0xE06D7363, whatever code
// the compiler's runtime raised the exception with.
std::uint32_t filter_cpp_exception(FaultFilter filter) {
  ExceptionRecord record;
  record.code = k_cpp_exception;
  record.flags = EXCEPTION_NONCONTINUABLE;
  record.parameter_count = 1;
  record.information[0] = k_cpp_exception_magic;
  ContextRecord context = current_context();
  record.address = context.rip;
  ExceptionPointers pointers{&record, &context};
  filter(&pointers);  // the runtime's filter answers k_exception_execute_handler for this code
  return record.code;
}

// Runs the body; a separate frame so that __builtin_longjmp lands in a frame that is still live.
[[gnu::noinline]] bool body_abandoned(GuardScope& scope, void (*body)(void*), void* context) {
  if (__builtin_setjmp(scope.jump) != 0) return true;
  body(context);
  return false;
}

}  // namespace

void resume_in(ContextRecord& c, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack stack) {
  std::uint64_t top = 0;
  GuardScope* scope = t_scope;
  if (scope != nullptr) {
    bool own_stack_usable = stack == ResumeStack::own && c.rsp >= scope->stack_low + 16 * 1024 &&
                            c.rsp <= scope->stack_high;
    if (!own_stack_usable) top = scope->emergency_top;
  }
  // Win64 keeps no red zone, but the 128 bytes left below the faulting stack pointer also hold
  // the routine's 32 bytes of home space above its return address.
  if (top == 0) top = c.rsp - 128;
  std::uint64_t sp = (top & ~std::uint64_t{15}) - 8;
  // The faulting instruction stands as the return address of the call, as if the faulting
  // procedure had called the routine.
  std::memcpy(reinterpret_cast<void*>(sp), &c.rip, sizeof c.rip);
  c.rsp = sp;
  c.rip = reinterpret_cast<std::uintptr_t>(routine);
  // The Win64 argument registers.
  c.rcx = static_cast<std::uint32_t>(first);
  c.rdx = second;
  c.eflags &= ~k_direction_flag;
}

GuardOutcome run_guarded(void (*body)(void*), void* context, FaultFilter filter) {
  GuardScope scope;
  scope.filter = filter;
  GuardOpen open(scope);
  try {
    if (body_abandoned(scope, body, context)) return {true, scope.kept_code};
  } catch (...) {
    if (exit_hook_marked()) throw;  // a test's exit hook ended the thread
    return {true, filter_cpp_exception(filter)};
  }
  return {};
}

}  // namespace platform
