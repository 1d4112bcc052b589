/* The start-up baseline: a plain C program that writes zeltra's example line as zeltra writes it
   to the console, one byte with each write. Built twice, statically and dynamically linked. */
#include <unistd.h>

int main(void) {
  static const char line[] = "R = 1000.0     C = 1.0     F = 159.15494\r\n";
  for (unsigned i = 0; i < sizeof line - 1; ++i)
    if (write(1, line + i, 1) != 1) return 1;
  return 0;
}
