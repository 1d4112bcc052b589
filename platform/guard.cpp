// The processor-fault guard's portable front (platform/guard.h): the chain of each thread's
// guards, the opening and closing of the outermost one, the filter's bookkeeping and the C++
// exception that escapes a body. The system's half (platform/internal/system_guard.h) catches the
// faults and leaves or resumes the body.
#include "platform/guard.h"

#include <mutex>

#include "platform/internal/escaped_exception.h"
#include "platform/internal/system_guard.h"
#include "platform/internal/system_thread.h"
#include "platform/thread.h"

namespace varno::platform {

namespace {

thread_local GuardScope* t_scope = nullptr;

// Process-wide: how many guards are open.
int g_open_guards = 0;
std::mutex g_guard_lock;

void open_handlers() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (g_open_guards++ == 0) system_install_handlers();
}

void close_handlers() {
  std::lock_guard<std::mutex> hold(g_guard_lock);
  if (--g_open_guards == 0) system_remove_handlers();
}

// Opens the guard for the calling thread (the outermost guard of a thread does the work).
class GuardOpen {
 public:
  explicit GuardOpen(GuardScope& scope) : scope_(scope) {
    scope.outer = t_scope;
    if (scope.outer == nullptr) {
      clear_exit_hook_mark();
      system_open_thread_guard();
      open_handlers();
    }
    t_scope = &scope;
  }
  ~GuardOpen() {
    t_scope = scope_.outer;
    if (scope_.outer == nullptr) {
      close_handlers();
      system_close_thread_guard();
    }
  }
  GuardOpen(const GuardOpen&) = delete;
  GuardOpen& operator=(const GuardOpen&) = delete;

 private:
  GuardScope& scope_;
};

}  // namespace

GuardScope* guard_scope() {
  return t_scope;
}

int filter_fault(GuardScope& scope, ExceptionRecord& record, ContextRecord& context) {
  if (scope.redirected) exit_thread(-1);
  ExceptionPointers pointers{&record, &context};
  scope.in_filter = true;
  const int answer = scope.filter(&pointers);
  scope.in_filter = false;
  if (answer == k_exception_execute_handler)
    scope.kept_code = record.code;
  else
    scope.redirected = true;
  return answer;
}

namespace guard_stacks {

std::uint64_t emergency_top(std::uint64_t stack_pointer, ResumeStack wanted) {
  if (t_scope == nullptr) return 0;
  const GuardStacks stacks = system_guard_stacks();
  bool own_stack_usable = wanted == ResumeStack::own && stack_pointer >= stacks.low + 16 * 1024 &&
                          stack_pointer <= stacks.high;
  return own_stack_usable ? 0 : stacks.emergency_top;
}

}  // namespace guard_stacks

GuardOutcome run_guarded(void (*body)(void*), void* context, FaultFilter filter) {
  GuardScope scope;
  scope.filter = filter;
  GuardOpen open(scope);
  try {
    if (!system_run_body(scope, body, context)) return {};
  } catch (...) {
    if (exit_hook_marked()) throw;  // a test's exit hook ended the thread
    return {true, filter_escaped_cpp_exception(filter, system_current_context())};
  }
  system_finish_fault(scope);
  return {true, scope.kept_code};
}

}  // namespace varno::platform
