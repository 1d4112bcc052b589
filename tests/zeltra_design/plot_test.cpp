// The Bode plot as another program sees it: the SVG that zeltra-design writes is well-formed XML
// (xmllint), and a real renderer (rsvg-convert) draws it; in the rendering the exact magnitude
// curve crosses -3 dB at fc and changes by 20 dB a decade away from it, and its phase passes 45
// degrees there. The curve is found by its colour, the axes by the plot's fixed layout.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "designer/core/svg.h"
#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

using design::PlotLayout;
using install_test::tool;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgba;
  const png_byte* at(int x, int y) const {
    return &rgba[4 * (static_cast<std::size_t>(y) * width + x)];
  }
};

std::optional<Image> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) return std::nullopt;
  return out;
}

// The colours of the curves (svg.h): pure blue for the exact curve, red for the standard parts'.
bool is_exact_curve(const png_byte* p) {
  return p[2] >= 160 && p[0] <= 90 && p[1] <= 90;
}
bool is_parts_curve(const png_byte* p) {
  return p[0] >= 160 && p[1] <= 90 && p[2] <= 90;
}

// The middle row of the exact curve's pixels in column x between two rows, if it has any.
std::optional<double> curve_row(const Image& image, int x, int top, int bottom) {
  double sum = 0;
  int count = 0;
  for (int y = top; y <= bottom; ++y)
    if (is_exact_curve(image.at(x, y))) {
      sum += y + 0.5;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / count;
}

// The pixel column of the frequency fc x 10^decades.
int column_of(double decades) {
  const double x =
      PlotLayout::left + (PlotLayout::right - PlotLayout::left) * (decades / (2.0 * 3) + 0.5);
  return static_cast<int>(std::floor(x));
}

double db_at_row(double y) {
  return PlotLayout::magnitude_high_db -
         (y - PlotLayout::magnitude_top) *
             (PlotLayout::magnitude_high_db - PlotLayout::magnitude_low_db) /
             (PlotLayout::magnitude_bottom - PlotLayout::magnitude_top);
}

double phase_at_row(double y, double top_degrees) {
  return top_degrees -
         (y - PlotLayout::phase_top) * 90.0 / (PlotLayout::phase_bottom - PlotLayout::phase_top);
}

// The magnitude (dB) of the exact curve at fc x 10^decades, read from the image.
double magnitude(const Image& image, double decades) {
  const std::optional<double> row =
      curve_row(image, column_of(decades), PlotLayout::magnitude_top, PlotLayout::magnitude_bottom);
  EXPECT_TRUE(row.has_value()) << "no curve at " << decades << " decades";
  return row ? db_at_row(*row) : 1e9;
}

double phase(const Image& image, double decades, double top_degrees) {
  const std::optional<double> row =
      curve_row(image, column_of(decades), PlotLayout::phase_top, PlotLayout::phase_bottom);
  EXPECT_TRUE(row.has_value()) << "no phase curve at " << decades << " decades";
  return row ? phase_at_row(*row, top_degrees) : 1e9;
}

// Writes the plot of `args` into the folder, checks it as XML, renders it: the image.
std::optional<Image> plotted(const install_test::TemporaryFolder& folder,
                             std::vector<std::string> args) {
  const std::string svg = folder.path() + "/bode.svg";
  const std::string png = folder.path() + "/bode.png";
  args.push_back("--plot=" + svg);
  RunOptions options;
  options.env = {"LC_ALL=C"};
  const ProcessResult made = run_process(bin_path("zeltra-design"), args, options);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  RunOptions here;
  here.on_this_machine = true;
  const ProcessResult xml = run_process(tool("xmllint"), {"--noout", svg}, here);
  EXPECT_EQ(xml.status, 0) << xml.err;
  EXPECT_EQ(xml.out + xml.err, "");
  const ProcessResult rendered = run_process(tool("rsvg-convert"), {svg, "-o", png}, here);
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  std::optional<Image> image = read_png(png);
  EXPECT_TRUE(image.has_value()) << "the rendering is not a PNG";
  if (image) {
    EXPECT_EQ(image->width, PlotLayout::width);
    EXPECT_EQ(image->height, PlotLayout::height);
  }
  return image;
}

// One pixel row is 80/260 dB; the curve is two pixels wide.
constexpr double k_db_tolerance = 0.6;

TEST(BodePlot, LowPassCrossesMinus3DbAtFcAndFalls20DbADecade) {
  install_test::TemporaryFolder folder;
  const std::optional<Image> image = plotted(folder, {"-R", "1k", "-C", "1u"});
  ASSERT_TRUE(image.has_value());
  EXPECT_NEAR(magnitude(*image, 0), -3.01, k_db_tolerance);
  EXPECT_NEAR(magnitude(*image, -2.5), 0, k_db_tolerance);
  EXPECT_NEAR(magnitude(*image, 2) - magnitude(*image, 1), -20, 2 * k_db_tolerance);
  EXPECT_NEAR(magnitude(*image, 2.9) - magnitude(*image, 1.9), -20, 2 * k_db_tolerance);
  EXPECT_NEAR(phase(*image, 0, 0), -45, 1.5);
  EXPECT_NEAR(phase(*image, -2.5, 0), 0, 1.5);
  EXPECT_NEAR(phase(*image, 2.5, 0), -90, 1.5);
}

TEST(BodePlot, HighPassRisesTo0DbAndCrossesMinus3DbAtFc) {
  install_test::TemporaryFolder folder;
  const std::optional<Image> image = plotted(folder, {"-R", "4k7", "-C", "100n", "--high-pass"});
  ASSERT_TRUE(image.has_value());
  EXPECT_NEAR(magnitude(*image, 0), -3.01, k_db_tolerance);
  EXPECT_NEAR(magnitude(*image, -1) - magnitude(*image, -2), 20, 2 * k_db_tolerance);
  EXPECT_NEAR(magnitude(*image, 2.5), 0, k_db_tolerance);
  EXPECT_NEAR(phase(*image, 0, 90), 45, 1.5);
}

// With standard parts, their curve is drawn beside the exact one.
TEST(BodePlot, DrawsTheStandardPartsCurveToo) {
  install_test::TemporaryFolder folder;
  const std::optional<Image> with_parts =
      plotted(folder, {"-R", "10k", "-F", "1k", "--series", "E6"});
  ASSERT_TRUE(with_parts.has_value());
  auto parts_pixels = [](const Image& image) {
    int n = 0;
    for (int y = PlotLayout::magnitude_top; y < PlotLayout::magnitude_bottom; ++y)
      for (int x = PlotLayout::left; x < PlotLayout::right; ++x)
        n += is_parts_curve(image.at(x, y));
    return n;
  };
  // 15 nF for 15.92 nF: fc 6 % high, so past fc the parts' curve lies above the exact one.
  EXPECT_GT(parts_pixels(*with_parts), 100);
  EXPECT_NEAR(magnitude(*with_parts, 0), -3.01, k_db_tolerance);
  const std::optional<Image> exact = plotted(folder, {"-R", "10k", "-C", "15n"});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(parts_pixels(*exact), 0);
}

}  // namespace
