/*
 * Runs a root procedure in a forked child, with its standard output coming back through a pipe and
 * its end through waitpid. A separate probe tries the heap lock from a second thread.
 */
#include "tests/reliability/reliability.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/locks.h"
#include "platform/thread_testing.h"
#include "runtime/process/process.h"
#include "tests/reliability/store_ledger.h"
// The readers and forms consult the class tables, filled before the first test.
#include "tests/support/class_tables.h"

using namespace varno;

extern char** environ;

namespace reliability {

ChildRun run_in_child(void (*setup)(), RootProcedure root, const std::vector<std::string>& args) {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  // Text still buffered here would be copied by fork and could then appear in the child's captured
  // output too.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    platform::set_exit_thread_hook(nullptr);
    store_ledger::start();
    if (setup != nullptr) setup();
    std::vector<std::string> texts = {"zeltra"};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    process_main(static_cast<int>(texts.size()), argv.data(), environ, root);
  }
  // read reports the end only once every write end is closed, so the parent drops its own;
  // draining before waitpid keeps a child with much output from blocking on a full pipe.
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    run.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

bool heap_lock_is_free() {
  bool free = false;
  // The lock is re-entrant: a try from the calling thread would succeed even while that thread
  // holds it.
  std::thread([&free] {
    free = platform::heap_lock().try_lock();
    if (free) platform::heap_lock().unlock();
  }).join();
  return free;
}

}  // namespace reliability
