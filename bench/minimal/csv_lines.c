/* The reference of the zeltra-design CSV row of `make bench-report`: a plain C program that prints
   the response table of `zeltra-design -R 1k -C 1u --csv --sweep 1..100k:100000` with printf, the
   same 100,000 lines after the same header: the low-pass response of R = 1 kOhm, C = 1 uF at
   100,000 frequencies from 1 Hz to 100 kHz, evenly spaced on a log scale and kept to 12
   significant digits, through the same formulas. Each number prints as zeltra-design prints it,
   the shortest text that reads back: "%.15g" when that reads back (a double whose shortest text
   has 15 digits or fewer), else "%.16g" when that does, else "%.17g". The lines have the same
   numbers but for their last bit: zeltra-design computes with its own exp, log1p and atan
   (designer/core/math.h), the C library's differ from those in a last bit now and then, and
   about two lines in five differ in a last digit. Built statically, as the programs are. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* x as the shortest of "%.15g", "%.16g" and "%.17g" that reads back, into text. */
static void shortest(double x, char* text, size_t size) {
  for (int digits = 15; digits < 17; ++digits) {
    snprintf(text, size, "%.*g", digits, x);
    if (strtod(text, NULL) == x) return;
  }
  snprintf(text, size, "%.17g", x);
}

int main(void) {
  const double pi = 3.14159265358979323846;
  const double fc = 1.0 / (2.0 * pi * 1000.0 * 1e-6);
  const int points = 100000;
  const double from = 1.0, to = 100000.0;
  const double log_from = log(from);
  const double step = (log(to) - log_from) / (points - 1);
  char digits[32], db_text[32], ratio_text[32], phase_text[32];
  printf("f_Hz,gain_dB,gain_ratio,phase_deg\n");
  for (int i = 0; i < points; ++i) {
    double f = i == 0 ? from : i == points - 1 ? to : exp(log_from + step * i);
    snprintf(digits, sizeof digits, "%.12g", f);
    f = strtod(digits, NULL);
    /* Low-pass: |H| and its decibels from the smaller of f/fc and fc/f. */
    const double x = f / fc;
    const int passband = x <= 1.0;
    const double u = passband ? x : 1.0 / x;
    const double root = sqrt(1.0 + u * u);
    const double tail = -10.0 * (log1p(u * u) / log(10.0));
    const double ratio = passband ? 1.0 / root : u / root;
    const double db = passband ? tail : 20.0 * log10(u) + tail;
    const double phase = -atan(x) * (180.0 / pi);
    shortest(db, db_text, sizeof db_text);
    shortest(ratio, ratio_text, sizeof ratio_text);
    shortest(phase, phase_text, sizeof phase_text);
    if (printf("%.12g,%s,%s,%s\n", f, db_text, ratio_text, phase_text) < 0) return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
