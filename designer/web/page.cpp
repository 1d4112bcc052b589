/*
 * Answers the page's requests by running the design core on the arguments and turning its Outcome
 * into text. render_view builds one JSON object from nested string helpers, each returning
 * finished JSON, and appends the SVG plot; render_download_csv runs the design again and returns a
 * CSV. No state is kept between calls, so each answer depends on its arguments alone.
 */
#include "designer/web/page.h"

#include <utility>

#include "designer/core/csv.h"
#include "designer/core/entry.h"
#include "designer/core/json.h"
#include "designer/core/svg.h"
#include "designer/core/texts.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design_web {
namespace {

const Procedure k_render_view{"DESIGN.RENDER.VIEW", 1};

using design::json_string;

// The items are joined as they are, so each must already be valid JSON; no items give "[]".
std::string list_of(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
  return out + "]";
}

// Plain text is escaped here, cell by cell, before list_of joins it.
std::string row_of(const std::vector<std::string>& cells) {
  std::vector<std::string> texts;
  for (const std::string& cell : cells) texts.push_back(json_string(cell));
  return list_of(texts);
}

std::string table_of(const design::TextTable& t) {
  std::vector<std::string> rows;
  // The extra cells too (a response's group delay, a pair's alternatives), after the row's own.
  for (const auto& cells : t.rows_with_extra()) rows.push_back(row_of(cells));
  return "{\"title\": " + json_string(t.title) + ", \"rows\": " + list_of(rows) +
         ", \"none\": " + json_string(t.none) + "}";
}

// An absent table becomes null, so its member stays in the object.
std::string optional_table(const std::optional<design::TextTable>& t) {
  return t ? table_of(*t) : "null";
}

std::string tables_of(const std::vector<design::TextTable>& tables) {
  std::vector<std::string> out;
  for (const design::TextTable& t : tables) out.push_back(table_of(t));
  return list_of(out);
}

// A band's corners: each one's title, values and chosen part.
std::string corners_of(const std::vector<design::DesignTexts>& corners) {
  std::vector<std::string> out;
  for (const design::DesignTexts& c : corners)
    out.push_back("{\"title\": " + json_string(c.title) + ", \"values\": " + table_of(c.values) +
                  ", \"part\": " + optional_table(c.part) + "}");
  return list_of(out);
}

std::string error_of(const design::Outcome& o) {
  return "{\"status\": " + std::to_string(o.status) + ", \"error\": " + json_string(o.error) +
         ", \"option\": " + json_string(o.option) + "}";
}

// At most k_shown_points of a sweep's points, evenly spread with the first and the last: the
// page's table shows no more (the CSV download has them all), and the texts of the others would
// cost the page's time for nothing.
std::vector<design::Point> shown_points(const std::vector<design::Point>& points) {
  const std::size_t n = points.size();
  // Past this line n exceeds k_shown_points, so the steps below are longer than one and no point
  // is picked twice.
  if (n <= k_shown_points) return points;
  std::vector<design::Point> shown;
  shown.reserve(k_shown_points);
  // Index i is scaled to 0..n - 1 and rounded to the nearest point. If 5 of 8 points were shown,
  // the indexes would be 0, 2, 4, 5 and 7. k_shown_points must be at least 2, or the divisor is
  // zero.
  for (std::size_t i = 0; i < k_shown_points; ++i)
    shown.push_back(points[(i * (n - 1) + (k_shown_points - 1) / 2) / (k_shown_points - 1)]);
  return shown;
}

}  // namespace

std::string render_view(const std::vector<std::string_view>& args) {
  design::Outcome o = design::run_design(args, true);
  Frame frame(k_render_view);
  if (o.status != design::k_status_done) return error_of(o);
  // The full count must be taken before the next line replaces the sweep; it is reported as
  // sweep_points beside the number shown.
  const std::size_t sweep_points = o.result.sweep.size();
  o.result.sweep = shown_points(o.result.sweep);
  // The same spacing applies here, so a parts sweep as long as the main one keeps the same points
  // and the two stay matched.
  o.result.sweep_parts = shown_points(o.result.sweep_parts);
  // The texts are made after the thinning, so only the kept points are formatted.
  const design::DesignTexts t = design::design_texts(o.result, o.command, true);
  std::vector<std::string> values, responses;
  for (const auto& cells : t.values.rows) values.push_back(row_of(cells));
  for (const design::TextTable& r : t.responses) responses.push_back(table_of(r));
  // The object ends with a newline and the SVG follows as raw text outside it, so the whole answer
  // does not parse as one JSON value. An error answer is the object alone, with no newline or SVG.
  return "{\"status\": 0, \"title\": " + json_string(t.title) + ", \"values\": " + list_of(values) +
         ", \"part\": " + optional_table(t.part) + ", \"pairs\": " + optional_table(t.pairs) +
         ", \"tolerance\": " + optional_table(t.tolerance) +
         ", \"responses\": " + list_of(responses) + ", \"circuit\": " + optional_table(t.circuit) +
         ", \"step\": " + tables_of(t.step) + ", \"requirements\": " + tables_of(t.requirements) +
         ", \"yield\": " + optional_table(t.monte_carlo) + ", \"band\": " + corners_of(t.band) +
         ", \"sweep_points\": " + std::to_string(sweep_points) +
         ", \"sweep_shown\": " + std::to_string(o.result.sweep.size()) + "}\n" +
         design::render_svg(o.result, o.command.digits);
}

std::string render_download_csv(const std::vector<std::string_view>& args) {
  design::Outcome o = design::run_design(args, true);
  // A failed design gives an empty text here; its status and message are reported by render_view.
  if (o.status != design::k_status_done) return "";
  if (o.result.at.empty() && o.result.sweep.empty()) {  // the plot's frequencies
    // The plot's points stand in only when neither single frequencies nor a sweep gave any. The
    // outcome is local to this call, so they can be moved instead of copied, and they are not
    // thinned.
    o.result.sweep = std::move(o.result.plot);
    o.result.sweep_parts = std::move(o.result.plot_parts);
  }
  return design::render_csv(o.result);
}

}  // namespace design_web
