// Matching program output whose register values vary from run to run.
#pragma once

#include <string>

// True when `text` matches `pattern` exactly, where each "{x}" in the pattern stands for eight
// lower-case hexadecimal digits and each "{X}" for one to eight upper-case ones; every other
// character must be equal.
bool matches(const std::string& pattern, const std::string& text);
