// Forms against printf, std::to_chars and {fmt}, on the same values: "d#.d5" (the program's form)
// against "%.5f", and "MD#" against "%lld". Both sides pay for an owned result: ours makes and
// releases the result cell, the references make a std::string ({fmt}'s own, or the buffer that
// snprintf and to_chars wrote, copied into one) and destroy it. Each benchmark times both sides
// in the same iterations, alternating which runs first (bench/compare.h); "ratio" is
// ours / reference.
#include "runtime/forms/forms.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/character_map.h"

#ifdef VARNO_BENCH_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

namespace {

// Values as the RC calculation prints them: resistances, capacitances, frequencies.
const std::vector<double> k_reals = {
    159.15494309189535, 1000.0,     1.0,        4.7, 0.1,    2200.0, 0.0033,
    72343.4219,         15000000.0, 12345.6789, 0.5, 47000.0};
const std::vector<std::int64_t> k_integers = {
    0, 42, -7, 255, -65535, 1234567, 4294967295, -123456789012, 1000000, INT64_MIN, INT64_MAX, 31};

Cell form_cell_of(const char* text) {
  varno_run::character_map(0);  // the module body that start-up runs
  return constant_cell(text);
}

// Each side formats the values this many times per timed batch.
constexpr int k_rounds = 16;

// Our side: the program's form on every value, making and releasing each result cell.
void form_doubles(Cell form) {
  for (int r = 0; r < k_rounds; ++r)
    for (double x : k_reals) {
      Cell c = varno_run::form_double(x, form);
      benchmark::DoNotOptimize(c);
      release_cell(c);
    }
}

void form_cells(Cell form) {
  for (int r = 0; r < k_rounds; ++r)
    for (std::int64_t v : k_integers) {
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

void BM_FormDouble_vs_ToChars(benchmark::State& state) {
  const Cell form = form_cell_of("d#.d5");
  compare(
      state, k_real_batch, [&] { form_doubles(form); }, each(k_reals, [](double x) {
        return buffer_text(
            std::to_chars(g_buffer, g_buffer + sizeof g_buffer, x, std::chars_format::fixed, 5)
                .ptr);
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
BENCHMARK(BM_FormDouble_vs_ToChars);
BENCHMARK(BM_FormCell_vs_Snprintf);
BENCHMARK(BM_FormCell_vs_ToChars);

#ifdef VARNO_BENCH_FMT
void BM_FormDouble_vs_Fmt(benchmark::State& state) {
  const Cell form = form_cell_of("d#.d5");
  compare(
      state, k_real_batch, [&] { form_doubles(form); },
      each(k_reals, [](double x) { return fmt::format(FMT_COMPILE("{:.5f}"), x); }));
}

void BM_FormCell_vs_Fmt(benchmark::State& state) {
  const Cell form = form_cell_of("MD#");
  compare(
      state, k_integer_batch, [&] { form_cells(form); },
      each(k_integers, [](std::int64_t v) { return fmt::format(FMT_COMPILE("{}"), v); }));
}

// {fmt} writing into a buffer, with no result of its own to make (how this pair was first
// measured), kept for comparison.
void BM_FormCell_vs_FmtIntoBuffer(benchmark::State& state) {
  const Cell form = form_cell_of("MD#");
  compare(
      state, k_integer_batch, [&] { form_cells(form); },
      [] {
        for (int r = 0; r < k_rounds; ++r)
          for (std::int64_t v : k_integers) {
            benchmark::DoNotOptimize(fmt::format_to(g_buffer, FMT_COMPILE("{}"), v));
            benchmark::ClobberMemory();
          }
      });
}

BENCHMARK(BM_FormDouble_vs_Fmt);
BENCHMARK(BM_FormCell_vs_Fmt);
BENCHMARK(BM_FormCell_vs_FmtIntoBuffer);
#endif

}  // namespace
