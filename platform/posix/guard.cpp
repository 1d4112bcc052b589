// The processor-fault guard on POSIX (platform/guard.h): signal handlers on an alternate signal
// stack, the exception record of each signal, and the emergency stack for a stack overflow. The
// processor's registers are machine::'s (platform/posix/machine.h).
#include "platform/guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#ifdef __GLIBC__
#include <sys/single_threaded.h>
#endif
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <mutex>

#include "platform/internal/escaped_exception.h"
#include "platform/internal/system_thread.h"
#include "platform/posix/machine.h"
#include "platform/thread.h"

extern "C" void* __libc_stack_end;  // the C library's: the stack pointer at process start

namespace varno::platform {

namespace {

// What the guard keeps for one thread while its body runs.
struct GuardScope {
  sigjmp_buf jump;
  std::uint32_t kept_code = 0;
  FaultFilter filter = nullptr;
  GuardScope* outer = nullptr;
  bool redirected = false;  // a fault was resumed elsewhere
  bool in_filter = false;   // the filter is running for this thread
  // The outermost guard of the thread, which holds the fields below for all of them.
  GuardScope* root = this;
  // The thread's stack: [stack_low, stack_high), and the guard area below it. The main thread's
  // is looked up only when a fault needs it (stack_known), so that a run without a fault never
  // reads the process's memory map.
  bool stack_known = false;
  std::uintptr_t stack_low = 0, stack_high = 0, guard_low = 0;
  // Alternate signal stack and emergency stack, each above one inaccessible page.
  void* reserve = nullptr;
  std::size_t reserve_bytes = 0;
  std::uintptr_t emergency_top = 0;
  stack_t old_alternate{};
  bool alternate_set = false;
};

thread_local GuardScope* t_scope = nullptr;

const GuardScope& stack_of(GuardScope& scope);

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
[[maybe_unused]] bool g_main_reserve_ready = false;  // the main thread's stacks are made
std::mutex g_guard_lock;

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
void describe(int sig, const siginfo_t* info, const ucontext_t& uc, const GuardScope& scope,
              ExceptionRecord& r) {
  r.address = machine::fault_address(uc);
  switch (sig) {
    case SIGSEGV: {
      std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
      std::uintptr_t access = 0;
      if (info->si_code == SI_KERNEL) {
        address = ~std::uintptr_t{0};  // general protection: the address is not known
      } else {
        access = machine::access_kind(uc);
      }
      bool overflow = info->si_code != SI_KERNEL && in_stack_guard(scope, address);
      r.code = overflow ? k_status_stack_overflow : k_status_access_violation;
      // When the processor does not say how it touched memory: what runs into the stack's guard
      // area is a frame being written; anything else counts as a read.
      if (access == machine::k_access_unknown) access = overflow ? 1 : 0;
      r.parameter_count = 2;
      r.information[0] = access;
      r.information[1] = address;
      break;
    }
    case SIGBUS: {
      r.code =
          info->si_code == BUS_ADRALN ? k_status_datatype_misalignment : k_status_in_page_error;
      r.parameter_count = 2;
      r.information[0] = machine::access_kind(uc) == 1 ? 1 : 0;  // unknown counts as a read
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
      if (info->si_code == SI_KERNEL) r.address = machine::breakpoint_address(r.address);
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

  auto& uc = *static_cast<ucontext_t*>(raw);
  ExceptionRecord record;
  describe(sig, info, uc, stack_of(*scope), record);
  ContextRecord context = machine::context_of(uc);
  ExceptionPointers pointers{&record, &context};

  scope->in_filter = true;
  int answer = scope->filter(&pointers);
  scope->in_filter = false;
  if (answer == k_exception_execute_handler) {
    // No signal maps to a code that asks for the guard's handler; should one, the guarded code is
    // abandoned as the guard's handler requires.
    scope->kept_code = record.code;
    siglongjmp(scope->jump, 1);
  }
  scope->redirected = true;
  machine::write_back(context, uc);
}

// The alternate and emergency stacks: [page][alternate][page][emergency], each page inaccessible.
// The main thread's are static data (untouched, so free, until a fault uses them), made once per
// process; any other thread maps its own for the time of its guard. Sanitizer builds map them
// for the main thread too: the leak checker reads all static data, inaccessible pages included.
constexpr std::size_t k_page = 4096;
constexpr std::size_t k_reserve_bytes = 2 * k_page + k_alternate_bytes + k_emergency_bytes;
#ifndef VARNO_SANITIZE
// After the program's other static data (the large-data section, which the linker puts last), so
// that it does not spread the small variables over more pages.
#if defined(__x86_64__) && defined(__ELF__)
#define VARNO_LATE_DATA __attribute__((section(".lbss.varno_guard")))
#else
#define VARNO_LATE_DATA
#endif
alignas(k_page) VARNO_LATE_DATA unsigned char g_main_reserve[k_reserve_bytes];

unsigned char* main_reserve() {
  if (!g_main_reserve_ready) {
    if (mprotect(g_main_reserve, k_page, PROT_NONE) != 0 ||
        mprotect(g_main_reserve + k_page + k_alternate_bytes, k_page, PROT_NONE) != 0)
      return nullptr;
    g_main_reserve_ready = true;
  }
  return g_main_reserve;
}
#else
unsigned char* main_reserve() {
  return nullptr;
}
#endif

void open_reserve(GuardScope& scope, bool main_thread) {
  unsigned char* b = nullptr;
#ifdef VARNO_SANITIZE
  main_thread = false;
#endif
  if (main_thread) {
    b = main_reserve();
  } else {
    void* base = mmap(nullptr, k_reserve_bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base != MAP_FAILED) {
      b = static_cast<unsigned char*>(base);
      mprotect(b, k_page, PROT_NONE);
      mprotect(b + k_page + k_alternate_bytes, k_page, PROT_NONE);
      scope.reserve = base;
      scope.reserve_bytes = k_reserve_bytes;
    }
  }
  if (b == nullptr) return;  // the guard still works, but cannot survive a stack overflow
  stack_t alternate{};
  alternate.ss_sp = b + k_page;
  alternate.ss_size = k_alternate_bytes;
  if (sigaltstack(&alternate, &scope.old_alternate) == 0) scope.alternate_set = true;
  scope.emergency_top = reinterpret_cast<std::uintptr_t>(b + k_reserve_bytes);
}

void close_reserve(GuardScope& scope) {
  if (scope.alternate_set) sigaltstack(&scope.old_alternate, nullptr);
  if (scope.reserve != nullptr) munmap(scope.reserve, scope.reserve_bytes);
}

void set_stack(GuardScope& scope, std::uintptr_t low, std::uintptr_t high, std::size_t guard) {
  scope.stack_low = low;
  scope.stack_high = high;
  std::size_t span = guard + k_guard_span;
  scope.guard_low = low > span ? low - span : 0;
}

// Any thread but the main one: its stack is known to the thread library at no cost.
void find_thread_stack(GuardScope& scope) {
  scope.stack_known = true;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0, guard = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    pthread_attr_getguardsize(&attributes, &guard);
    auto l = reinterpret_cast<std::uintptr_t>(low);
    set_stack(scope, l, l + size, guard);
  }
  pthread_attr_destroy(&attributes);
}

// The main thread's stack, as the thread library reports it, found with system calls alone (this
// runs in the signal handler): it ends at the page above the start-up's stack end and reaches
// down to the stack's size limit below the top of its mapping, but not into the mapping below.
void find_main_stack(GuardScope& scope) {
  scope.stack_known = true;
  const auto mark = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Each line starts "from-to "; the rest of the line is skipped.
  char buffer[2048];
  std::uintptr_t from = 0, to = 0, previous_to = 0;
  int field = 0;  // 0: from, 1: to, 2: the rest of the line
  bool found = false;
  for (ssize_t n; !found && (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n && !found; ++i) {
      char c = buffer[i];
      if (c == '\n') {
        if (from <= mark && mark < to) {
          found = true;
          break;
        }
        previous_to = to;
        from = to = 0;
        field = 0;
      } else if (field < 2) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit >= 0)
          (field == 0 ? from : to) = (field == 0 ? from : to) * 16 + static_cast<unsigned>(digit);
        else
          ++field;
      }
    }
  }
  close(fd);
  if (!found) return;
  const std::uintptr_t page = 4096;
  std::uintptr_t high = (mark & ~(page - 1)) + page;
  std::uintptr_t low =
      limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= to ? 0 : to - limit.rlim_cur;
  if (low < previous_to) low = previous_to;
  set_stack(scope, low, high, 0);
}

bool on_main_thread() {
#ifdef __GLIBC__
  // The C library clears this when a second thread starts and never sets it again: while it is
  // set, the calling thread is the main one, known without a system call.
  if (__libc_single_threaded) return true;
#endif
  return getpid() == static_cast<pid_t>(syscall(SYS_gettid));
}

// The stack fields of the thread's outermost guard, looked up on first need.
const GuardScope& stack_of(GuardScope& scope) {
  GuardScope& root = *scope.root;
  if (!root.stack_known) find_main_stack(root);
  return root;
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

// Opens the guard for the calling thread (the outermost guard of a thread does the work).
class GuardOpen {
 public:
  explicit GuardOpen(GuardScope& scope) : scope_(scope) {
    scope.outer = t_scope;
    if (scope.outer == nullptr) {
      clear_exit_hook_mark();
      bool main_thread = on_main_thread();
      if (!main_thread) find_thread_stack(scope);
      open_reserve(scope, main_thread);
      install_handlers();
    } else {
      // A nested guard shares the outer one's stacks.
      scope.root = scope.outer->root;
      scope.emergency_top = scope.outer->emergency_top;
    }
    t_scope = &scope;
  }
  ~GuardOpen() {
    t_scope = scope_.outer;
    if (scope_.outer == nullptr) {
      remove_handlers();
      close_reserve(scope_);
    }
  }
  GuardOpen(const GuardOpen&) = delete;
  GuardOpen& operator=(const GuardOpen&) = delete;

 private:
  GuardScope& scope_;
};

// The registers of the calling point (for a C++ exception that escaped the body), read the same
// way on every processor.
[[gnu::noinline]] ContextRecord current_context() {
  ucontext_t here;
  if (getcontext(&here) != 0) return {};
  return machine::context_of(here);
}

}  // namespace

namespace guard_stacks {

std::uint64_t emergency_top(std::uint64_t stack_pointer, ResumeStack wanted) {
  GuardScope* scope = t_scope;
  if (scope == nullptr) return 0;
  const GuardScope& stack = stack_of(*scope);
  bool own_stack_usable = wanted == ResumeStack::own &&
                          stack_pointer >= stack.stack_low + 16 * 1024 &&
                          stack_pointer <= stack.stack_high;
  return own_stack_usable ? 0 : scope->emergency_top;
}

}  // namespace guard_stacks

GuardOutcome run_guarded(void (*body)(void*), void* context, FaultFilter filter) {
  GuardScope scope;
  scope.filter = filter;
  GuardOpen open(scope);
  if (sigsetjmp(scope.jump, 1) != 0) return {true, scope.kept_code};
  try {
    body(context);
  } catch (...) {
    if (exit_hook_marked()) throw;  // a test's exit hook ended the thread
    return {true, filter_escaped_cpp_exception(filter, current_context())};
  }
  return {};
}

}  // namespace varno::platform
