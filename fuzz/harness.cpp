#include "fuzz/harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/locks.h"
#include "platform/thread_testing.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/exceptions/raise_testing.h"
#include "runtime/process/process.h"
#include "tests/reliability/store_ledger.h"

using namespace varno;

namespace fuzz {
namespace {

// The hunk bytes a string of `length` characters occupies.
std::int64_t hunk_bytes(std::size_t length) {
  if (length <= 3) return 0;
  const std::size_t size = length < 256 ? length + 1 : length + 4;
  return static_cast<std::int64_t>((size + 15) & ~std::size_t{15});
}

// The forms library keeps the detail text of its last "many fractional digits" failure (a copy of
// the form) until the next such failure: the one hunk a failed call may leave behind by design.
std::int64_t g_retained_detail = 0;

struct ThreadEnded {
  std::int32_t code;
};
void throwing_exit(std::int32_t code) {
  throw ThreadEnded{code};
}

int g_output = -1;  // the file that standard output writes to

std::string take_output() {
  std::string out;
  const off_t end = lseek(1, 0, SEEK_CUR);
  if (end > 0) {
    out.resize(static_cast<std::size_t>(end));
    if (pread(g_output, out.data(), out.size(), 0) != end) fail("cannot read captured output");
  }
  if (ftruncate(g_output, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) fail("cannot reset output");
  return out;
}

// Whether another thread can take the heap lock: a failure path that kept it would stall every
// other thread (the owner itself re-enters it, so only another thread can tell).
class LockProbe {
 public:
  LockProbe() {
    std::thread([this] {
      std::unique_lock<std::mutex> hold(mutex_);
      for (;;) {
        wake_.wait(hold, [this] { return asked_ != answered_; });
        free_ = platform::heap_lock().try_lock();
        if (free_) platform::heap_lock().unlock();
        answered_ = asked_;
        wake_.notify_all();
      }
    }).detach();
  }
  bool heap_lock_free() {
    std::unique_lock<std::mutex> hold(mutex_);
    ++asked_;
    wake_.notify_all();
    wake_.wait(hold, [this] { return asked_ == answered_; });
    return free_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t asked_ = 0;
  std::uint64_t answered_ = 0;
  bool free_ = false;
};

const std::uint8_t* g_input = nullptr;
std::size_t g_input_size = 0;
bool g_started = false;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The report of an exception that ended the thread, and its code.
void check_end(const Result& r) {
  // Standard code 0 ends as a fault does: a report never ends with 0.
  std::int32_t expected = r.identity == 42                 ? 42
                          : r.kind != 0 || r.identity == 0 ? -1
                          : r.identity < 65536             ? static_cast<std::int32_t>(r.identity)
                                                           : -4;
  if (r.code == 0) fail("thread ended with 0 after a report for \"" + r.message + "\"");
  if (r.code != expected)
    fail("thread ended with " + std::to_string(r.code) + ", expected " + std::to_string(expected) +
         " for \"" + r.message + "\"");
  std::string head = "\r\n";
  if (!r.message.empty())
    head += (r.subject.empty() ? r.message : r.subject + ") " + r.message) + "\r\n";
  const std::string_view ending = (r.kind & 0xFF) == 3   ? "an exception in a Catch with no Retry."
                                  : (r.kind & 0xFF) == 2 ? "an exception in a Safe method."
                                  : r.kind != 0          ? "a program fault exception occured."
                                                         : "a fatal exception occured.";
  // Then one line: "(", the procedure and line, ")  Terminating after " and the ending.
  const std::string_view out = r.output;
  const std::string_view last =
      out.substr(0, head.size()) == head ? out.substr(head.size()) : std::string_view{};
  if (last.empty() || last.front() != '(' || last.find("\r\n") != last.size() - 2 ||
      last.find(")  Terminating after ") == std::string_view::npos ||
      !ends_with(last, std::string(ending) + "\r\n"))
    fail("malformed report for \"" + r.message + "\": " + shown(out));
}

}  // namespace

void start() {
  if (g_started) return;
  g_started = true;
  start_runtime();        // what process_main starts a program with
  store_ledger::start();  // nothing holds a hunk yet; from here on all store memory is seen
  platform::set_exit_thread_hook(throwing_exit);
  g_output = memfd_create("fuzz-stdout", 0);
  if (g_output < 0 || dup2(g_output, 1) < 0) fail("cannot capture standard output");
  Result r = call([] { varno_run::elaborate(0); });
  if (r.ended) fail("the start list ended the thread");
}

Result call(const std::function<void()>& fn, bool may_write) {
  const std::int64_t before = store_ledger::live_bytes();
  Result r;
  try {
    fn();
  } catch (const ThreadEnded& end) {
    r.ended = true;
    r.code = end.code;
  } catch (const Unwinding&) {
    unwinding_caught();
    fail("an exception of the runtime left the call without ending the thread");
  }
  r.output = take_output();
  std::int64_t retained = 0;
  if (r.ended) {
    const ExceptionState& s = exception_state();
    r.message = cell_string(s.current.message);
    r.subject = cell_string(s.current.subject);
    r.line = s.current.line;
    r.kind = s.current.kind;
    r.identity = s.identity;
    check_end(r);
    // Never destroyed: its thread waits on it until the process ends.
    static LockProbe& probe = *new LockProbe;
    if (!probe.heap_lock_free()) fail("the heap lock is still held after \"" + r.message + "\"");
    if (r.message ==
        cell_string(message_of(runtime_message(RuntimeRow::nyi_many_fraction_digits)))) {
      retained = hunk_bytes(r.subject.size()) - g_retained_detail;
      g_retained_detail = hunk_bytes(r.subject.size());
    }
  } else if (!may_write && !r.output.empty()) {
    fail("a call that returned wrote " + shown(r.output));
  }
  reset_exception_state();
  varno::reset_exception_records();
  const std::int64_t after = store_ledger::live_bytes();
  if (after - before != retained)
    fail("the store holds " + std::to_string(after - before - retained) + " bytes more after " +
         (r.ended ? "the failed call (\"" + r.message + "\")" : "the call"));
  return r;
}

void note_input(const std::uint8_t* data, std::size_t size) {
  g_input = data;
  g_input_size = size;
}

std::string shown(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

void fail(const std::string& what) {
  std::fprintf(
      stderr, "fuzz check failed: %s\ninput: %s\n", what.c_str(),
      shown(std::string_view(reinterpret_cast<const char*>(g_input), g_input_size)).c_str());
  std::abort();
}

}  // namespace fuzz

// Every target starts the harness before its first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start();
  return 0;
}
