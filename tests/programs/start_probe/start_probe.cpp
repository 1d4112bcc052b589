// start_probe: whole starts of a program, timed, counted and traced (Linux x86-64). Used by
// `make bench-report` (bench/report.py) and by cmake/start_path/order.py, which writes and checks
// program/start_path.ld.
//
//   start_probe time STARTS -- PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...
//     Starts each program STARTS times, one start of each in turn and the order rotating by one
//     at every turn, standard output on /dev/null. Prints one line per program: "ns" and the
//     wall time of each start, spawn to reaped, in nanoseconds. The launcher is this small
//     program, so a start pays for no large parent.
//   start_probe counts PROGRAM [ARGS...]
//     Three traced runs of the program; prints "peak_kib=N anonymous_kib=N faults=N major=N
//     syscalls=N instructions=N". peak_kib is VmHWM of the program's own image, read while it is
//     stopped at its exit, anonymous_kib its RssAnon then (the part that no page cache holds);
//     the faults are those from the end of exec to that stop; the system calls are
//     counted at their entry; the instructions are user-mode instructions, single-stepped (a
//     repeated string instruction counts once).
//   start_probe peak PROGRAM [ARGS...]
//     The first of those runs only: "peak_kib=N anonymous_kib=N faults=N major=N".
//   start_probe trace FIRST END PROGRAM [ARGS...]
//     Single-steps one run and prints "x ADDRESS" for each instruction address the first time it
//     runs, and "r ADDRESS" for every read of the pages from FIRST to END (hexadecimal): those
//     pages are kept inaccessible, and each fault is recorded, the page opened for the one
//     instruction and closed again. System calls run with the pages open (the kernel may read
//     them); an argument of a system call that points into them counts as a read (a path the
//     kernel reads, say). The run is real: this processor, its own choice of library routines.
//
// Exits 1 with a line on standard error when the program cannot be started, ends other than by
// exiting with 0, or fails under the trace; 77 when the system does not let it be traced.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {

constexpr std::uint64_t k_page = 4096;
// The status when the system refuses to trace (order.py skips its check then).
constexpr int k_untraceable = 77;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "start_probe: %s\n", why.c_str());
  std::exit(1);
}

struct Command {
  std::vector<std::string> words;
  std::vector<char*> argv() {
    std::vector<char*> out;
    for (std::string& w : words) out.push_back(w.data());
    out.push_back(nullptr);
    return out;
  }
};

void expect_success(int status, const Command& c) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(c.words[0] + " did not exit with 0 (wait status " + std::to_string(status) + ")");
}

// ---- time ---------------------------------------------------------------------------------

std::int64_t timed_start(Command& c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = c.argv();
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    fail("cannot start " + c.words[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  expect_success(status, c);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
}

int time_starts(int starts, std::vector<Command>& commands) {
  const std::size_t n = commands.size();
  std::vector<std::vector<std::int64_t>> times(n);
  for (int i = 0; i < starts; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t p = (static_cast<std::size_t>(i) + k) % n;
      times[p].push_back(timed_start(commands[p]));
    }
  for (const auto& t : times) {
    std::printf("ns");
    for (std::int64_t v : t) std::printf(" %lld", static_cast<long long>(v));
    std::printf("\n");
  }
  return 0;
}

// ---- traced runs ---------------------------------------------------------------------------

// Starts the program stopped at its first instruction (after exec), standard output on
// /dev/null, with exit stops.
pid_t start_traced(Command& c) {
  std::vector<char*> argv = c.argv();
  pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
      std::fprintf(stderr, "start_probe: this system does not let the process be traced\n");
      std::exit(k_untraceable);
    }
    fail("cannot start " + c.words[0] + " traced");
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD));
  return pid;
}

struct Faults {
  std::uint64_t minor = 0;
  std::uint64_t major = 0;
};

Faults read_faults(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // Fields after the command's closing parenthesis: 3 state ... 10 minflt, 12 majflt.
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) fail("cannot read the process's faults");
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 10) fail("cannot read the process's faults");
  return {std::stoull(fields[7]), std::stoull(fields[9])};
}

// A "Name:  N kB" line of /proc/PID/status.
std::uint64_t read_status_kib(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1));
  fail("cannot read " + name);
}

bool is_exit_stop(int status) {
  return WIFSTOPPED(status) && status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
}

// Lets the stopped process go on with `request` (PTRACE_CONT, PTRACE_SYSCALL, PTRACE_SINGLESTEP)
// and waits for its next stop; a signal stop other than the trap is passed on to it.
int resume(pid_t pid, int request, int signal = 0) {
  ptrace(static_cast<__ptrace_request>(request), pid, nullptr,
         reinterpret_cast<void*>(static_cast<long>(signal)));
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct Counts {
  std::uint64_t peak_kib = 0;
  std::uint64_t anonymous_kib = 0;
  Faults faults;
  std::uint64_t syscalls = 0;
  std::uint64_t instructions = 0;
};

// Runs the traced process to its end with `request`, calling `at_stop(status)` for each stop
// before the exit stop; returns the final wait status.
template <class AtStop>
int run_to_end(pid_t pid, int request, Counts& counts, AtStop at_stop) {
  Faults at_exec = read_faults(pid);
  int signal = 0;
  for (;;) {
    int status = resume(pid, request, signal);
    signal = 0;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
    if (is_exit_stop(status)) {
      Faults at_exit = read_faults(pid);
      counts.faults = {at_exit.minor - at_exec.minor, at_exit.major - at_exec.major};
      counts.peak_kib = read_status_kib(pid, "VmHWM");
      counts.anonymous_kib = read_status_kib(pid, "RssAnon");
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      waitpid(pid, &status, 0);
      return status;
    }
    const int stop = WSTOPSIG(status);
    if (stop == SIGTRAP || stop == (SIGTRAP | 0x80))
      at_stop(stop);
    else
      signal = stop;
  }
}

Counts peak_run(Command& c) {
  Counts counts;
  pid_t pid = start_traced(c);
  expect_success(run_to_end(pid, PTRACE_CONT, counts, [](int) {}), c);
  return counts;
}

int print_peak(Command& c) {
  const Counts counts = peak_run(c);
  std::printf("peak_kib=%llu anonymous_kib=%llu faults=%llu major=%llu\n",
              static_cast<unsigned long long>(counts.peak_kib),
              static_cast<unsigned long long>(counts.anonymous_kib),
              static_cast<unsigned long long>(counts.faults.minor),
              static_cast<unsigned long long>(counts.faults.major));
  return 0;
}

int count_run(Command& c) {
  const Counts counts = peak_run(c);
  Counts syscalls;
  {
    pid_t pid = start_traced(c);
    bool entering = true;
    expect_success(run_to_end(pid, PTRACE_SYSCALL, syscalls,
                              [&](int stop) {
                                if (stop != (SIGTRAP | 0x80)) return;
                                if (entering) ++syscalls.syscalls;
                                entering = !entering;
                              }),
                   c);
  }
  Counts steps;
  {
    pid_t pid = start_traced(c);
    std::uint64_t last = 0;
    expect_success(run_to_end(pid, PTRACE_SINGLESTEP, steps,
                              [&](int) {
                                user_regs_struct regs{};
                                ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                                if (regs.rip != last) ++steps.instructions;
                                last = regs.rip;
                              }),
                   c);
    ++steps.instructions;  // the last one, whose step ends in the exit stop
  }
  std::printf(
      "peak_kib=%llu anonymous_kib=%llu faults=%llu major=%llu syscalls=%llu instructions=%llu\n",
      static_cast<unsigned long long>(counts.peak_kib),
      static_cast<unsigned long long>(counts.anonymous_kib),
      static_cast<unsigned long long>(counts.faults.minor),
      static_cast<unsigned long long>(counts.faults.major),
      static_cast<unsigned long long>(syscalls.syscalls),
      static_cast<unsigned long long>(steps.instructions));
  return 0;
}

// ---- trace ---------------------------------------------------------------------------------

struct Tracee {
  pid_t pid;
  user_regs_struct regs() const {
    user_regs_struct r{};
    ptrace(PTRACE_GETREGS, pid, nullptr, &r);
    return r;
  }
  // One system call made by the stopped process, at its current instruction (whose bytes are
  // replaced by a syscall instruction for the step and restored); its registers are restored.
  long inject(long number, std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
    const user_regs_struct saved = regs();
    errno = 0;
    const long code = ptrace(PTRACE_PEEKTEXT, pid, reinterpret_cast<void*>(saved.rip), nullptr);
    if (errno != 0) fail("cannot read the traced process's code");
    const long with_syscall = (code & ~0xFFFFL) | 0x050F;
    ptrace(PTRACE_POKETEXT, pid, reinterpret_cast<void*>(saved.rip),
           reinterpret_cast<void*>(with_syscall));
    user_regs_struct call = saved;
    call.rax = static_cast<std::uint64_t>(number);
    call.rdi = a;
    call.rsi = b;
    call.rdx = c;
    ptrace(PTRACE_SETREGS, pid, nullptr, &call);
    int status = resume(pid, PTRACE_SINGLESTEP);
    if (!WIFSTOPPED(status)) fail("the traced process ended inside an injected call");
    const long result = static_cast<long>(regs().rax);
    ptrace(PTRACE_POKETEXT, pid, reinterpret_cast<void*>(saved.rip), reinterpret_cast<void*>(code));
    ptrace(PTRACE_SETREGS, pid, nullptr, &saved);
    return result;
  }
  void protect(std::uint64_t first, std::uint64_t end, int protection) const {
    if (inject(SYS_mprotect, first, end - first, static_cast<std::uint64_t>(protection)) != 0)
      fail("mprotect in the traced process failed");
  }
  bool at_syscall(std::uint64_t rip) const {
    errno = 0;
    const long code = ptrace(PTRACE_PEEKTEXT, pid, reinterpret_cast<void*>(rip), nullptr);
    return errno == 0 && (code & 0xFFFF) == 0x050F;
  }
};

int trace_run(std::uint64_t first, std::uint64_t end, Command& c) {
  first &= ~(k_page - 1);
  end = (end + k_page - 1) & ~(k_page - 1);
  Tracee t{start_traced(c)};
  if (end > first) t.protect(first, end, PROT_NONE);
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t steps = 0;
  std::set<std::uint64_t> opened;  // pages opened for the current instruction
  for (;;) {
    const user_regs_struct r = t.regs();
    if (seen.insert(r.rip).second) std::printf("x %llx\n", static_cast<unsigned long long>(r.rip));
    const bool syscall = end > first && opened.empty() && t.at_syscall(r.rip);
    if (syscall) {
      // The kernel reads what a system call's arguments point to (a path, a structure): an
      // argument inside the pages counts as a read there.
      for (const std::uint64_t argument : {r.rdi, r.rsi, r.rdx, r.r10, r.r8, r.r9})
        if (argument >= first && argument < end)
          std::printf("r %llx\n", static_cast<unsigned long long>(argument));
      t.protect(first, end, PROT_READ);
    }
    int status = resume(t.pid, PTRACE_SINGLESTEP);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      expect_success(status, c);
      break;
    }
    if (is_exit_stop(status)) {
      ptrace(PTRACE_CONT, t.pid, nullptr, nullptr);
      waitpid(t.pid, &status, 0);
      expect_success(status, c);
      break;
    }
    const int stop = WSTOPSIG(status);
    if (stop == SIGSEGV) {
      siginfo_t info{};
      ptrace(PTRACE_GETSIGINFO, t.pid, nullptr, &info);
      const auto address = reinterpret_cast<std::uint64_t>(info.si_addr);
      if (address < first || address >= end) fail("the traced process faulted");
      std::printf("r %llx\n", static_cast<unsigned long long>(address));
      const std::uint64_t page = address & ~(k_page - 1);
      t.protect(page, page + k_page, PROT_READ);
      opened.insert(page);
      continue;  // the same instruction again, its page open
    }
    if (stop != SIGTRAP) fail("the traced process stopped with signal " + std::to_string(stop));
    ++steps;
    if (syscall) t.protect(first, end, PROT_NONE);
    for (std::uint64_t page : opened) t.protect(page, page + k_page, PROT_NONE);
    opened.clear();
  }
  std::printf("steps %llu\n", static_cast<unsigned long long>(steps));
  return 0;
}

Command command_from(int argc, char** argv, int from) {
  Command c;
  for (int i = from; i < argc; ++i) c.words.emplace_back(argv[i]);
  if (c.words.empty()) fail("no program given");
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "time" && argc > 4 && std::strcmp(argv[3], "--") == 0) {
    std::vector<Command> commands;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--") == 0)
        commands.emplace_back();
      else
        commands.back().words.emplace_back(argv[i]);
    }
    for (const Command& c : commands)
      if (c.words.empty()) fail("an empty program after --");
    return time_starts(std::atoi(argv[2]), commands);
  }
  if (mode == "peak" && argc > 2) {
    Command c = command_from(argc, argv, 2);
    return print_peak(c);
  }
  if (mode == "counts" && argc > 2) {
    Command c = command_from(argc, argv, 2);
    return count_run(c);
  }
  if (mode == "trace" && argc > 4) {
    Command c = command_from(argc, argv, 4);
    return trace_run(std::stoull(argv[2], nullptr, 16), std::stoull(argv[3], nullptr, 16), c);
  }
  std::fprintf(stderr,
               "usage: start_probe time STARTS -- PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...\n"
               "       start_probe peak PROGRAM [ARGS...]\n"
               "       start_probe counts PROGRAM [ARGS...]\n"
               "       start_probe trace FIRST END PROGRAM [ARGS...]\n");
  return 2;
}
