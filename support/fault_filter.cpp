#include "support/fault_filter.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <mutex>

#include "runtime/exceptions/raise.h"
#include "support/platform.h"
#include "support/processor_context.h"

namespace {

std::uintptr_t raise_entry() {
  return reinterpret_cast<std::uintptr_t>(&raise_hardware_fault);
}

constexpr std::uint32_t k_stack_overflow_fault = 5;

// What the guard keeps for one thread while its body runs.
struct GuardScope {
  sigjmp_buf jump;
  std::uint32_t kept_code = 0;
  GuardScope* outer = nullptr;
  bool redirected = false;  // a fault was sent into raise_hardware_fault
  bool in_filter = false;   // fault_filter is running for this thread
  // The thread's stack: [stack_low, stack_high), and the guard area below it.
  std::uintptr_t stack_low = 0, stack_high = 0, guard_low = 0;
  // Alternate signal stack and emergency stack, each above one inaccessible page.
  void* reserve = nullptr;
  std::size_t reserve_bytes = 0;
  std::uintptr_t emergency_top = 0;
  stack_t old_alternate{};
  bool alternate_set = false;
};

thread_local GuardScope* t_scope = nullptr;

constexpr std::size_t k_alternate_bytes = 64 * 1024;
constexpr std::size_t k_emergency_bytes = 256 * 1024;
constexpr std::size_t k_guard_span = 1024 * 1024;

// Process-wide: the signals, the handlers they had before the first guard, and how many guards
// are open.
constexpr int k_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr int k_signal_count = sizeof k_signals / sizeof k_signals[0];
struct sigaction g_previous[k_signal_count];
struct sigaction g_ours;
int g_open_guards = 0;
std::mutex g_guard_lock;

// The exit hook a test installed, relayed so that the guard can tell its throw from a program's.
ExitHook g_outer_hook = nullptr;
thread_local bool t_exit_thrown = false;
void relay_exit(std::int32_t code) {
  t_exit_thrown = true;
  g_outer_hook(code);
  t_exit_thrown = false;  // a hook must not return; keep the flag honest if it does
}

int signal_index(int sig) {
  for (int i = 0; i < k_signal_count; ++i)
    if (k_signals[i] == sig) return i;
  return -1;
}

// Gives a signal that is not ours to the disposition it had before the guard. A fault comes back
// when the handler returns and meets that disposition; a sent signal is sent again, and should
// that disposition let the process live on, the guard takes the signal back.
void pass_on(int sig, bool resend) {
  int i = signal_index(sig);
  if (i < 0) return;
  sigaction(sig, &g_previous[i], nullptr);
  if (resend) {
    raise(sig);
    sigaction(sig, &g_ours, nullptr);
  }
}

bool in_stack_guard(const GuardScope& scope, std::uintptr_t address) {
  return scope.stack_low != 0 && address >= scope.guard_low && address < scope.stack_low + 4096;
}

// The exception record of a signal.
void describe(int sig, const siginfo_t* info, const ucontext_t* uc, const GuardScope& scope,
              ExceptionRecord& r) {
  r.address = faulting_instruction(sig, *info, *uc);
  switch (sig) {
    case SIGSEGV: {
      std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
      std::uintptr_t access = 0;
      bool unknown = address_unknown(*info);
      if (unknown) {
        address = ~std::uintptr_t{0};  // general protection: the address is not known
      } else {
        access = access_kind(*uc);
      }
      bool overflow = !unknown && in_stack_guard(scope, address);
      r.code = overflow ? k_status_stack_overflow : k_status_access_violation;
      // When the processor does not say how it touched memory: what runs into the stack's guard
      // area is a frame being written; anything else counts as a read.
      if (access == k_access_unknown) access = overflow ? 1 : 0;
      r.parameter_count = 2;
      r.information[0] = access;
      r.information[1] = address;
      break;
    }
    case SIGBUS: {
      r.code =
          info->si_code == BUS_ADRALN ? k_status_datatype_misalignment : k_status_in_page_error;
      r.parameter_count = 2;
      r.information[0] = access_kind(*uc) == 1 ? 1 : 0;  // unknown counts as a read
      r.information[1] = reinterpret_cast<std::uintptr_t>(info->si_addr);
      break;
    }
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          r.code = k_status_integer_divide_by_zero;
          break;
        case FPE_INTOVF:
          r.code = k_status_integer_overflow;
          break;
        case FPE_FLTDIV:
          r.code = k_status_float_divide_by_zero;
          break;
        case FPE_FLTOVF:
          r.code = k_status_float_overflow;
          break;
        case FPE_FLTUND:
          r.code = k_status_float_underflow;
          break;
        case FPE_FLTRES:
          r.code = k_status_float_inexact_result;
          break;
        case FPE_FLTSUB:
          r.code = k_status_array_bounds_exceeded;
          break;
        default:
          r.code = k_status_float_invalid_operation;
          break;
      }
      break;
    case SIGILL:
      r.code = k_status_illegal_instruction;
      break;
    default:  // SIGTRAP
      r.code = k_status_breakpoint;
      break;
  }
}

void on_fault(int sig, siginfo_t* info, void* raw) {
  GuardScope* scope = t_scope;
  // Not a fault of guarded code: a signal sent by someone, a thread without a guard, or a fault
  // inside the filter itself. The handler from before the guard decides (by default the process
  // ends with the signal).
  if (scope == nullptr || info->si_code <= 0 || scope->in_filter) {
    pass_on(sig, info->si_code <= 0);
    return;
  }
  // A fault in the report of an earlier fault: nothing more can be reported reliably.
  if (scope->redirected) exit_thread(-1);

  auto* uc = static_cast<ucontext_t*>(raw);
  ExceptionRecord record;
  describe(sig, info, uc, *scope, record);
  ContextRecord context = context_of(*uc);
  ExceptionPointers pointers{&record, &context};

  scope->in_filter = true;
  int answer = fault_filter(&pointers);
  scope->in_filter = false;
  if (answer == k_exception_execute_handler) {
    // No signal maps to a code that asks for the guard's handler; should one, the guarded code is
    // abandoned as the guard's handler requires.
    scope->kept_code = record.code;
    siglongjmp(scope->jump, 1);
  }
  scope->redirected = true;
  apply_context(context, *uc);
}

// Where the resumed thread may run: below the red zone of its own stack, or on the emergency
// stack when its own stack is exhausted or its stack pointer lies outside it.
std::uint64_t resume_stack(const ContextRecord& c, std::uint32_t fault) {
  GuardScope* scope = t_scope;
  if (scope == nullptr) return c.rsp - 128;
  bool own_stack_usable = fault != k_stack_overflow_fault &&
                          c.rsp >= scope->stack_low + 16 * 1024 && c.rsp <= scope->stack_high;
  if (own_stack_usable || scope->emergency_top == 0) return c.rsp - 128;
  return scope->emergency_top;
}

// The faulting instruction stands as the return address of the call, as if the faulting
// procedure had called the raise.
void redirect(ContextRecord& c, std::uint32_t fault, std::uintptr_t address) {
  std::uint64_t top = resume_stack(c, fault) & ~std::uint64_t{15};
  resume_record(c, raise_entry(), fault, address, top);
}

enum class Effect : std::uint8_t { none, fault, address, handler };
struct Row {
  std::uint32_t code;
  const char* line;
  Effect effect;
  std::uint32_t fault;
};

// Tested in this order; the first matching row decides.
constexpr Row k_rows[] = {
    {0x00000000u, "STATUS_WAIT_0\n", Effect::none, 0},
    {0x00000080u, "STATUS_ABANDONED_WAIT_0\n", Effect::none, 0},
    {0x000000C0u, "STATUS_USER_APC\n", Effect::none, 0},
    {0x00000102u, "STATUS_TIMEOUT\n", Effect::none, 0},
    {0x00000103u, "STATUS_PENDING\n", Effect::none, 0},
    {0x40000005u, "STATUS_SEGMENT_NOTIFICATION\n", Effect::none, 0},
    {0x80000001u, "STATUS_GUARD_PAGE_VIOLATION\n", Effect::fault, 10},
    {0x80000002u, "STATUS_DATATYPE_MISALIGNMENT\n", Effect::none, 0},
    {0x80000003u, "STATUS_BREAKPOINT\n", Effect::none, 0},
    {0x80000004u, "STATUS_SINGLE_STEP\n", Effect::none, 0},
    {0xC0000005u, nullptr, Effect::address, 0},
    {0xC0000006u, "STATUS_IN_PAGE_ERROR\n", Effect::none, 0},
    {0xC0000008u, "STATUS_INVALID_HANDLE\n", Effect::none, 0},
    {0xC0000017u, "STATUS_NO_MEMORY\n", Effect::fault, 4},
    {0xC000001Du, "STATUS_ILLEGAL_INSTRUCTION\n", Effect::none, 0},
    {0xC0000025u, "STATUS_NONCONTINUABLE_EXCEPTION\n", Effect::handler, 0},
    {0xC0000026u, "STATUS_INVALID_DISPOSITION\n", Effect::none, 0},
    {0xC000008Cu, "STATUS_ARRAY_BOUNDS_EXCEEDED\n", Effect::none, 0},
    {0xC000008Du, "STATUS_FLOAT_DENORMAL_OPERAND\n", Effect::fault, 17},
    {0xC000008Eu, "STATUS_FLOAT_DIVIDE_BY_ZERO\n", Effect::fault, 13},
    {0xC000008Fu, "STATUS_FLOAT_INEXACT_RESULT\n", Effect::fault, 16},
    {0xC0000090u, "STATUS_FLOAT_INVALID_OPERATION\n", Effect::fault, 17},
    {0xC0000091u, "STATUS_FLOAT_OVERFLOW\n", Effect::fault, 15},
    {0xC0000092u, "STATUS_FLOAT_STACK_CHECK\n", Effect::fault, 17},
    {0xC0000093u, "STATUS_FLOAT_UNDERFLOW\n", Effect::fault, 14},
    {0xC0000094u, "STATUS_INTEGER_DIVIDE_BY_ZERO\n", Effect::fault, 12},
    {0xC0000095u, "STATUS_INTEGER_OVERFLOW\n", Effect::none, 0},
    {0xC0000096u, "STATUS_PRIVILEGED_INSTRUCTION\n", Effect::none, 0},
    {0xC00000FDu, "STATUS_STACK_OVERFLOW\n", Effect::fault, k_stack_overflow_fault},
    {0xC000013Au, "STATUS_CONTROL_C_EXIT\n", Effect::none, 0},
    {0xC00002B4u, "STATUS_FLOAT_MULTIPLE_FAULTS\n", Effect::fault, 17},
    {0xC00002B5u, "STATUS_FLOAT_MULTIPLE_TRAPS\n", Effect::fault, 17},
    {0xE06D7363u, "msc:  Unhandled exception.\n", Effect::handler, 0},
};

unsigned low32(std::uint64_t v) {
  return static_cast<unsigned>(v);
}

// Maps and unmaps the alternate and emergency stacks: [page][alternate][page][emergency].
void open_reserve(GuardScope& scope) {
  long page = sysconf(_SC_PAGESIZE);
  std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
  std::size_t bytes = 2 * p + k_alternate_bytes + k_emergency_bytes;
  void* base =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;  // the guard still works, but cannot survive a stack overflow
  auto* b = static_cast<unsigned char*>(base);
  mprotect(b, p, PROT_NONE);
  mprotect(b + p + k_alternate_bytes, p, PROT_NONE);
  scope.reserve = base;
  scope.reserve_bytes = bytes;
  stack_t alternate{};
  alternate.ss_sp = b + p;
  alternate.ss_size = k_alternate_bytes;
  if (sigaltstack(&alternate, &scope.old_alternate) == 0) scope.alternate_set = true;
  scope.emergency_top = reinterpret_cast<std::uintptr_t>(b + bytes);
}

void close_reserve(GuardScope& scope) {
  if (scope.alternate_set) sigaltstack(&scope.old_alternate, nullptr);
  if (scope.reserve != nullptr) munmap(scope.reserve, scope.reserve_bytes);
}

void find_stack(GuardScope& scope) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0, guard = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    pthread_attr_getguardsize(&attributes, &guard);
    scope.stack_low = reinterpret_cast<std::uintptr_t>(low);
    scope.stack_high = scope.stack_low + size;
    std::size_t span = guard + k_guard_span;
    scope.guard_low = scope.stack_low > span ? scope.stack_low - span : 0;
  }
  pthread_attr_destroy(&attributes);
}

void install_handlers() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (g_open_guards++ > 0) return;
  g_ours = {};
  g_ours.sa_sigaction = on_fault;
  // SA_NODEFER: a fault while the handler runs comes back here instead of killing the process
  // unseen, and the handler decides.
  g_ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&g_ours.sa_mask);
  for (int i = 0; i < k_signal_count; ++i) sigaction(k_signals[i], &g_ours, &g_previous[i]);
}

void remove_handlers() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (--g_open_guards > 0) return;
  for (int i = 0; i < k_signal_count; ++i) sigaction(k_signals[i], &g_previous[i], nullptr);
}

// Opens the guard for the calling thread (the outermost guard of a thread does the work) and
// relays a test's exit hook.
class GuardOpen {
 public:
  explicit GuardOpen(GuardScope& scope) : scope_(scope) {
    scope.outer = t_scope;
    if (scope.outer == nullptr) {
      t_exit_thrown = false;
      find_stack(scope);
      open_reserve(scope);
      install_handlers();
      ExitHook hook = set_exit_thread_hook(nullptr);
      if (hook != nullptr && hook != relay_exit) {
        g_outer_hook = hook;
        set_exit_thread_hook(relay_exit);
        relayed_ = true;
      } else {
        set_exit_thread_hook(hook);
      }
    } else {
      // A nested guard shares the outer one's stacks.
      const GuardScope& o = *scope.outer;
      scope.stack_low = o.stack_low;
      scope.stack_high = o.stack_high;
      scope.guard_low = o.guard_low;
      scope.emergency_top = o.emergency_top;
    }
    t_scope = &scope;
  }
  ~GuardOpen() {
    t_scope = scope_.outer;
    if (scope_.outer == nullptr) {
      if (relayed_) set_exit_thread_hook(g_outer_hook);
      remove_handlers();
      close_reserve(scope_);
    }
  }
  GuardOpen(const GuardOpen&) = delete;
  GuardOpen& operator=(const GuardOpen&) = delete;

 private:
  GuardScope& scope_;
  bool relayed_ = false;
};

// The guard's view of a C++ exception that escaped the body.
std::uint32_t filter_cpp_exception() {
  ExceptionRecord record;
  record.code = k_cpp_exception;
  record.flags = 1;  // not continuable
  record.parameter_count = 1;
  record.information[0] = 0x19930520u;  // the C++ exception's magic number
  ContextRecord context = current_context();
  record.address = context.rip;
  ExceptionPointers pointers{&record, &context};
  fault_filter(&pointers);  // answers EXCEPTION_EXECUTE_HANDLER for this code
  return record.code;
}

}  // namespace

int fault_filter(const ExceptionPointers* pointers) {
  ExceptionRecord& r = *pointers->record;
  ContextRecord& c = *pointers->context;
  std::uint32_t fault = 21;
  int answer = 0;
  std::uintptr_t accessed = 0;
  bool access_violation = r.code == k_status_access_violation;
  unsigned count = r.parameter_count < k_exception_maximum_parameters
                       ? r.parameter_count
                       : static_cast<unsigned>(k_exception_maximum_parameters);

  if (!access_violation) {
    std::printf("ExceptionCode    = %08x\n", r.code);
    std::printf("ExceptionFlags   = %08x\n", r.flags);
    std::printf("ExceptionAddress = %08x\n", low32(r.address));
    std::printf("NumberParameters = %08x\n", r.parameter_count);
    std::printf("\n");
    std::printf("Edi = %08x\n", low32(c.rdi));
    std::printf("Esi = %08x\n", low32(c.rsi));
    std::printf("Eax = %08x\n", low32(c.rax));
    std::printf("Ebx = %08x\n", low32(c.rbx));
    std::printf("Ecx = %08x\n", low32(c.rcx));
    std::printf("Edx = %08x\n", low32(c.rdx));
    std::printf("\n");
    std::printf("Ebp = %08x\n", low32(c.rbp));
    std::printf("Eip = %08x\n", low32(c.rip));
    std::printf("Esp = %08x\n", low32(c.rsp));
    std::printf("\n");
  }

  const Row* row = nullptr;
  for (const Row& candidate : k_rows) {
    if (candidate.code == r.code) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) {
    std::printf("Unknown machine check.\n");
  } else {
    if (row->line != nullptr) std::printf("%s", row->line);
    switch (row->effect) {
      case Effect::none:
        break;
      case Effect::fault:
        fault = row->fault;
        break;
      case Effect::address:
        accessed = r.information[1];
        fault = accessed == 0 ? 8 : accessed < 65536 ? 9 : 10;
        break;
      case Effect::handler:
        answer = k_exception_execute_handler;
        break;
    }
  }

  if (!access_violation) {
    for (unsigned i = 0; i < count; ++i)
      std::printf("ExceptionInformation[%d] = %08x\n", static_cast<int>(i),
                  low32(r.information[i]));
    std::fflush(stdout);
  }

  if (answer == 0) {
    redirect(c, fault, accessed);
    answer = k_exception_continue_execution;
  }
  return answer;
}

GuardOutcome guarded(void (*body)(void*), void* context) {
  GuardScope scope;
  GuardOpen open(scope);
  if (sigsetjmp(scope.jump, 1) != 0) return {true, scope.kept_code};
  try {
    body(context);
  } catch (...) {
    if (t_exit_thrown) {
      t_exit_thrown = false;
      throw;
    }
    return {true, filter_cpp_exception()};
  }
  return {};
}
