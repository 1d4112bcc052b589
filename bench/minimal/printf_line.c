/* The smallest C program that prints zeltra's example line: the baseline for start-up. */
#include <stdio.h>

int main(void) {
  printf("R = %.1f     C = %.1f     F = %.5f\r\n", 1000.0, 1.0, 159.15494309189535);
  return 0;
}
