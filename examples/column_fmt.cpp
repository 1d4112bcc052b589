// column: a column of numbers as an aligned table with the running sum, on {fmt} and
// fast_float: the twin of examples/column.cpp (see there), with the same output.
#include <fast_float/fast_float.h>
#include <fmt/core.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: column FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fmt::print(stderr, "column: cannot open {}\n", argv[1]);
    return 1;
  }
  fmt::print("{:>5}  {:>14}  {:>14}\n", "row", "value", "sum");
  std::string line;
  double sum = 0.0;
  for (long long row = 1; std::getline(in, line); ++row) {
    double value = 0.0;
    const char* end = line.data() + line.size();
    const auto [stop, error] = fast_float::from_chars(line.data(), end, value);
    if (error != std::errc() || stop != end) {
      fmt::print(stderr, "column: line {} is not a number: \"{}\"\n", row, line);
      return 1;
    }
    sum += value;
    fmt::print("{:>5}  {:>14.4f}  {:>14.4f}\n", row, value, sum);
  }
}
