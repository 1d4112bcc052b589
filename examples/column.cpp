// column: a column of numbers as an aligned table with the running sum, on the varno runtime.
// examples/column_fmt.cpp is the same program on {fmt} and fast_float; a test holds the two to
// the same output.
//
//   $ column prices.txt
//     row           value             sum
//       1          4.7000          4.7000
//       2        -12.2500         -7.5500
//
// Each line must be a number and nothing else ("4.7k" is refused): the first line that is not
// ends the program with its line and the reason on standard error, status 1, and the table so
// far. The file closes however the program ends.
#include <varno/runtime/forms/formatting.h>
#include <varno/runtime/numbers/readings.h>
#include <varno/runtime/process/process.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  varno::start_runtime();  // the forms read the character tables it fills
  if (argc != 2) {
    std::fputs("usage: column FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "column: cannot open %s\n", argv[1]);
    return 1;
  }
  std::printf("%5s  %14s  %14s\n", "row", "value", "sum");
  std::string line;
  double sum = 0.0;
  for (std::int64_t row = 1; std::getline(in, line); ++row) {
    const varno::RealReading number = varno::read_real(line);
    if (number.status != varno::ReadStatus::ok) {
      std::fprintf(stderr, "column: line %lld is not a number: \"%s\"\n",
                   static_cast<long long>(row), line.c_str());
      return 1;
    }
    sum += number.value;
    std::printf("%s  %s  %s\n", varno::form_integer_text(row, "4D").c_str(),
                varno::form_real_text(number.value, "M8D.Z4").c_str(),
                varno::form_real_text(sum, "M8D.Z4").c_str());
  }
}
