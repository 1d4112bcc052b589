/* Starts two programs in turn, ROUNDS times each, the order alternating, standard output on
   /dev/null, and prints one line per start: the round, which program (0 or 1), the wall time in
   nanoseconds (fork to wait), the page faults and the peak resident set in KiB of the finished
   child (wait4). bench/startup_pair.py runs it, pinned, and sums the lines up.
   Usage: start_pair ROUNDS PROGRAM0 PROGRAM1 [ARGUMENTS...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: start_pair ROUNDS PROGRAM0 PROGRAM1 [ARGUMENTS...]\n");
    return 2;
  }
  const long rounds = strtol(argv[1], NULL, 10);
  char* const programs[2] = {argv[2], argv[3]};
  for (long round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (int)((round + turn) % 2);
      /* The program's own argument vector: its path, then the arguments. */
      argv[3] = programs[which];
      const long long started = now_ns();
      const pid_t pid = fork();
      if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0) _exit(126);
        execv(argv[3], argv + 3);
        _exit(127);
      }
      int status = 0;
      struct rusage usage;
      if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        perror("start_pair");
        return 1;
      }
      const long long wall = now_ns() - started;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "start_pair: %s ended with status %d\n", argv[3], status);
        return 1;
      }
      printf("%ld %d %lld %ld %ld\n", round, which, wall, usage.ru_minflt + usage.ru_majflt,
             usage.ru_maxrss);
    }
  }
  return 0;
}
