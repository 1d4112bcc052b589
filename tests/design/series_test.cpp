// The IEC 60063 series against the standard's values written out here again, and the parts of a
// series in a range and near a value.
#include "designer/core/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/class_tables.h"

using namespace varno;

namespace {

using design::Series;

// One decade of each series as IEC 60063 prints it.
struct Listed {
  Series series;
  const char* values;
};
const Listed k_listed[] = {
    {Series::e6, "1.0 1.5 2.2 3.3 4.7 6.8"},
    {Series::e12, "1.0 1.2 1.5 1.8 2.2 2.7 3.3 3.9 4.7 5.6 6.8 8.2"},
    {Series::e24,
     "1.0 1.1 1.2 1.3 1.5 1.6 1.8 2.0 2.2 2.4 2.7 3.0 3.3 3.6 3.9 4.3 4.7 5.1 5.6 6.2 6.8 7.5 8.2 "
     "9.1"},
    {Series::e48,
     "1.00 1.05 1.10 1.15 1.21 1.27 1.33 1.40 1.47 1.54 1.62 1.69 1.78 1.87 1.96 2.05 2.15 2.26 "
     "2.37 2.49 2.61 2.74 2.87 3.01 3.16 3.32 3.48 3.65 3.83 4.02 4.22 4.42 4.64 4.87 5.11 5.36 "
     "5.62 5.90 6.19 6.49 6.81 7.15 7.50 7.87 8.25 8.66 9.09 9.53"},
    {Series::e96,
     "1.00 1.02 1.05 1.07 1.10 1.13 1.15 1.18 1.21 1.24 1.27 1.30 1.33 1.37 1.40 1.43 1.47 1.50 "
     "1.54 1.58 1.62 1.65 1.69 1.74 1.78 1.82 1.87 1.91 1.96 2.00 2.05 2.10 2.15 2.21 2.26 2.32 "
     "2.37 2.43 2.49 2.55 2.61 2.67 2.74 2.80 2.87 2.94 3.01 3.09 3.16 3.24 3.32 3.40 3.48 3.57 "
     "3.65 3.74 3.83 3.92 4.02 4.12 4.22 4.32 4.42 4.53 4.64 4.75 4.87 4.99 5.11 5.23 5.36 5.49 "
     "5.62 5.76 5.90 6.04 6.19 6.34 6.49 6.65 6.81 6.98 7.15 7.32 7.50 7.68 7.87 8.06 8.25 8.45 "
     "8.66 8.87 9.09 9.31 9.53 9.76"},
    {Series::e192,
     "1.00 1.01 1.02 1.04 1.05 1.06 1.07 1.09 1.10 1.11 1.13 1.14 1.15 1.17 1.18 1.20 1.21 1.23 "
     "1.24 1.26 1.27 1.29 1.30 1.32 1.33 1.35 1.37 1.38 1.40 1.42 1.43 1.45 1.47 1.49 1.50 1.52 "
     "1.54 1.56 1.58 1.60 1.62 1.64 1.65 1.67 1.69 1.72 1.74 1.76 1.78 1.80 1.82 1.84 1.87 1.89 "
     "1.91 1.93 1.96 1.98 2.00 2.03 2.05 2.08 2.10 2.13 2.15 2.18 2.21 2.23 2.26 2.29 2.32 2.34 "
     "2.37 2.40 2.43 2.46 2.49 2.52 2.55 2.58 2.61 2.64 2.67 2.71 2.74 2.77 2.80 2.84 2.87 2.91 "
     "2.94 2.98 3.01 3.05 3.09 3.12 3.16 3.20 3.24 3.28 3.32 3.36 3.40 3.44 3.48 3.52 3.57 3.61 "
     "3.65 3.70 3.74 3.79 3.83 3.88 3.92 3.97 4.02 4.07 4.12 4.17 4.22 4.27 4.32 4.37 4.42 4.48 "
     "4.53 4.59 4.64 4.70 4.75 4.81 4.87 4.93 4.99 5.05 5.11 5.17 5.23 5.30 5.36 5.42 5.49 5.56 "
     "5.62 5.69 5.76 5.83 5.90 5.97 6.04 6.12 6.19 6.26 6.34 6.42 6.49 6.57 6.65 6.73 6.81 6.90 "
     "6.98 7.06 7.15 7.23 7.32 7.41 7.50 7.59 7.68 7.77 7.87 7.96 8.06 8.16 8.25 8.35 8.45 8.56 "
     "8.66 8.76 8.87 8.98 9.09 9.20 9.31 9.42 9.53 9.65 9.76 9.88"},
};

std::vector<double> listed_values(const char* text) {
  std::istringstream in(text);
  std::vector<double> values;
  std::string word;
  while (in >> word) values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

// Each decade's parts are the listed values: 4.7 in decade 0 is the double nearest to 4.7, 470 in
// decade 2 exactly 470, 4.7 nF the double nearest to 4.7e-9.
TEST(Iec60063, TheSeriesAreTheStandardsValues) {
  for (const Listed& l : k_listed) {
    SCOPED_TRACE(design::series_name(l.series));
    const std::vector<double> listed = listed_values(l.values);
    const auto mantissas = design::series_mantissas(l.series);
    ASSERT_EQ(mantissas.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(design::part_value(mantissas[i], 0), listed[i]);
      EXPECT_EQ(design::part_value(mantissas[i], 2), std::round(listed[i] * 100));
      const std::string nano = std::to_string(mantissas[i]) + "e-11";
      EXPECT_EQ(design::part_value(mantissas[i], -9), std::strtod(nano.c_str(), nullptr));
    }
  }
}

TEST(SeriesNames, ReadInEitherCaseAndRefuseOthers) {
  EXPECT_EQ(design::series_named("E24"), Series::e24);
  EXPECT_EQ(design::series_named("e192"), Series::e192);
  for (const char* bad : {"", "E", "E7", "E240", "24", "EE24", "E24 "})
    EXPECT_FALSE(design::series_named(bad).has_value()) << bad;
}

TEST(PartsBetween, TakesBothEndsAndEveryDecadeBetween) {
  // E6 from 100 ohms to 1 megohm: four decades of six, and 1 megohm itself.
  const std::vector<design::Part> parts = design::parts_between(Series::e6, 100, 1e6);
  ASSERT_EQ(parts.size(), 25u);
  EXPECT_EQ(parts.front().value, 100);
  EXPECT_EQ(parts[5].value, 680);
  EXPECT_EQ(parts[5].mantissa, 680);
  EXPECT_EQ(parts[5].decade, 2);
  EXPECT_EQ(parts.back().value, 1e6);
  for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_LT(parts[i - 1].value, parts[i].value);
  // 100 pF to 10 uF, as the pair search's default: the ends are parts of every series.
  const std::vector<design::Part> caps = design::parts_between(Series::e12, 1e-10, 1e-5);
  EXPECT_EQ(caps.size(), 61u);
  EXPECT_EQ(caps.front().value, 1e-10);
  EXPECT_EQ(caps.back().value, 1e-5);
  EXPECT_TRUE(design::parts_between(Series::e6, 101, 149).empty());
}

TEST(Neighbours, AreTheNearestPartsBelowAndAbove) {
  const struct {
    Series series;
    double x;
    double below;
    double above;
  } cases[] = {
      {Series::e12, 15.915494309189533e-9, 15e-9, 18e-9},
      {Series::e24, 4700, 4700, 5100},      // a part itself is its own "below"
      {Series::e6, 999.9, 680, 1000},       // across a decade
      {Series::e192, 9.15, 9.09, 9.20},     // E192's 9.20, not 9.19
      {Series::e24, 0.0095, 0.0091, 0.01},  // small values
      {Series::e96, 1.234e12, 1.21e12, 1.24e12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const design::Neighbours n = design::neighbours_of(c.series, c.x);
    ASSERT_TRUE(n.below && n.above);
    EXPECT_EQ(*n.below, c.below);
    EXPECT_EQ(*n.above, c.above);
  }
  // Beyond the parts that exist one side is missing.
  EXPECT_FALSE(design::neighbours_of(Series::e6, 1e-19).below.has_value());
  EXPECT_FALSE(design::neighbours_of(Series::e6, 1e26).above.has_value());
}

}  // namespace
