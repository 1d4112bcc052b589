#include <algorithm>
#include <cmath>
#include <vector>

#include "designer/cli/front_ends.h"
#include "designer/core/math.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design_cli {
namespace {

const Procedure k_render_terminal_plot{"DESIGN.RENDER.TERMINAL.PLOT", 2};

// The plot on 72 columns: a gutter of 7 (the dB labels and the axis), 65 columns for six decades.
constexpr int k_columns = 72;
constexpr int k_gutter = 7;
constexpr int k_plot_columns = k_columns - k_gutter;
// Rows from +10 dB to -70 dB, 5 dB apart.
constexpr int k_top_db = 10;
constexpr int k_bottom_db = -70;
constexpr int k_db_per_row = 5;
constexpr int k_rows = (k_top_db - k_bottom_db) / k_db_per_row + 1;

// The row of a gain: the nearest 5 dB step, kept inside the plot.
int row_of(double db) {
  const double steps = (k_top_db - db) / k_db_per_row;
  const int row = static_cast<int>(std::floor(steps + 0.5));
  return std::clamp(row, 0, k_rows - 1);
}

// The plot point nearest to the middle of column j (the curves have 40 points a decade).
std::size_t point_of_column(int j, std::size_t points) {
  const double t = (j + 0.5) / k_plot_columns;  // 0..1 across the six decades
  return static_cast<std::size_t>(std::floor(t * static_cast<double>(points - 1) + 0.5));
}

// Characters (code points) of a UTF-8 text.
int width(std::string_view s) {
  int n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string render_terminal_plot(const design::Result& r, bool utf8) {
  Frame frame(k_render_terminal_plot);
  std::vector<std::string> grid(k_rows, std::string(k_plot_columns, ' '));
  const int fc_column = k_plot_columns / 2;
  for (int row = 0; row < k_rows; ++row) grid[row][fc_column] = ':';
  auto draw = [&](const std::vector<design::Point>& curve, char mark) {
    if (curve.empty()) return;
    for (int j = 0; j < k_plot_columns; ++j) {
      char& cell = grid[row_of(curve[point_of_column(j, curve.size())].gain_db)][j];
      if (cell != '*') cell = mark;
    }
  };
  draw(r.plot, '*');
  draw(r.plot_parts, 'o');

  std::string out = "\nmagnitude (dB) against frequency: * exact";
  if (!r.plot_parts.empty()) out += ", o standard parts";
  out += ", : fc = " + design_numbers::si_text(r.fc, 4, "Hz", utf8) + "\n";
  for (int row = 0; row < k_rows; ++row) {
    const int db = k_top_db - row * k_db_per_row;
    std::string label = row % 2 == 0 ? design_numbers::integer_text(db) : "";
    std::string line = std::string(k_gutter - 2 - label.size(), ' ') + label + " |" + grid[row];
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }

  // The frequency axis: a '+' at each decade, its label below starting there when it fits.
  const double low = r.fc / 1000.0;
  std::string axis = std::string(k_gutter - 1, ' ') + "+" + std::string(k_plot_columns, '-');
  std::string labels;
  int labels_width = 0;  // columns the labels line takes so far
  const int first = static_cast<int>(std::floor(design_math::log10(low))) - 1;
  for (int k = first; k <= first + 8; ++k) {
    const double decade = design_numbers::read_decimal("1e" + design_numbers::integer_text(k));
    const double position = design_math::log10(decade / low) / 6.0;  // 0..1 across the plot
    if (position < -1e-9 || position > 1.0 + 1e-9) continue;
    const int column =
        k_gutter + std::min(k_plot_columns - 1,
                            static_cast<int>(std::floor(position * k_plot_columns + 1e-9)));
    axis[column] = '+';
    const std::string text = design_numbers::si_text(decade, 1, "Hz", utf8);
    const int text_width = width(text);
    // A label starts at its decade's column, a blank after the one before, within the width.
    if (column >= labels_width && column + text_width <= k_columns) {
      labels += std::string(column - labels_width, ' ') + text + " ";
      labels_width = column + text_width + 1;
    }
  }
  labels.erase(labels.find_last_not_of(' ') + 1);
  return out + axis + "\n" + labels + "\n";
}

}  // namespace design_cli
