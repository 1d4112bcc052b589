#include <algorithm>
#include <vector>

#include "designer/cli/front_ends.h"
#include "designer/core/texts.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design_cli {
namespace {

const Procedure k_render_text{"DESIGN.RENDER.TEXT", 3};

using Rows = std::vector<std::vector<std::string>>;

// Characters (code points) of a UTF-8 text, for the columns.
std::size_t width(std::string_view s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: the two bytes of the ohm
  // sign (CE A9) give 1. Counting bytes would leave columns with such glyphs one blank short.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Pads on the right to w characters; a text already that wide is returned whole, never cut.
std::string padded(const std::string& s, std::size_t w) {
  const std::size_t have = width(s);
  return have >= w ? s : s + std::string(w - have, ' ');
}

// Rows of cells as columns two blanks apart, each line indented by two; no blanks at line ends.
std::string table(const Rows& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], width(row[i]));
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += "  ";
      line += i + 1 < row.size() ? padded(row[i], widths[i]) : row[i];
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// The rows with a label before the cells of some columns: {{1, "fc = "}} makes "338.6 Hz" of
// column 1 "fc = 338.6 Hz".
Rows labelled(Rows rows, const std::vector<std::pair<std::size_t, std::string>>& labels) {
  for (auto& row : rows)
    for (const auto& [column, label] : labels) row[column] = label + row[column];
  return rows;
}

// A table after an empty line, under its title; a table without rows says why.
std::string section(const design::TextTable& t, const Rows& rows) {
  const std::string out = "\n" + t.title + ":\n";
  return rows.empty() ? out + "  none: " + t.none + "\n" : out + table(rows);
}

// The values, the part choice, the pairs and the tolerance of one filter (or of a band's corner).
std::string filter_text(const design::DesignTexts& t) {
  std::string out = table(labelled(t.values.rows, {{1, "= "}}));
  if (t.part) out += section(*t.part, labelled(t.part->rows, {{2, "fc = "}}));
  if (t.pairs)
    out += section(*t.pairs,
                   labelled(t.pairs->rows_with_extra(), {{1, "R = "}, {2, "C = "}, {3, "fc = "}}));
  if (t.tolerance) {
    const std::vector<std::string>& range = t.tolerance->rows.front();
    out += "\n" + t.tolerance->title + ":\n  fc from " + range[0] + " to " + range[1] + " (" +
           range[2] + " to " + range[3];
    // Against what: the parts' fc, and with standard parts the target's too.
    if (range.size() > 5)
      out += " of the parts' fc, " + range[4] + ")\n  and " + range[5] + " to " + range[6] +
             " of the target fc, " + range[7] + "\n";
    else
      out += " of fc, " + range[4] + ")\n";
  }
  for (const design::TextTable& requirements : t.requirements) out += section(requirements, requirements.rows);
  if (t.monte_carlo) out += section(*t.monte_carlo, labelled(t.monte_carlo->rows, {{1, "= "}}));
  return out;
}

}  // namespace

std::string render_text(const design::Result& r, const design::Command& c, bool utf8) {
  Frame frame(k_render_text);
  const design::DesignTexts t = design::design_texts(r, c, utf8);
  std::string out = t.title + "\n";
  if (t.band.empty()) out += filter_text(t);
  for (const design::DesignTexts& corner : t.band)
    out += "\n" + corner.title + ":\n" + filter_text(corner);
  if (t.circuit) out += section(*t.circuit, labelled(t.circuit->rows, {{1, "= "}}));
  for (const design::TextTable& response : t.responses)
    out += section(response, response.rows_with_extra());
  for (const design::TextTable& step : t.step) out += section(step, step.rows);
  return out;
}

}  // namespace design_cli
