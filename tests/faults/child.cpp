/*
 * Forks and execs a program with standard output on a pipe, and matches text against patterns with
 * hexadecimal placeholders. The parent drains the pipe before it reaps the child, since a child
 * blocked on a full pipe would never exit.
 */
#include "tests/faults/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

ChildRun run_child(const std::string& program, const std::vector<std::string>& arguments) {
  ChildRun run;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  // While the parent held this write end, read would never report end of file.
  close(pipe_ends[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
    run.out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  }
  return run;
}

bool matches(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0;
  while (p < pattern.size()) {
    if (pattern.compare(p, 3, "{x}") == 0) {
      for (int i = 0; i < 8; ++i, ++t) {
        if (t >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[t])) ||
            std::isupper(static_cast<unsigned char>(text[t])))
          return false;
      }
      p += 3;
    } else if (pattern.compare(p, 3, "{X}") == 0) {
      // Takes digits greedily, at most eight: "{X})" on "1F)" consumes two and leaves the
      // parenthesis.
      int digits = 0;
      while (t < text.size() && digits < 8 &&
             (std::isdigit(static_cast<unsigned char>(text[t])) ||
              (text[t] >= 'A' && text[t] <= 'F'))) {
        ++t;
        ++digits;
      }
      if (digits == 0) return false;
      p += 3;
    } else {
      if (t >= text.size() || text[t] != pattern[p]) return false;
      ++p;
      ++t;
    }
  }
  // Text left over after the pattern is a mismatch.
  return t == text.size();
}
