#include "designer/core/svg.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "designer/core/math.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_render_svg{"DESIGN.RENDER.SVG", 2};

using L = PlotLayout;
using design_numbers::fixed_text;
using design_numbers::integer_text;
using design_numbers::si_text;

constexpr double k_decades = 2.0 * k_plot_decades_each_side;

// The coordinates' texts of one drawing, each made once: a grid line's ends repeat the panels'
// edges, and every curve has the same x's.
thread_local std::unordered_map<std::uint64_t, std::string>* t_numbers = nullptr;

std::string number(double x) {
  if (t_numbers == nullptr) return fixed_text(x, 2);
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  auto [at, fresh] = t_numbers->try_emplace(bits);
  if (fresh) at->second = fixed_text(x, 2);
  return at->second;
}

// Keeps the texts while a drawing is made.
class NumberMemo {
 public:
  NumberMemo() { t_numbers = &numbers_; }
  ~NumberMemo() { t_numbers = nullptr; }
  NumberMemo(const NumberMemo&) = delete;
  NumberMemo& operator=(const NumberMemo&) = delete;

 private:
  std::unordered_map<std::uint64_t, std::string> numbers_;
};

std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Returns the x of a frequency, which puts fc in the middle and a decade every (right - left) / 6
// pixels.
double x_of(double f, double fc) {
  return L::left + (L::right - L::left) * (design_math::log10(f / fc) / k_decades + 0.5);
}

double y_of_db(double db) {
  const double clamped = db > L::magnitude_high_db  ? L::magnitude_high_db
                         : db < L::magnitude_low_db ? L::magnitude_low_db
                                                    : db;
  return L::magnitude_top + (L::magnitude_bottom - L::magnitude_top) *
                                (L::magnitude_high_db - clamped) /
                                (L::magnitude_high_db - L::magnitude_low_db);
}

// The phase panel's top value: 0 for a low-pass, 90 for a high-pass.
double y_of_phase(double degrees, double top_degrees) {
  return L::phase_top + (L::phase_bottom - L::phase_top) * (top_degrees - degrees) / 90.0;
}

std::string line(double x1, double y1, double x2, double y2, std::string_view style) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\" " + std::string(style) + "/>\n";
}

// Segments draws straight segments of one style as one path, with "M x1 y1 L x2 y2" for each.
class Segments {
 public:
  explicit Segments(std::string style) : style_(std::move(style)) {}
  void add(double x1, double y1, double x2, double y2) {
    d_ += (d_.empty() ? "M" : " M") + number(x1) + " " + number(y1) + " L" + number(x2) + " " +
          number(y2);
  }
  std::string path() const {
    return d_.empty() ? "" : "<path fill=\"none\" " + style_ + " d=\"" + d_ + "\"/>\n";
  }

 private:
  std::string style_;
  std::string d_;
};

std::string text(double x, double y, std::string_view anchor, std::string_view content,
                 std::string_view extra = {}) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\"" +
         (extra.empty() ? std::string() : std::string(" ").append(extra)) + ">" + escaped(content) +
         "</text>\n";
}

// The x texts of the plot's points: they lie 1/40 decade apart from fc / 1000, so that their x
// follows from their index alone, the same for every curve.
std::vector<std::string> point_xs(std::size_t n) {
  std::vector<std::string> xs;
  xs.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    xs.push_back(number(L::left + (L::right - L::left) * static_cast<double>(i) /
                                      static_cast<double>(n - 1)));
  return xs;
}

std::string polyline(const std::vector<Point>& points, const std::vector<std::string>& xs,
                     bool magnitude, double top_degrees, std::string_view style) {
  std::string out = "<polyline fill=\"none\" " + std::string(style) + " points=\"";
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double y =
        magnitude ? y_of_db(points[i].gain_db) : y_of_phase(points[i].phase_deg, top_degrees);
    if (i > 0) out += ' ';
    out += xs[i];
    out += ',';
    out += number(y);
  }
  return out + "\"/>\n";
}

// A tick marks a decade 10^k that falls inside the plot, at its x.
struct Tick {
  double x;
  double value;
};
// Returns the double nearest to 10^k, as the real reader reads "1e<k>".
double power_of_ten(int k) {
  return design_numbers::read_decimal("1e" + integer_text(k));
}

// These return the decade of fc's lowest plotted frequency, and one past its highest.
int first_decade(double fc) {
  return static_cast<int>(std::floor(design_math::log10(fc))) - k_plot_decades_each_side - 1;
}
int last_decade(double fc) {
  return first_decade(fc) + 2 * k_plot_decades_each_side + 2;
}

std::vector<Tick> decade_ticks(double fc) {
  std::vector<Tick> ticks;
  for (int k = first_decade(fc); k <= last_decade(fc); ++k) {
    const double v = power_of_ten(k);
    const double x = x_of(v, fc);
    if (x >= L::left - 0.001 && x <= L::right + 0.001) ticks.push_back({x, v});
  }
  return ticks;
}

// The step response's panel draws v(t) as a fraction of the step over 0 to 7 tau, for the exact
// design and for the standard parts over the same times.
std::string step_panel(const Result& r, int digits) {
  const StepResponse& s = *r.step;
  const double t_end = s.plot.back().t;
  auto x_of_t = [&](double t) { return L::left + (L::right - L::left) * (t / t_end); };
  auto y_of_ratio = [](double v) { return L::step_bottom - (L::step_bottom - L::step_top) * v; };
  std::string out;
  Segments grid("stroke=\"#bbbbbb\"");
  std::string labels;
  for (int k = 0; k <= static_cast<int>(k_step_sweep_taus); ++k) {
    const double x = x_of_t(s.tau * k);
    grid.add(x, L::step_top, x, L::step_bottom);
    labels += text(x, L::step_bottom + 18, "middle",
                   k == 0 ? std::string("0") : si_text(s.tau * k, digits, "s", true));
  }
  for (int percent = 0; percent <= 100; percent += 25) {
    const double y = y_of_ratio(percent / 100.0);
    grid.add(L::left, y, L::right, y);
    labels += text(L::left - 6, y + 4, "end", integer_text(percent));
  }
  out += grid.path() + labels;
  out += "<rect x=\"" + integer_text(L::left) + "\" y=\"" + integer_text(L::step_top) +
         "\" width=\"" + integer_text(L::right - L::left) + "\" height=\"" +
         integer_text(L::step_bottom - L::step_top) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
  const double middle = (L::step_top + L::step_bottom) / 2.0;
  out +=
      text(24, middle, "middle", "step (%)", "transform=\"rotate(-90 24 " + number(middle) + ")\"");
  out += text((L::left + L::right) / 2.0, L::step_bottom + 40, "middle", "time");
  // The panel marks tau as the panels above mark fc.
  const double x_tau = x_of_t(s.tau);
  out += line(x_tau, L::step_top, x_tau, L::step_bottom,
              "stroke=\"#008000\" stroke-dasharray=\"4 3\"");
  out += text(x_tau + 4, L::step_top - 6, "start", "\u03c4 = " + si_text(s.tau, digits, "s", true),
              "fill=\"#008000\"");
  auto curve = [&](const std::vector<TimePoint>& points, const std::string& style) {
    std::string c = "<polyline fill=\"none\" " + style + " points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0) c += ' ';
      c += number(x_of_t(points[i].t)) + "," + number(y_of_ratio(points[i].ratio));
    }
    return c + "\"/>\n";
  };
  if (r.step_parts)
    out += curve(r.step_parts->plot, "stroke=\"" + std::string(k_parts_colour) +
                                         "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
  out += curve(s.plot, "stroke=\"" + std::string(k_exact_colour) + "\" stroke-width=\"2\"");
  return out;
}

// These are the two frequency panels' edges, the magnitude's first.
constexpr double k_tops[2] = {L::magnitude_top, L::phase_top};
constexpr double k_bottoms[2] = {L::magnitude_bottom, L::phase_bottom};

// These return the styles of the exact curves and of the standard parts' curves.
std::string exact_style() {
  return "stroke=\"" + std::string(k_exact_colour) + "\" stroke-width=\"2\"";
}
std::string parts_style() {
  return "stroke=\"" + std::string(k_parts_colour) +
         "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"";
}

// Returns the document's head and its white background, `height` pixels high.
std::string document_head(int height) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + integer_text(L::width) +
         "\" height=\"" + integer_text(height) + "\" viewBox=\"0 0 " + integer_text(L::width) +
         " " + integer_text(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + integer_text(L::width) + "\" height=\"" +
         integer_text(height) + "\" fill=\"#ffffff\"/>\n";
  return out;
}

// The title names the design as built.
std::string title(const Result& r, int digits, bool low_pass) {
  std::string words = std::string("RC ") + (low_pass ? "low-pass" : "high-pass") + " filter: ";
  if (r.r > 0) words += "R = " + si_text(r.r, digits, "\u03a9", true) + ", ";
  if (r.c > 0) words += "C = " + si_text(r.c, digits, "F", true) + ", ";
  words += "fc = " + si_text(r.fc, digits, "Hz", true);
  return text(L::width / 2.0, 24, "middle", words, "font-size=\"14\"");
}

// The grids draw a line per decade and lighter ones at 2..9 of each, in both panels, each kind
// as one path, with the labels of the decades, the decibels and the degrees.
std::string grids(double fc, double top_degrees) {
  const std::vector<Tick> ticks = decade_ticks(fc);
  Segments light("stroke=\"#eeeeee\""), grid("stroke=\"#bbbbbb\"");
  std::string labels;
  for (int k = first_decade(fc); k <= last_decade(fc); ++k) {
    const double decade = power_of_ten(k);
    for (int m = 2; m <= 9; ++m) {
      const double x = x_of(decade * m, fc);
      if (x < L::left || x > L::right) continue;
      for (int p = 0; p < 2; ++p) light.add(x, k_tops[p], x, k_bottoms[p]);
    }
  }
  for (const Tick& t : ticks) {
    for (int p = 0; p < 2; ++p) grid.add(t.x, k_tops[p], t.x, k_bottoms[p]);
    labels += text(t.x, L::phase_bottom + 18, "middle", si_text(t.value, 1, "Hz", true));
  }
  for (int db = L::magnitude_high_db; db >= L::magnitude_low_db; db -= 10) {
    const double y = y_of_db(db);
    grid.add(L::left, y, L::right, y);
    labels += text(L::left - 6, y + 4, "end", integer_text(db));
  }
  for (int step = 0; step <= 6; ++step) {
    const double degrees = top_degrees - 15.0 * step;
    const double y = y_of_phase(degrees, top_degrees);
    grid.add(L::left, y, L::right, y);
    if (step % 2 == 0)
      labels += text(L::left - 6, y + 4, "end", integer_text(static_cast<std::int64_t>(degrees)));
  }
  return light.path() + grid.path() + labels;
}

// Draws the panels' frames and the labels of their axes.
std::string frames_and_axis_labels() {
  std::string out;
  for (int p = 0; p < 2; ++p)
    out += "<rect x=\"" + integer_text(L::left) + "\" y=\"" + number(k_tops[p]) + "\" width=\"" +
           integer_text(L::right - L::left) + "\" height=\"" + number(k_bottoms[p] - k_tops[p]) +
           "\" fill=\"none\" stroke=\"#000000\"/>\n";
  out += text(24, (L::magnitude_top + L::magnitude_bottom) / 2.0, "middle", "magnitude (dB)",
              "transform=\"rotate(-90 24 " +
                  number((L::magnitude_top + L::magnitude_bottom) / 2.0) + ")\"");
  out +=
      text(24, (L::phase_top + L::phase_bottom) / 2.0, "middle", "phase (\u00b0)",
           "transform=\"rotate(-90 24 " + number((L::phase_top + L::phase_bottom) / 2.0) + ")\"");
  out += text((L::left + L::right) / 2.0, L::phase_bottom + 40, "middle", "frequency");
  return out;
}

// The marks draw fc across both panels and -3 dB across the magnitude.
std::string marks(double fc, int digits, bool low_pass) {
  std::string out;
  const double x_fc = (L::left + L::right) / 2.0;
  const char* mark = "stroke=\"#008000\" stroke-dasharray=\"4 3\"";
  for (int p = 0; p < 2; ++p) out += line(x_fc, k_tops[p], x_fc, k_bottoms[p], mark);
  out += text(x_fc + 4, L::magnitude_top - 6, "start", "fc = " + si_text(fc, digits, "Hz", true),
              "fill=\"#008000\"");
  const double y_3db = y_of_db(-3.0102999566398120);
  out += line(L::left, y_3db, L::right, y_3db, mark);
  // The label sits at the end where the curve lies far below the line.
  out += text(low_pass ? L::right - 4 : L::left + 4, y_3db - 4, low_pass ? "end" : "start", "-3 dB",
              "fill=\"#008000\"");
  return out;
}

// The curves draw the parts' first and the exact ones over them.
std::string curves(const Result& r, double top_degrees) {
  std::string out;
  const std::vector<std::string> xs = point_xs(r.plot.size());
  const std::string exact = exact_style();
  const std::string parts = parts_style();
  if (!r.plot_parts.empty()) {
    out += polyline(r.plot_parts, xs, true, top_degrees, parts);
    out += polyline(r.plot_parts, xs, false, top_degrees, parts);
  }
  out += polyline(r.plot, xs, true, top_degrees, exact);
  out += polyline(r.plot, xs, false, top_degrees, exact);
  return out;
}

// The legend sits at the magnitude panel's quiet corner.
std::string legend(const Result& r, int digits, bool low_pass) {
  std::string out;
  const std::string exact = exact_style();
  const std::string parts = parts_style();
  const double legend_x = low_pass ? L::left + 12 : L::right - 400;
  double legend_y = L::magnitude_bottom - (r.plot_parts.empty() ? 20 : 38);
  out += line(legend_x, legend_y - 4, legend_x + 24, legend_y - 4, exact);
  out += text(legend_x + 30, legend_y, "start", "exact");
  if (!r.plot_parts.empty()) {
    legend_y += 18;
    std::string label = "standard parts: ";
    label += "R = " + si_text(r.build->r, digits, "\u03a9", true) +
             ", C = " + si_text(r.build->c, digits, "F", true) +
             ", fc = " + si_text(r.build->fc, digits, "Hz", true);
    out += line(legend_x, legend_y - 4, legend_x + 24, legend_y - 4, parts);
    out += text(legend_x + 30, legend_y, "start", label);
  }
  return out;
}

}  // namespace

std::string render_svg(const Result& r, int digits) {
  Frame frame(k_render_svg);
  NumberMemo memo;
  const bool low_pass = r.filter == Filter::low_pass;
  const double top_degrees = low_pass ? 0.0 : 90.0;
  // A step response adds its panel below the phase.
  const bool step = r.step && !r.step->plot.empty();
  std::string out = document_head(step ? L::height_with_step : L::height);
  out += title(r, digits, low_pass);
  out += grids(r.fc, top_degrees);
  out += frames_and_axis_labels();
  out += marks(r.fc, digits, low_pass);
  out += curves(r, top_degrees);
  out += legend(r, digits, low_pass);
  if (step) out += step_panel(r, digits);
  out += "</svg>\n";
  return out;
}

}  // namespace design
