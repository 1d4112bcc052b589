#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Reads both until they end; each read of the first is recorded in `sizes` when it is not null
// (a sequenced-packet socket gives one write of the child with each read).
void drain(int fds[2], std::string* outs[2], std::vector<std::size_t>* sizes = nullptr) {
  pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  int open = (fds[0] >= 0) + (fds[1] >= 0);
  static char buffer[1 << 20];
  while (open > 0) {
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || (p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        outs[i]->append(buffer, static_cast<std::size_t>(n));
        if (i == 0 && sizes != nullptr) sizes->push_back(static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(p[i].fd);
        p[i].fd = -1;
        --open;
      }
    }
  }
}

// The words of VARNO_TARGET_EMULATOR, or none.
std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  const char* text = std::getenv("VARNO_TARGET_EMULATOR");
  if (text == nullptr) return words;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

}  // namespace

namespace {

ProcessResult run_once(const std::string& program, const std::vector<std::string>& args,
                       const RunOptions& options) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(err_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  if (options.count_writes ? socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out_pipe) != 0
                           : pipe(out_pipe) != 0)
    throw std::runtime_error("pipe failed");
  if (options.count_writes) {
    // The child's writes are its own: a write of a buffer must fit the socket whole.
    int size = 4 << 20;
    setsockopt(out_pipe[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(out_pipe[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    shutdown(out_pipe[0], SHUT_WR);
  }
  std::vector<std::string> emulator =
      options.on_this_machine ? std::vector<std::string>() : emulator_words();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    if (options.broken_pipe) {
      int broken[2];
      if (pipe(broken) != 0) _exit(127);
      close(broken[0]);
      dup2(broken[1], 1);
      close(broken[1]);
    } else if (options.stdout_path.empty()) {
      dup2(out_pipe[1], 1);
    } else {
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
      close(fd);
    }
    dup2(err_pipe[1], 2);
    // wine hands a Windows program the command line decoded in the locale's character set: the
    // tables' arguments are UTF-8.
    if (!emulator.empty() && target_is_windows()) setenv("LC_ALL", "C.UTF-8", 1);
    for (const std::string& setting : options.env) {
      const std::size_t equals = setting.find('=');
      if (equals == std::string::npos)
        unsetenv(setting.c_str());
      else
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
      close(fd);
    if (options.closed_stdin) close(0);
    if (options.closed_stdout) close(1);
    std::vector<char*> argv;
    std::string path = program;
    std::string base = program.substr(program.find_last_of('/') + 1);
    for (auto& word : emulator) argv.push_back(word.data());
    argv.push_back(emulator.empty() ? base.data() : path.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (emulator.empty())
      execv(program.c_str(), argv.data());
    else
      execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (!options.input.empty()) (void)!write(in_pipe[1], options.input.data(), options.input.size());
  close(in_pipe[1]);
  ProcessResult result;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* outs[2] = {&result.out, &result.err};
  drain(fds, outs, options.count_writes ? &result.writes : nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

// wine64 now and then loses its server while a program starts (about once in a few hundred
// starts on a loaded machine): the program never runs and wine ends with 1, mostly saying "wine
// client error" on standard error, sometimes saying nothing at all. Such a start is the
// emulator's failure, not the program's: neither program ends with 1 (see the status tables),
// and a program that did would fail again on every retry, so the test's verdict is the same.
bool emulator_failed_to_start(const ProcessResult& r, const RunOptions& options) {
  if (options.on_this_machine || emulator_words().empty() || r.status != 1) return false;
  return r.err.find("wine client error") != std::string::npos || r.out.empty();
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options) {
  ProcessResult result = run_once(program, args, options);
  for (int retry = 0; retry < 3 && emulator_failed_to_start(result, options); ++retry) {
    std::fprintf(stderr, "run_process: the emulator failed to start %s, starting it again\n",
                 program.c_str());
    result = run_once(program, args, options);
  }
  return result;
}

std::string bin_path(const std::string& name) {
  const char* target_dir = std::getenv("VARNO_TARGET_BIN_DIR");
  if (target_dir == nullptr || *target_dir == '\0') return std::string(VARNO_BIN_DIR) + "/" + name;
  const char* suffix = std::getenv("VARNO_TARGET_EXE_SUFFIX");
  return std::string(target_dir) + "/" + name + (suffix != nullptr ? suffix : "");
}

std::string test_program_path(const std::string& name) {
  // A cross-built target's test-only programs lie where its build puts them, beside its bin/.
  const char* target_dir = std::getenv("VARNO_TARGET_BIN_DIR");
  if (target_dir == nullptr || *target_dir == '\0')
    return std::string(VARNO_TEST_PROGRAM_DIR) + "/" + name;
  const char* suffix = std::getenv("VARNO_TARGET_EXE_SUFFIX");
  return std::string(target_dir) + "/../tests/programs/" + name + (suffix != nullptr ? suffix : "");
}

bool target_is_windows() {
  const char* suffix = std::getenv("VARNO_TARGET_EXE_SUFFIX");
  return suffix != nullptr && std::string(suffix) == ".exe";
}

bool target_writes_can_be_counted() {
  const char* suffix = std::getenv("VARNO_TARGET_EXE_SUFFIX");
  return suffix == nullptr || *suffix == '\0';
}
