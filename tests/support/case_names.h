// Names of parametrised cases. GoogleTest takes only letters, digits and underscores in a name, and
// ctest registers every case by its name, so a name must say which case it is and stay the same
// from build to build (never the bytes of the parameter).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varno_test {

// The case's index in its table, then a text that tells it apart (typically its form) with every
// character besides letters and digits spelled out, cut to 40 characters: case 3 with the form
// "d#.d5" is "3_dHashDotd5", the empty form is "Empty".
std::string case_name(std::size_t index, std::string_view text);

}  // namespace varno_test
