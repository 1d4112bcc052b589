/*
 * Runs a function with the thread's exit hook and file descriptor 1 replaced, so that ending the
 * thread becomes a C++ exception and the test process goes on. The hook receives just the exit
 * code, so thread-local variables carry the release count out of it and the at_end callback into
 * it. capture_raise builds on run_captured and reads the thread's exception state afterwards,
 * which therefore must not be reset in between. Both replacements are undone by destructors,
 * whichever way the function ends.
 */
#include "tests/support/exception_fixture.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>

#include "platform/thread_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise_testing.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace varno_test {
namespace {

thread_local std::uint64_t t_releases_at_exit = 0;
// Points into the options of the running run_captured call and owns nothing.
thread_local const std::function<void()>* t_at_end = nullptr;

void throwing_exit(std::int32_t code) {
  // Counted first, since at_end may release hunks and the throw below unwinds frames that release
  // their cells.
  t_releases_at_exit = release_count();
  if (t_at_end != nullptr && *t_at_end) (*t_at_end)();
  throw ThreadEnded{code};
}

#if defined(_WIN32)
// The C runtime's tmpfile names its files in the root of the drive by a counter of its own, so
// that test processes running side by side collide (and tmpfile answers null). A file named after
// this process instead, removed when it is closed.
std::FILE* temporary_file() {
  static int counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, "capture-%d-%d.tmp", _getpid(), ++counter);
  // _O_EXCL makes an existing file of that name an error instead of sharing it.
  int fd =
      _open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
  return fd < 0 ? nullptr : _fdopen(fd, "w+b");
}
#else
std::FILE* temporary_file() {
  return std::tmpfile();
}
#endif

// Redirects file descriptor 1 for its lifetime.
class Redirect {
 public:
  explicit Redirect(const std::string& path) {
    // Text still held by stdio belongs to the old target and must leave before descriptor 1
    // changes.
    std::fflush(stdout);
    saved_ = dup(1);
    if (path.empty()) {
      file_ = temporary_file();
      target_ = file_ != nullptr ? fileno(file_) : -1;
    } else {
      // There is no O_CREAT here, so the path must already exist.
      target_ = open(path.c_str(), O_WRONLY);
    }
    // A failed redirection marks the test as failed, but the function under test still runs and
    // text() then answers an empty string.
    if (saved_ < 0 || target_ < 0 || dup2(target_, 1) < 0) {
      ADD_FAILURE() << "cannot redirect standard output";
      ok_ = false;
    }
  }
  ~Redirect() {
    // Flushed while descriptor 1 still points at the target; after the dup2 the same text would
    // land in the real output.
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
    // fclose also closes target_, which was borrowed from file_ through fileno, so just one of the
    // two branches may run.
    if (file_ != nullptr) {
      std::fclose(file_);
    } else if (target_ >= 0) {
      close(target_);
    }
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

  std::string text() {
    if (file_ == nullptr || !ok_) return {};
    std::fflush(stdout);
    std::string out;
    char buffer[4096];
    // From the start of the file (nothing is written after this).
    if (lseek(target_, 0, SEEK_SET) != 0) return {};
    for (;;) {
      auto n = read(target_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int saved_ = -1;
  int target_ = -1;
  std::FILE* file_ = nullptr;
  bool ok_ = true;
};

}  // namespace

Outcome run_captured(const std::function<void()>& fn, const CaptureOptions& options) {
  Outcome out;
  // Keeps the previous hook and callback so that calls can nest. It is declared before the
  // Redirect and so is destroyed after it.
  struct Hook {
    platform::ExitHook old = platform::set_exit_thread_hook(throwing_exit);
    const std::function<void()>* old_at_end = t_at_end;
    ~Hook() {
      platform::set_exit_thread_hook(old);
      t_at_end = old_at_end;
    }
  } hook;
  t_at_end = &options.at_end;
  Redirect redirect(options.stdout_path);
  out.releases_before = release_count();
  try {
    fn();
    out.releases_at_end = release_count();
  } catch (const ThreadEnded& end) {
    out.ended = true;
    out.code = end.code;
    // The current count would be too high here, because the frames passed by ThreadEnded have
    // released their cells by now.
    out.releases_at_end = t_releases_at_exit;
  } catch (const Unwinding&) {
    unwinding_caught();
    out.releases_at_end = release_count();
    // Recorded as a failure with ended left false, since the thread's exit was not reached.
    ADD_FAILURE() << "an exception of the runtime left the code under test unhandled";
  }
  out.output = redirect.text();
  return out;
}

void reset_exceptions() {
  reset_exception_state();
  varno::reset_exception_records();
}

Raised capture_raise(const std::function<void()>& body) {
  std::vector<std::string> frames;
  CaptureOptions options;
  // The stack has to be read inside the hook: once ThreadEnded has unwound it, these frames are
  // gone.
  options.at_end = [&frames] {
    for (const Frame* f = Frame::top(); f != nullptr; f = f->caller())
      frames.push_back(f->procedure() != nullptr ? f->procedure()->name : "");
  };
  const Outcome out = run_captured(body, options);
  Raised r;
  if (!out.ended) return r;
  const ExceptionState& s = exception_state();
  r.raised = true;
  r.code = out.code;
  r.identity = s.identity;
  r.kind = s.current.kind;
  r.line = s.current.line;
  r.message = cell_string(message_of(s.identity));
  r.subject = cell_string(s.current.subject);
  r.procedure = cell_string(s.current.name);
  r.report = out.output;
  // The exception machinery's own frames stand above the raising procedure's.
  auto raiser = std::find(frames.begin(), frames.end(), r.procedure);
  // With frames {A, B, P, Q} and a recorded procedure P, this keeps {P, Q}. If the name is not on
  // the stack, the list stays empty.
  r.frames.assign(raiser, frames.end());
  return r;
}

std::optional<Raised> raise_of(const std::function<void()>& body) {
  Raised r = capture_raise(body);
  if (!r.raised) return std::nullopt;
  return r;
}

std::uint64_t releases_of_raise(const Procedure& p, int row, std::int32_t line) {
  reset_exceptions();
  Outcome out = run_captured([&] {
    // Gives the raise a procedure to report. Its own unwinding is not counted, as the count was
    // taken in the exit hook.
    Frame frame(p);
    raise_exception(program_message(row), 0, line);
  });
  reset_exceptions();
  return out.released();
}

int row_of(std::uint32_t (*message)(int), int rows, const std::string& text) {
  for (int r = 0; r < rows; ++r)
    if (cell_string(message_of(message(r))) == text) return r;
  return -1;
}

std::string current_message_text() {
  return cell_string(exception_state().current.message);
}
std::string current_subject_text() {
  return cell_string(exception_state().current.subject);
}
std::string current_name_text() {
  return cell_string(exception_state().current.name);
}

}  // namespace varno_test
