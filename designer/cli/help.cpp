/*
 * Holds the command line's fixed help and version texts, and decides from three locale settings
 * whether a design is printed in UTF-8 or in ASCII. The functions share no state and may be called
 * in any order. root prints either text in place of a design; for a design it passes the
 * environment's values to the locale test, unless ASCII was asked for, and hands the answer to the
 * renderers. That test picks the one setting that counts and leaves the reading of its character
 * set to a local helper.
 */
#include <string>

#include "designer/cli/front_ends.h"

namespace design_cli {
namespace {

// Whether a locale's name names UTF-8: "UTF-8" or "utf8" after its '.', in any case.
bool names_utf8(std::string_view name) {
  // A locale name has the form language_COUNTRY.charset@modifier, so the character set starts
  // after the first dot: in "en_US.utf8" the dot is at 5 and the set is read from 6 on.
  const std::size_t dot = name.find('.');
  // Without a dot no character set is named, so "C", "POSIX" and "en_US" count as not UTF-8, and
  // the text falls back to ASCII.
  if (dot == std::string_view::npos) return false;
  // The set is gathered in one normal form, lower case without hyphens, so that a single
  // comparison covers the spellings: "UTF-8", "utf-8" and "UTF8" each become "utf8".
  std::string set;
  // A name that ends in its dot is fine: substr accepts a start equal to the length and gives an
  // empty view, so the loop does nothing and the answer is false.
  for (char c : name.substr(dot + 1)) {
    // The modifier is no part of the set: "de_DE.UTF-8@euro" must yield "utf8", not "utf8@euro",
    // which would fail the comparison.
    if (c == '@') break;
    if (c == '-') continue;
    // The case is folded by hand for A to Z alone, since tolower depends on the C library's
    // current locale and is undefined for negative char values, which bytes above 127 can be.
    set += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The whole set must match, not a prefix: "ISO-8859-1" becomes "iso88591" and "UTF-16" becomes
  // "utf16", and both give false.
  return set == "utf8";
}

}  // namespace

// The view points into a string literal, which lives as long as the program, so a caller may keep
// it without a copy and has nothing to free.
std::string_view help_text() {
  // In a raw string each line break and blank is output as it stands, and a backslash is no
  // escape. The text therefore starts right after the opening parenthesis, to avoid an empty first
  // line, and its closing delimiter stands on its own line so that the output ends in a line feed.
  // A closing parenthesis directly followed by a double quote would end the literal early.
  // Defaults and limits are typed here by hand, so a change to one in the code that applies it has
  // to be repeated here.
  return R"(Usage: zeltra-design [OPTION]...
Design a first-order RC filter: solve fc = 1/(2 pi R C) and tau = R C from any two
of R, C, fc and tau, choose standard parts, and show the response and a Bode plot.

Values (give two; -F or --tau alone asks for the best standard pairs):
  -R, --resistance=VALUE    R; a bare number is in ohms
  -C, --capacitance=VALUE   C; a bare number is in microfarads, as in zeltra
  -F, --frequency=VALUE     fc, the -3 dB frequency; a bare number is in hertz
      --tau=VALUE           the time constant R C; a bare number is in seconds

Standard parts (IEC 60063):
      --series=SERIES       the series of a computed R or C, and of the pairs' resistors
                            (the pairs' default E24; none for a computed part): E6, E12,
                            E24, E48, E96 or E192
      --cap-series=SERIES   the series of a computed C, and of the pairs' capacitors
                            (default E6)
      --pairs=N             how many pairs to list (default 5, at most 100)
      --r-range=LOW..HIGH   the pairs' resistors (default 100..1M)
      --c-range=LOW..HIGH   the pairs' capacitors (default 100p..10u)
      --tolerance=R%[,C%]   the fc range that parts of these tolerances allow

Response:
      --at=F[,F...]         gain (dB, ratio), phase and group delay at these F
      --sweep=FROM..TO[:POINTS]
                            the response at POINTS frequencies (default 50, at most
                            100000), evenly spaced on a log scale
      --low-pass            R in series, C to ground (the default)
      --high-pass           C in series, R to ground
      --plot=FILE.svg       write a Bode plot: magnitude and phase over three decades
                            each side of fc, with the standard parts' curve
      --plot=-              draw the magnitude on the terminal (72 columns)

Circuit (the exact response of the filter as built into it):
      --source=OHMS         the source's resistance, in series before the filter
      --load=OHMS[,FARADS]  the load: a resistance, and a capacitance across it
      --stages=N            N identical sections (1 to 8), buffered; with -F, each
                            section's fc for that fc of the chain
      --ladder=N            N identical sections, unbuffered (the ladder's exact response)
      --band=LOW..HIGH      a band-pass: a high-pass at LOW then a low-pass at HIGH, each
                            from -R or -C (or the best pair); with --stages or --ladder
      --vin=V               the input's amplitude: the output's at each frequency
      --schematic=FILE.svg  draw the circuit: the source, each section's R and C, the
                            buffers, the load, ground, in and out, with their values
      --netlist=FILE.cir    write the circuit as a SPICE netlist that ngspice runs as it
                            is: an AC sweep, and with the time domain a transient

Time domain (a step at t = 0; the high-pass's output decays):
      --step                the 10-90 % rise, the times to 50, 63.2, 90, 99 and 99.9 %
      --threshold=LEVEL     the time to reach LEVEL: a percentage of the step (70%), or a
                            voltage (2.5V) with --supply
      --supply=V            where the step ends, in volts
      --v0=V                where the step starts (default 0 V), with --supply
      --delay=TIME          the time to reach --threshold: gives tau, and with -R or -C
                            the other part
      --settle=BAND         the time to settle within BAND of the end (0.1%)
      --time-sweep=FROM..TO[:POINTS]
                            v(t) at POINTS times (default 50), evenly spaced; FROM may be 0
                            --step with --csv writes v(t) over 0 to 7 tau; with --plot the
                            SVG gets a third panel, the step response

Design from requirements (the fc that meets them, the parts, and the worst case):
      --attenuation=LOSS@F  at least LOSS down at F (40dB@10k)
      --passband=LOSS@F     at most LOSS down at F (-1dB@1k)
      --ripple=V            at most V peak to peak of the PWM's ripple (10mV)
      --pwm=F,V,DUTY        the PWM through the low-pass (20k,5V,50%); with R and C, its
                            exact steady ripple
                            fc is the attenuation's (or ripple's) edge, else the passband's,
                            unless -F, --tau, --delay or R and C give it; --tolerance sets
                            the worst case checked

The part choice:
      --round=nearest|up|down
                            a computed part and the pairs: the nearest fc, or fc at least
                            (up) or at most (down) the target's
      --pick=N              build the design (response, step, plot, JSON) of pair line N
      --impedance=LOW..HIGH the R the pairs prefer: each line shows its pair with R there
                            (pairs that differ by a decade shift of R against C are one line)

Yield (with --tolerance):
      --monte-carlo=N[,SEED]
                            draw the parts N times within their tolerances (uniform;
                            SEED default 1, the same draws on every machine): fc's 0.1 %,
                            50 % and 99.9 % points, and the share that meets requirements
      --normal              draw from a normal distribution, the tolerance at 3 sigma

Output:
      --json                one JSON object, every value in SI base units
      --csv                 the response table of --at and --sweep as CSV (or v(t));
                            alone, the plot's points
      --digits=N            significant digits of the text (1 to 17, default 4)
      --ascii               ASCII only (ohm, u, tau), whatever the locale
  -h, --help                this help
      --version             the version

VALUE is a number with an optional SI prefix (p n u m k M G T; u or µ for micro) and unit
(ohm or Ω, F, Hz, s), or a letter code of IEC 60062 (4k7 = 4.7k, R47 = 0.47 ohm,
4n7 = 4.7 nF, 1M5): 4.7k 4k7 470R 4.7kohm 100n 100nF 0.1u 2p2 1.5kHz 50Hz 1ms 1e3 1_000;
for C also 100f (femtofarads) and 100NF, 4.7UF, 22PF. A bare C in microfarads below 1 pF or
above 1 F is taken with a note on standard error.
Long options may be abbreviated (--tol); "--" ends the options; an option that the design
does not use (--pairs without the pair search) is accepted and left unused. The text is UTF-8
when LC_ALL, LC_CTYPE or LANG (the first that is set) names UTF-8, else ASCII.

Examples:
  zeltra-design -R 4k7 -C 100n                 fc, tau and omega of 4.7 kohm and 100 nF
  zeltra-design -F 1k -C 10n --series E24      the E24 resistors nearest to R
  zeltra-design -F 50                          the best E24 x E6 pairs for 50 Hz
  zeltra-design -R 10k -C 1n --at 1k,100k      gain and phase at two frequencies
  zeltra-design -R 1k -C 1u --csv --sweep 1..100k:200 > response.csv
  zeltra-design -R 1k -C 1u --plot bode.svg    a Bode plot
  zeltra-design -R 10k -C 10n --load 10k --source 1k --at 1k
                                               the filter between a source and a load
  zeltra-design -R 1k -C 1u --ladder 2         two unbuffered sections
  zeltra-design -R 1k -C 1u --step --netlist rc.cir && ngspice -b rc.cir
                                               the design in a simulator
  zeltra-design -R 10k --ripple 10mV --pwm 20k,5V,50% --series E12
                                               the C that smooths a PWM to 10 mV
  zeltra-design --threshold 70% --delay 12.04ms -C 1u
                                               the R that reaches 70 % in 12.04 ms

Exit status: 0 done, 1 a file or the output could not be written, 2 a wrong command line.
The manual page zeltra-design(1) has the full reference.
)";
}

std::string version_text() {
#ifdef DESIGNER_VERSION
  // The macro must expand to a quoted string, because the version is joined to its neighbours by
  // the concatenation of adjacent literals: defined as "1.2", quotes included, it gives
  // "zeltra-design 1.2" and a line feed. A bare 1.2 would not compile.
  return "zeltra-design " DESIGNER_VERSION "\n";
#else
  // A build that does not define the macro still compiles and still answers with one line.
  return "zeltra-design (no version)\n";
#endif
}

// The values come in as arguments, so the answer depends on nothing else; each may be null, as
// getenv returns for a variable that is not set.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  // The order of the list is the precedence, and the first value that counts settles the answer
  // even when it is no: with LC_ALL "C" and LANG "en_US.UTF-8" the result is false, and LANG is
  // not looked at. An empty LC_ALL is passed over instead. The null test has to come before the
  // first character is read.
  for (const char* value : {lc_all, lc_ctype, lang})
    if (value != nullptr && *value != '\0') return names_utf8(value);
  // With none of the three set there is no sign that the terminal takes UTF-8, so ASCII is chosen.
  return false;
}

}  // namespace design_cli
