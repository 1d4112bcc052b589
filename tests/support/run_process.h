// Runs a real binary in a child process for end-to-end tests: its whole standard output as bytes
// and its exit status.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  std::string out;  // everything the child wrote to standard output
  std::string err;  // everything it wrote to standard error
  int status = -1;  // exit status (0-255), or 128 + signal number when a signal ended it
};

struct RunOptions {
  // Standard output goes to this file instead of being captured (e.g. "/dev/full").
  std::string stdout_path;
  // Standard output is a pipe that nobody reads (its reading end is closed): every write fails.
  bool broken_pipe = false;
  // Standard input: the child reads this text (empty: /dev/null).
  std::string input;
};

// Runs `program` (a path) with `args` (not including argv[0], which is the program's base name).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {});

// The path of a program built into the build's bin folder (the shipped programs).
std::string bin_path(const std::string& name);
// The path of a test-only program (built beside the tests, never installed).
std::string test_program_path(const std::string& name);
