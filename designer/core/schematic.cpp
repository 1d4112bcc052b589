#include "designer/core/schematic.h"

#include "designer/core/netlist.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_render_schematic{"DESIGN.RENDER.SCHEMATIC", 2};

using design_numbers::integer_text;
using design_numbers::si_text;

// The layout, in pixels: the signal wire at k_wire, ground below it at k_ground; a section's
// cell is k_section wide, its series part from 30 to 90 within it and its shunt at 120.
constexpr int k_wire = 80;
constexpr int k_ground = 200;
constexpr int k_margin = 30;
constexpr int k_terminal = 40;
constexpr int k_section = 150;
constexpr int k_series_from = 30;
constexpr int k_series_to = 90;
constexpr int k_shunt_at = 120;
constexpr int k_buffer = 100;
constexpr int k_load = 130;
constexpr int k_height = 250;

std::string n(int x) {
  return integer_text(x);
}

class Drawing {
 public:
  explicit Drawing(int digits) : digits_(digits) {}

  void line(int x1, int y1, int x2, int y2) {
    body_ += "<line x1=\"" + n(x1) + "\" y1=\"" + n(y1) + "\" x2=\"" + n(x2) + "\" y2=\"" + n(y2) +
             "\"/>\n";
  }
  void text(int x, int y, const char* anchor, const std::string& t) {
    labels_ += "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\" text-anchor=\"" + anchor + "\">" + t +
               "</text>\n";
  }
  void dot(int x, int y) {
    body_ += "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"3\" fill=\"#000000\"/>\n";
  }
  void terminal(int x, int y, const std::string& name, bool left) {
    terminals_ += "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"5\" fill=\"#ffffff\"/>\n";
    text(left ? x - 10 : x + 10, y + 4, left ? "end" : "start", name);
  }
  // A resistor (an IEC box) from (x, y) to (x + 60, y), or down from (x, y) to (x, y + 60).
  void resistor(int x, int y, bool down) {
    if (down)
      body_ += "<rect x=\"" + n(x - 8) + "\" y=\"" + n(y) + "\" width=\"16\" height=\"60\"/>\n";
    else
      body_ += "<rect x=\"" + n(x) + "\" y=\"" + n(y - 8) + "\" width=\"60\" height=\"16\"/>\n";
  }
  // A capacitor (two plates 8 apart) across the same span.
  void capacitor(int x, int y, bool down) {
    if (down) {
      line(x, y, x, y + 26);
      line(x - 16, y + 26, x + 16, y + 26);
      line(x - 16, y + 34, x + 16, y + 34);
      line(x, y + 34, x, y + 60);
    } else {
      line(x, y, x + 26, y);
      line(x + 26, y - 16, x + 26, y + 16);
      line(x + 34, y - 16, x + 34, y + 16);
      line(x + 34, y, x + 60, y);
    }
  }
  void ground(int x) {
    line(x, k_ground, x, k_ground + 6);
    line(x - 14, k_ground + 6, x + 14, k_ground + 6);
    line(x - 9, k_ground + 11, x + 9, k_ground + 11);
    line(x - 4, k_ground + 16, x + 4, k_ground + 16);
  }
  // A part down from the wire to ground at x, its label to the right.
  void shunt(int x, bool is_resistor, const std::string& label) {
    dot(x, k_wire);
    const int top = k_wire + 30;
    line(x, k_wire, x, top);
    if (is_resistor)
      resistor(x, top, true);
    else
      capacitor(x, top, true);
    line(x, top + 60, x, k_ground);
    ground(x);
    text(x + 20, top + 34, "start", label);
  }
  // A part along the wire from x + 30 to x + 90 of a cell starting at x, its label above.
  void series(int x, bool is_resistor, const std::string& label) {
    line(x, k_wire, x + k_series_from, k_wire);
    if (is_resistor)
      resistor(x + k_series_from, k_wire, false);
    else
      capacitor(x + k_series_from, k_wire, false);
    text(x + (k_series_from + k_series_to) / 2, k_wire - 24, "middle", label);
  }
  std::string ohms(double x) const { return si_text(x, digits_, "\u03a9", true); }
  std::string farads(double x) const { return si_text(x, digits_, "F", true); }

  std::string body_;
  std::string terminals_;  // drawn over the wires' ends
  std::string labels_;

 private:
  int digits_;
};

}  // namespace

std::string render_schematic(const Result& r, int digits) {
  Frame frame(k_render_schematic);
  const Circuit c = built_circuit(r);
  if (c.sections.empty()) return "";
  Drawing d(digits);
  int x = k_margin + k_terminal;
  d.terminal(x, k_wire, "in", true);
  if (c.source_r > 0) {
    d.series(x, true, "RS = " + d.ohms(c.source_r));
    d.line(x + k_series_to, k_wire, x + k_series_to + 10, k_wire);
    x += k_series_to + 10;
  }
  for (std::size_t i = 0; i < c.sections.size(); ++i) {
    const Section& s = c.sections[i];
    const std::string number = integer_text(static_cast<std::int64_t>(i + 1));
    if (i > 0 && s.buffered) {
      // The buffer: a triangle pointing along the wire.
      d.line(x, k_wire, x + 20, k_wire);
      d.body_ += "<polygon points=\"" + n(x + 20) + "," + n(k_wire - 25) + " " + n(x + 20) + "," +
                 n(k_wire + 25) + " " + n(x + 70) + "," + n(k_wire) + "\" fill=\"#ffffff\"/>\n";
      d.text(x + 38, k_wire + 5, "middle", "\u00d71");
      d.line(x + 70, k_wire, x + k_buffer, k_wire);
      x += k_buffer;
    }
    const bool low_pass = s.kind == Filter::low_pass;
    const std::string r_label = "R" + number + " = " + d.ohms(s.r);
    const std::string c_label = "C" + number + " = " + d.farads(s.c);
    d.series(x, low_pass, low_pass ? r_label : c_label);
    d.line(x + k_series_to, k_wire, x + k_section, k_wire);
    d.shunt(x + k_shunt_at, !low_pass, low_pass ? c_label : r_label);
    x += k_section;
  }
  // The load: its R and C down to ground, each in a cell of its own.
  for (const bool is_resistor : {true, false}) {
    const double value = is_resistor ? c.load_r : c.load_c;
    if (value <= 0) continue;
    d.line(x, k_wire, x + k_load, k_wire);
    d.shunt(x + k_load - 40, is_resistor,
            is_resistor ? "RL = " + d.ohms(value) : "CL = " + d.farads(value));
    x += k_load;
  }
  d.line(x, k_wire, x + 20, k_wire);
  x += 20;
  d.terminal(x, k_wire, "out", false);
  const int width = x + k_terminal + k_margin + 60;  // room for the last label

  std::string title = "RC filter";
  if (r.build && r.build->standard) title += ", the standard parts";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(width) + "\" height=\"" +
         n(k_height) + "\" viewBox=\"0 0 " + n(width) + " " + n(k_height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + n(width) + "\" height=\"" + n(k_height) +
         "\" fill=\"#ffffff\"/>\n";
  out += "<text x=\"" + n(k_margin) + "\" y=\"24\" font-size=\"14\">" + title + "</text>\n";
  out += "<g stroke=\"#000000\" stroke-width=\"2\" fill=\"none\">\n" + d.body_ + d.terminals_ +
         "</g>\n";
  out += "<g fill=\"#000000\">\n" + d.labels_ + "</g>\n";
  return out + "</svg>\n";
}

}  // namespace design
