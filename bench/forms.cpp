// Forms against printf, std::to_chars and {fmt}, on the same values: "d#.d5" (the program's form)
// against "%.5f", "MD#" against "%lld", the common real forms against std::to_chars with the same
// digits, and the integer forms (plain, signed, zero-filled) against {fmt}. Both sides pay for an
// owned result: ours makes and releases the result cell, the references make a std::string ({fmt}'s
// own, or the buffer that snprintf and to_chars wrote, copied into one) and destroy it. Each
// benchmark times both sides in the same iterations, alternating which runs first
// (bench/compare.h); "ratio" is ours / reference.
#include "runtime/forms/forms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/character_map.h"

#ifdef VARNO_BENCH_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

using namespace varno;

namespace {

// Values as the RC calculation prints them: resistances, capacitances, frequencies.
const std::vector<double> k_reals = {
    159.15494309189535, 1000.0,     1.0,        4.7, 0.1,    2200.0, 0.0033,
    72343.4219,         15000000.0, 12345.6789, 0.5, 47000.0};
// Values drawn across the whole range of doubles, not chosen: a decimal exponent uniform over
// -307..300 (the smallest normal doubles to 1e300), a mantissa uniform in [1, 10), either sign, and
// a few subnormals for the fixed forms (a scientific form refuses them), from a fixed seed.
std::vector<double> wide_reals(bool subnormals) {
  std::mt19937_64 random(34);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::vector<double> values;
  for (int i = 0; i < 48; ++i) {
    double x = mantissa(random) * std::pow(10.0, static_cast<int>(random() % 608) - 307);
    if (subnormals && i % 12 == 0) x = std::ldexp(mantissa(random), -1040 - static_cast<int>(i));
    values.push_back(random() % 2 == 0 ? -x : x);
  }
  return values;
}
const std::vector<double> k_wide_fixed = wide_reals(true);
const std::vector<double> k_wide_scientific = wide_reals(false);
const std::vector<std::int64_t> k_integers = {
    0, 42, -7, 255, -65535, 1234567, 4294967295, -123456789012, 1000000, INT64_MIN, INT64_MAX, 31};

Cell form_cell_of(const char* text) {
  varno_run::character_map(0);  // the module body that start-up runs
  return constant_cell(text);
}

// Each side formats the values this many times per timed batch.
constexpr int k_rounds = 16;

// Our side: the program's form on every value, making and releasing each result cell.
void form_doubles(Cell form, const std::vector<double>& values = k_reals) {
  for (int r = 0; r < k_rounds; ++r)
    for (double x : values) {
      Cell c = varno_run::form_double(x, form);
      benchmark::DoNotOptimize(c);
      release_cell(c);
    }
}

void form_cells(Cell form, const std::vector<std::int64_t>& values = k_integers) {
  for (int r = 0; r < k_rounds; ++r)
    for (std::int64_t v : values) {
      Cell c = varno_run::form_cell(v, form);
      benchmark::DoNotOptimize(c);
      release_cell(c);
    }
}

const int k_real_batch = static_cast<int>(k_reals.size()) * k_rounds;
const int k_integer_batch = static_cast<int>(k_integers.size()) * k_rounds;

// The reference side: `text` of every value, a std::string made and destroyed each time.
template <class Value, class Text>
auto each(const std::vector<Value>& values, Text text) {
  return [&values, text] {
    for (int r = 0; r < k_rounds; ++r)
      for (const Value& v : values) {
        std::string result = text(v);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
      }
  };
}

char g_buffer[400];

std::string buffer_text(const char* end) {
  return std::string(static_cast<const char*>(g_buffer), end);
}

void BM_FormDouble_vs_Snprintf(benchmark::State& state) {
  const Cell form = form_cell_of("d#.d5");
  compare(
      state, k_real_batch, [&] { form_doubles(form); }, each(k_reals, [](double x) {
        return buffer_text(g_buffer + std::snprintf(g_buffer, sizeof g_buffer, "%.5f", x));
      }));
}

void BM_FormCell_vs_Snprintf(benchmark::State& state) {
  const Cell form = form_cell_of("MD#");
  compare(
      state, k_integer_batch, [&] { form_cells(form); }, each(k_integers, [](std::int64_t v) {
        return buffer_text(
            g_buffer + std::snprintf(g_buffer, sizeof g_buffer, "%lld", static_cast<long long>(v)));
      }));
}

void BM_FormCell_vs_ToChars(benchmark::State& state) {
  const Cell form = form_cell_of("MD#");
  compare(
      state, k_integer_batch, [&] { form_cells(form); }, each(k_integers, [](std::int64_t v) {
        return buffer_text(std::to_chars(g_buffer, g_buffer + sizeof g_buffer, v).ptr);
      }));
}

BENCHMARK(BM_FormDouble_vs_Snprintf);
BENCHMARK(BM_FormCell_vs_Snprintf);
BENCHMARK(BM_FormCell_vs_ToChars);

#ifdef VARNO_BENCH_FMT
void BM_FormDouble_vs_Fmt(benchmark::State& state) {
  const Cell form = form_cell_of("d#.d5");
  compare(
      state, k_real_batch, [&] { form_doubles(form); },
      each(k_reals, [](double x) { return fmt::format(FMT_COMPILE("{:.5f}"), x); }));
}

BENCHMARK(BM_FormDouble_vs_Fmt);
#endif

// The common real forms against std::to_chars with the same digits, over values across the whole
// range of doubles (k_wide_fixed, k_wide_scientific): both make a result (ours a cell, to_chars a
// std::string), and before timing every value is checked to give the same significant digits on
// both sides. The forms show trailing fraction zeros of 'd' places as blanks,
// write the exponent as "e2" where to_chars writes "e+02", and give a value below 1 a mantissa
// below 1 (" 0.33000e-2"): to_chars is asked for as many significant digits as the form shows.
struct RealForm {
  const char* form;
  std::chars_format format;
};
constexpr RealForm k_real_forms[] = {
    {"d#.d5", std::chars_format::fixed},
    {"MD#.Z5", std::chars_format::fixed},
    {"MZ.Z5eMD#", std::chars_format::scientific},
};

// The significant digits of a text (of its mantissa, up to an 'e'); blanks after the point are
// zeros that a 'd' place did not show.
std::string significant_digits(const std::string& text) {
  std::string out;
  bool point = false;
  for (char c : text.substr(0, text.find_first_of("eE"))) {
    if (c == '.') point = true;
    if ((c >= '0' && c <= '9') || (point && c == ' ')) out += c == ' ' ? '0' : c;
  }
  out.erase(0, std::min(out.find_first_not_of('0'), out.size()));
  return out;
}

void real_form_vs_to_chars(benchmark::State& state, RealForm f) {
  const Cell form = form_cell_of(f.form);
  const std::vector<double>& values =
      f.format == std::chars_format::scientific ? k_wide_scientific : k_wide_fixed;
  std::vector<int> precision;
  for (double x : values) {
    OwnedCell ours = OwnedCell::adopt(varno_run::form_double(x, form));
    const std::string shown = significant_digits(cell_string(ours));
    const int p =
        f.format == std::chars_format::scientific ? static_cast<int>(shown.size()) - 1 : 5;
    const std::string theirs(
        g_buffer, std::to_chars(g_buffer, g_buffer + sizeof g_buffer, x, f.format, p).ptr);
    if (shown != significant_digits(theirs)) {
      state.SkipWithError(("different digits for " + std::to_string(x) + ": " + cell_string(ours) +
                           " and " + theirs)
                              .c_str());
      return;
    }
    precision.push_back(p);
  }
  compare(
      state, static_cast<int>(values.size()) * k_rounds, [&] { form_doubles(form, values); },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (std::size_t i = 0; i < values.size(); ++i) {
            std::string result = buffer_text(std::to_chars(g_buffer, g_buffer + sizeof g_buffer,
                                                           values[i], f.format, precision[i])
                                                 .ptr);
            benchmark::DoNotOptimize(result.data());
            benchmark::ClobberMemory();
          }
      });
}

// Long zero-filled forms, written out ('Z' places and a last 'D'): 40 and 1,000 places, against
// snprintf's zero-padded "%0*lld", on values of every length.
void zero_filled_vs_snprintf(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  const std::string text = std::string(static_cast<std::size_t>(width - 1), 'Z') + "D";
  const Cell form = form_cell_of(text.c_str());
  static const std::vector<std::int64_t> values = {
      0, 7, 42, 255, 65535, 1234567, 99999999, 4700, 159, 31, INT64_MAX, 1000000000000000000};
  static char buffer[1100];
  auto theirs = [width](std::int64_t v) {
    const int n = std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(v));
    return std::string(buffer, static_cast<std::size_t>(n));
  };
  for (std::int64_t v : values) {
    OwnedCell ours = OwnedCell::adopt(varno_run::form_cell(v, form));
    if (cell_string(ours) != theirs(v)) {
      state.SkipWithError(("different texts for " + std::to_string(v)).c_str());
      return;
    }
  }
  compare(
      state, static_cast<int>(values.size()) * k_rounds, [&] { form_cells(form, values); },
      each(values, theirs));
}
BENCHMARK(zero_filled_vs_snprintf)->Name("BM_ZeroFilled_vs_Snprintf")->Arg(40)->Arg(1000);

// The integer forms: the plain ones, the sign form and a zero-filled fixed width, against {fmt}
// making a std::string and {fmt} writing into a buffer it need not own. Before timing, every
// value is checked to give the same text on both sides.
#ifdef VARNO_BENCH_FMT
using IntegerText = std::string (*)(std::int64_t);
using IntegerIntoBuffer = char* (*)(std::int64_t);
struct IntegerForm {
  const char* form;
  IntegerText text;
  IntegerIntoBuffer into_buffer;
  const std::vector<std::int64_t>* values;
};

// Values that a fixed width of eight zero-filled places holds.
const std::vector<std::int64_t> k_eight_digits = {0,        42,       7,       255, 65535, 1234567,
                                                  99999999, 12345678, 1000000, 31,  4700,  159};

const IntegerForm k_integer_forms[] = {
    {"MD#", [](std::int64_t v) { return fmt::format(FMT_COMPILE("{}"), v); },
     [](std::int64_t v) { return fmt::format_to(g_buffer, FMT_COMPILE("{}"), v); }, &k_integers},
    {"D#",
     [](std::int64_t v) { return fmt::format(FMT_COMPILE("{}"), static_cast<std::uint64_t>(v)); },
     [](std::int64_t v) {
       return fmt::format_to(g_buffer, FMT_COMPILE("{}"), static_cast<std::uint64_t>(v));
     },
     &k_integers},
    {"H#",
     [](std::int64_t v) { return fmt::format(FMT_COMPILE("{:X}"), static_cast<std::uint64_t>(v)); },
     [](std::int64_t v) {
       return fmt::format_to(g_buffer, FMT_COMPILE("{:X}"), static_cast<std::uint64_t>(v));
     },
     &k_integers},
    {"SD#", [](std::int64_t v) { return fmt::format(FMT_COMPILE("{:+}"), v); },
     [](std::int64_t v) { return fmt::format_to(g_buffer, FMT_COMPILE("{:+}"), v); }, &k_integers},
    {"Z7D", [](std::int64_t v) { return fmt::format(FMT_COMPILE("{:08}"), v); },
     [](std::int64_t v) { return fmt::format_to(g_buffer, FMT_COMPILE("{:08}"), v); },
     &k_eight_digits},
};

bool same_texts(benchmark::State& state, const IntegerForm& f, Cell form) {
  for (std::int64_t v : *f.values) {
    OwnedCell ours = OwnedCell::adopt(varno_run::form_cell(v, form));
    if (cell_string(ours) != f.text(v)) {
      state.SkipWithError((std::string(f.form) + " of " + std::to_string(v) + ": " +
                           cell_string(ours) + " and " + f.text(v))
                              .c_str());
      return false;
    }
  }
  return true;
}

void integer_form_vs_fmt(benchmark::State& state, IntegerForm f) {
  const Cell form = form_cell_of(f.form);
  if (!same_texts(state, f, form)) return;
  const std::vector<std::int64_t>& values = *f.values;
  compare(
      state, static_cast<int>(values.size()) * k_rounds, [&] { form_cells(form, values); },
      each(values, f.text));
}

void integer_form_vs_fmt_into_buffer(benchmark::State& state, IntegerForm f) {
  const Cell form = form_cell_of(f.form);
  if (!same_texts(state, f, form)) return;
  const std::vector<std::int64_t>& values = *f.values;
  compare(
      state, static_cast<int>(values.size()) * k_rounds, [&] { form_cells(form, values); },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (std::int64_t v : values) {
            benchmark::DoNotOptimize(f.into_buffer(v));
            benchmark::ClobberMemory();
          }
      });
}
#endif

// Names: BM_RealForm/<form>/vs_ToChars, BM_IntegerForm/<form>/vs_FmtString and /vs_FmtIntoBuffer.
const bool g_registered = [] {
  for (const RealForm& f : k_real_forms)
    benchmark::RegisterBenchmark((std::string("BM_RealForm/") + f.form + "/vs_ToChars").c_str(),
                                 real_form_vs_to_chars, f);
#ifdef VARNO_BENCH_FMT
  for (const IntegerForm& f : k_integer_forms) {
    benchmark::RegisterBenchmark(
        (std::string("BM_IntegerForm/") + f.form + "/vs_FmtString").c_str(), integer_form_vs_fmt,
        f);
    benchmark::RegisterBenchmark(
        (std::string("BM_IntegerForm/") + f.form + "/vs_FmtIntoBuffer").c_str(),
        integer_form_vs_fmt_into_buffer, f);
  }
#endif
  return true;
}();

}  // namespace
