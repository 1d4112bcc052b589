// The standard descriptors and files that would make the process wait: a descriptor closed at
// start, a non-blocking standard output that fills, and FIFOs that nobody has open at the other
// end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/streams/streams.h"
#include "tests/reliability/reliability.h"

using namespace varno;

namespace {

std::string temporary_path(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/varno-descriptors-" +
         std::to_string(getpid()) + "-" + name;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Closed standard descriptors ----------------------------------------------------------------

int g_closed_descriptor = -1;
std::string g_file;

void close_the_descriptor() {
  close(g_closed_descriptor);
}

bool is_dev_null(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

// Creates the file, writes a line to it and one to the console, and notes in the file whether
// the closed descriptor is now /dev/null. Only the file's own lines may be in it.
void root_opening_a_file(std::int32_t, char**, char**) {
  static const Procedure k_proc{"DESCRIPTORS$ROOT", 2};
  Frame frame(k_proc);
  OwnedCell name = OwnedCell::adopt(new_cell(g_file));
  Stream file = k_no_stream;
  if (create_output(name, &file) != 0) return;
  write_cell(constant_cell("file line\n"), file);
  write_cell(constant_cell("console line\n"), k_console);
  std::uint8_t byte = 0;
  const std::uint32_t read = console_get(&byte);
  write_cell(constant_cell(is_dev_null(g_closed_descriptor) ? "on /dev/null\n" : "elsewhere\n"),
             file);
  // A read of standard input meets /dev/null's end at once; reading the file would give a byte.
  if (g_closed_descriptor == 0 && byte != 0)
    write_cell(constant_cell("the console read the file\n"), file);
  (void)read;
  close_stream(&file);
}

class ClosedAtStart : public testing::TestWithParam<int> {};

TEST_P(ClosedAtStart, IsReopenedOnDevNullBeforeAnyFileIsOpened) {
  g_closed_descriptor = GetParam();
  g_file = temporary_path("closed-" + std::to_string(GetParam()));
  std::remove(g_file.c_str());
  reliability::ChildRun run =
      reliability::run_in_child(close_the_descriptor, root_opening_a_file, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(file_text(g_file), "file line\non /dev/null\n");
  // With standard output open, its line is where it belongs.
  if (GetParam() != 1) {
    EXPECT_EQ(run.out, "console line\n");
  }
  std::remove(g_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedAtStart, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Descriptor" + std::to_string(info.param);
                         });

// A non-blocking standard output -------------------------------------------------------------

// The console writes a byte per system call into a pipe of one page whose writing end is
// non-blocking; the reader waits until the pipe is full before it reads. Every write that meets
// the full pipe answers EAGAIN, and must wait rather than fail. (In a child that writes, rather
// than through a program, so that the test runs wherever the unit tests run.)
TEST(NonBlockingOutput, AFullPipeIsWaitedOnNotAFailedWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  const std::string text(20'000, 'q');
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    OwnedCell cell = OwnedCell::adopt(new_cell(text));
    _exit(static_cast<int>(write_cell(cell, k_console)));
  }
  close(fds[1]);
  // Wait for the pipe to fill (bounded: 5 s), then read everything.
  for (int waited = 0; waited < 500; ++waited) {
    int waiting = 0;
    ioctl(fds[0], FIONREAD, &waiting);
    if (waiting >= 4096) break;
    usleep(10'000);
  }
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // write_cell's answer: 0, not 23
  EXPECT_EQ(out.size(), text.size());
  EXPECT_EQ(out, text);
}

// A non-blocking standard input ---------------------------------------------------------------

// The console reads from an empty pipe whose reading end is non-blocking; the byte comes a little
// later. The read that meets the empty pipe answers EAGAIN, and must wait rather than fail.
TEST(NonBlockingInput, AnEmptyPipeIsWaitedOnNotAFailedRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    std::uint8_t byte = 0;
    const std::uint32_t answer = console_get(&byte);
    _exit(answer != 0 ? static_cast<int>(answer) : byte == 'z' ? 0 : 1);
  }
  close(fds[0]);
  usleep(100'000);
  // A child that failed its read is gone: the write then fails instead of ending this process.
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  const bool written = write(fds[1], "z", 1) == 1;
  signal(SIGPIPE, previous);
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "console_get's answer (22: a failed read)";
  EXPECT_TRUE(written);
}

// FIFOs with no peer -------------------------------------------------------------------------

struct FifoOpen {
  const char* name;
  std::uint32_t (*open)(Cell name, Stream* stream);
  std::uint32_t code;  // what the open answers
};

void PrintTo(const FifoOpen& c, std::ostream* os) {
  *os << c.name;
}

class FifoWithoutPeer : public testing::TestWithParam<FifoOpen> {};

// In a child with an alarm, so that an open that waits ends the child instead of the test run.
TEST_P(FifoWithoutPeer, OpensOrFailsWithoutWaiting) {
  const FifoOpen& c = GetParam();
  const std::string path = temporary_path(std::string("fifo-") + c.name);
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    alarm(5);
    OwnedCell name = OwnedCell::adopt(new_cell(path));
    Stream stream = k_no_stream;
    const std::uint32_t code = c.open(name, &stream);
    if (code != c.code) _exit(1);
    if (code == 0) {
      // Input from a FIFO with no writer: the end of file at once (the flag is cleared, and a
      // FIFO without writers reads as its end).
      std::uint8_t byte = 0;
      read_character(&byte, stream);
      if (byte != 11) _exit(2);
      if (close_stream(&stream) != 0) _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::remove(path.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "the open waited (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, FifoWithoutPeer,
                         testing::Values(FifoOpen{"Input", open_input, 0},
                                         FifoOpen{"Output", create_output, 19},
                                         FifoOpen{"Append", open_append, 18}),
                         [](const testing::TestParamInfo<FifoOpen>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
