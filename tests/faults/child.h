// Runs a program in a child process and collects its standard output and exit status.
#pragma once

#include <string>
#include <vector>

struct ChildRun {
  std::string out;  // every byte the child wrote to standard output
  int status = -1;  // exit status (0..255), or -1 when the child did not exit normally
  int signal = 0;   // the signal that ended the child, if any
};

ChildRun run_child(const std::string& program, const std::vector<std::string>& arguments);

// True when `text` matches `pattern` exactly, where each "{x}" in the pattern stands for eight
// lower-case hexadecimal digits and each "{X}" for one to eight upper-case ones; every other
// character must be equal.
bool matches(const std::string& pattern, const std::string& text);
