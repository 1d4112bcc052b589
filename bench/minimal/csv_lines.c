/* The reference of the zeltra-design CSV row of `make bench-report`: a plain C program that prints
   the response table of `zeltra-design -R 1k -C 1u --csv --sweep 1..100k:100000` with printf, the
   same 100,000 lines after the same header: the low-pass response of R = 1 kOhm, C = 1 uF (gain
   in dB and as a ratio, phase, group delay) at 100,000 frequencies from 1 Hz to 100 kHz, evenly
   spaced on a log scale and kept to 12 significant digits, through the same formulas. Each number
   prints as zeltra-design prints it (shortest, below). The lines have the same numbers but for
   their last bit: zeltra-design computes with its own exp, log1p and atan (designer/core/math.h),
   the C library's differ from those in a last bit now and then, and about two lines in five
   differ in a last digit. Built statically, as the programs are. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* x as zeltra-design prints a number: the shortest correctly rounded "%.*e" that reads back
   (15 digits when that does, which a double whose shortest text has 15 digits or fewer does, then
   16, then 17), its trailing zeros dropped, laid out as in JSON: plain decimals from 1e-6 to
   1e21, "1.5e-9" beyond. */
/* out has room for 32 characters: the longest text, "-0.00000" and 17 digits, takes 25. */
static void shortest(double x, char* out) {
  char sci[40];
  for (int digits = 15; digits <= 17; ++digits) {
    snprintf(sci, sizeof sci, "%.*e", digits - 1, x);
    if (digits == 17 || strtod(sci, NULL) == x) break;
  }
  const char* p = sci;
  const char* sign = "";
  if (*p == '-') {
    sign = "-";
    ++p;
  }
  char d[20];
  int k = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') d[k++] = *p;
  while (k > 1 && d[k - 1] == '0') --k;
  d[k] = '\0';
  const int n = atoi(p + 1) + 1; /* x = 0.d x 10^n */
  char* o = out;
  o += sprintf(o, "%s", d[0] == '0' ? "" : sign);
  if (d[0] == '0') {
    *o++ = '0';
  } else if (0 < n && n <= 21) {
    for (int i = 0; i < (k > n ? k : n); ++i) {
      if (i == n) *o++ = '.';
      *o++ = i < k ? d[i] : '0';
    }
  } else if (-6 < n && n <= 0) {
    o += sprintf(o, "0.");
    for (int i = 0; i < -n; ++i) *o++ = '0';
    o += sprintf(o, "%s", d);
  } else {
    *o++ = d[0];
    if (k > 1) o += sprintf(o, ".%s", d + 1);
    o += sprintf(o, "e%s%d", n - 1 >= 0 ? "+" : "", n - 1);
  }
  *o = '\0';
}

int main(void) {
  const double pi = 3.14159265358979323846;
  const double fc = 1.0 / (2.0 * pi * 1000.0 * 1e-6);
  const int points = 100000;
  const double from = 1.0, to = 100000.0;
  const double log_from = log(from);
  const double step = (log(to) - log_from) / (points - 1);
  char digits[32], db_text[32], ratio_text[32], phase_text[32], delay_text[32];
  printf("f_Hz,gain_dB,gain_ratio,phase_deg,group_delay_s\n");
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
    const double delay = 1.0 / (2.0 * pi * fc * (1.0 + x * x));
    shortest(db, db_text);
    shortest(ratio, ratio_text);
    shortest(phase, phase_text);
    shortest(delay, delay_text);
    if (printf("%.12g,%s,%s,%s,%s\n", f, db_text, ratio_text, phase_text, delay_text) < 0)
      return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
