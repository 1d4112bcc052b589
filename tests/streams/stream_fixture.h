// Helpers for the stream tests: temporary folders, scripted system calls and caught raises.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "platform/thread_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/raise.h"
#include "runtime/streams/streams.h"

namespace stream_test {
using namespace varno;  // NOLINT(google-build-using-namespace)

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/streams-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ignored;
    // Give back any permission a test took away, so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline void append_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline bool running_as_root() {
  return ::geteuid() == 0;
}

// Runs `body` without the privileges of root, so that file permissions apply: directly when the
// tests do not run as root, else in a child process under the user and group "nobody" (65534).
// Answers the numbers that the body produced (empty when the child could not run it).
inline std::vector<std::int64_t> unprivileged(
    const std::function<std::vector<std::int64_t>()>& body) {
  if (!running_as_root()) return body();
  int ends[2];
  if (::pipe(ends) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::vector<std::int64_t> numbers = body();
    std::size_t size = numbers.size() * sizeof(std::int64_t);
    ::_exit(::write(ends[1], numbers.data(), size) == static_cast<ssize_t>(size) ? 0 : 3);
  }
  ::close(ends[1]);
  std::vector<std::int64_t> numbers;
  std::int64_t number;
  while (::read(ends[0], &number, sizeof number) == sizeof number) numbers.push_back(number);
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return numbers;
}

// An owned cell of a text.
inline OwnedCell text(const std::string& s) {
  return OwnedCell::adopt(new_cell(s));
}

// What a raise left in the exception state.
struct Raised {
  std::uint32_t identity;
  std::int32_t line;
  std::string subject;
  std::string name;
};

struct ThreadEnded {
  std::int32_t code;
};

// Runs `body` with an exit hook that throws; answers the raise it ended with, if any.
inline std::optional<Raised> catch_raise(const std::function<void()>& body) {
  platform::ExitHook previous =
      platform::set_exit_thread_hook([](std::int32_t code) { throw ThreadEnded{code}; });
  std::optional<Raised> raised;
  try {
    body();
  } catch (const ThreadEnded&) {
    const ExceptionState& s = exception_state();
    raised = Raised{s.identity, s.current.line, cell_string(s.current.subject),
                    cell_string(s.current.name)};
  }
  platform::set_exit_thread_hook(previous);
  return raised;
}

// Scripted system calls. Each write and read takes the next planned outcome (pass when the plan is
// empty): pass through to the system, fail with EIO (or another errno), transfer at most k bytes.
struct Outcome {
  enum Kind { pass, fail, at_most } kind = pass;
  std::size_t bytes = 0;
  int error = EIO;
};
inline Outcome pass() {
  return {};
}
inline Outcome fail(int error = EIO) {
  return {Outcome::fail, 0, error};
}
inline Outcome at_most(std::size_t bytes) {
  return {Outcome::at_most, bytes, 0};
}

struct SystemScript {
  std::deque<Outcome> writes;
  std::deque<Outcome> reads;
  std::deque<Outcome> syncs;
  std::deque<Outcome> closes;
  // Console traffic never reaches the real descriptors: writes to fd 1 are recorded and succeed,
  // reads from fd 0 take `console_input` and then meet the end of input.
  std::string console_output;
  std::string console_input;
  std::vector<std::pair<int, std::string>> write_log;  // every system write: fd, bytes asked
  int read_calls = 0;
};

inline SystemScript* g_script = nullptr;

inline Outcome next_outcome(std::deque<Outcome>& plan) {
  if (plan.empty()) return pass();
  Outcome o = plan.front();
  plan.pop_front();
  return o;
}

inline std::ptrdiff_t scripted_write(int fd, const void* data, std::size_t size) {
  g_script->write_log.emplace_back(fd, std::string(static_cast<const char*>(data), size));
  Outcome o = next_outcome(g_script->writes);
  if (o.kind == Outcome::fail) {
    errno = o.error;
    return -1;
  }
  if (o.kind == Outcome::at_most && o.bytes < size) size = o.bytes;
  if (fd == 1) {
    g_script->console_output.append(static_cast<const char*>(data), size);
    return static_cast<std::ptrdiff_t>(size);
  }
  return platform::system_file_calls().write(fd, data, size);
}

inline std::ptrdiff_t scripted_read(int fd, void* data, std::size_t size) {
  ++g_script->read_calls;
  Outcome o = next_outcome(g_script->reads);
  if (o.kind == Outcome::fail) {
    errno = o.error;
    return -1;
  }
  if (o.kind == Outcome::at_most && o.bytes < size) size = o.bytes;
  if (fd == 0) {
    std::string& in = g_script->console_input;
    std::size_t n = std::min(size, in.size());
    std::memcpy(data, in.data(), n);
    in.erase(0, n);
    return static_cast<std::ptrdiff_t>(n);
  }
  return platform::system_file_calls().read(fd, data, size);
}

inline int scripted_sync(int fd) {
  Outcome o = next_outcome(g_script->syncs);
  if (o.kind == Outcome::fail) {
    errno = o.error;
    return -1;
  }
  return platform::system_file_calls().sync(fd);
}

inline int scripted_close(int fd) {
  Outcome o = next_outcome(g_script->closes);
  int result = platform::system_file_calls().close(fd);
  if (o.kind == Outcome::fail) {
    errno = o.error;
    return -1;
  }
  return result;
}

// A test with a temporary folder and the scripted system calls installed.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script;
    platform::FileCalls scripted{};
    scripted.write = scripted_write;
    scripted.read = scripted_read;
    scripted.sync = scripted_sync;
    scripted.close = scripted_close;
    previous_ = platform::set_file_calls(scripted);
    // Leave the console's end of input behind from an earlier test: its state returns to 0 once
    // standard input is asked again and yields a byte.
    while (stream_status(k_console) != 15) {
      script.console_input.assign(1, 'x');
      std::uint8_t byte;
      read_character(&byte, k_console);
    }
    script = SystemScript{};
  }
  void TearDown() override {
    platform::set_file_calls(previous_);
    g_script = nullptr;
  }

  // Opens a file that must open; fails the test otherwise.
  Stream open(std::uint32_t (*way)(Cell, Stream*), const std::string& path) {
    Stream s = 0;
    OwnedCell name = text(path);
    EXPECT_EQ(way(name, &s), 0u) << path;
    return s;
  }
  void close(Stream& s) { EXPECT_EQ(close_stream(&s), 0u); }

  SystemScript script;
  TempDir dir;

 private:
  platform::FileCalls previous_{};
};

}  // namespace stream_test
