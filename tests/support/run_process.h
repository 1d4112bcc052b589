// Runs a real binary in a child process for end-to-end tests: its whole standard output as bytes
// and its exit status.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  std::string out;  // everything the child wrote to standard output
  std::string err;  // everything it wrote to standard error
  int status = -1;  // exit status (0-255), or 128 + signal number when a signal ended it
  // With RunOptions::count_writes: the size of each system write to standard output, in order.
  std::vector<std::size_t> writes;
};

struct RunOptions {
  // Standard output goes to this file instead of being captured (e.g. "/dev/full").
  std::string stdout_path;
  // Standard output is a pipe that nobody reads (its reading end is closed): every write fails.
  bool broken_pipe = false;
  // Standard input: the child reads this text (empty: /dev/null).
  std::string input;
  // The child starts with standard input or standard output closed.
  bool closed_stdin = false;
  bool closed_stdout = false;
  // The child's environment changed: "NAME=VALUE" sets NAME, "NAME" alone removes it (the
  // locale's variables for the programs whose output depends on them).
  std::vector<std::string> env;
  // A program of this machine (xmllint on a cross-built target's output): never under the
  // target's emulator.
  bool on_this_machine = false;
  // Standard output is a socket that keeps each write apart (a sequenced-packet socket pair):
  // ProcessResult::writes tells the size of every write, and out holds their bytes as ever.
  bool count_writes = false;
};

// Runs `program` (a path) with `args` (not including argv[0], which is the program's base name).
// When VARNO_TARGET_EMULATOR is set (blank-separated words, e.g. "qemu-aarch64"), the program runs
// under it: the emulator's words, then the program's path, then `args`; a start that the emulator
// itself failed (wine64 losing its server) is made again, up to twice. A Windows program under
// wine runs in the C.UTF-8 locale, in which wine hands it UTF-8 arguments as typed.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {});

// The path of a program of the build's bin folder (the shipped programs). When
// VARNO_TARGET_BIN_DIR is set, the program of that folder instead, with VARNO_TARGET_EXE_SUFFIX
// after its name (e.g. ".exe"): the end-to-end tests of this machine run against a cross-built
// target's programs (make test-arm64).
std::string bin_path(const std::string& name);
// The path of a test-only program (built beside the tests, in tests/programs/ of the build, never
// installed); with VARNO_TARGET_BIN_DIR, the target build's one, as for bin_path.
std::string test_program_path(const std::string& name);

// Whether the programs under test are Windows programs (VARNO_TARGET_EXE_SUFFIX is ".exe"): the
// fault probe's exception records are then the system's own.
bool target_is_windows();

// Whether RunOptions::count_writes can count the writes of the programs under test: a Windows
// program under wine and a WebAssembly one under node write through layers of their own, which
// may split or join what the program asked for.
bool target_writes_can_be_counted();
