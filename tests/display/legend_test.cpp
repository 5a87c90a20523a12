/*
 * Checks the numbers and the picture of a legend: axis ticks, colour scale values, tick labels and
 * the scale drawn beside a surface. The tick tests are tables of pure calls with inputs and the
 * exact results wanted. The picture test needs a Qt application and a view that has been fitted,
 * cleared and drawn, in that order, before the scale is added. It then compares the surface part
 * and searches only the strip to its right.
 */
#include "display/legend.h"

#include <gtest/gtest.h>

#include "display/palette.h"
#include "display/view.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(Ticks, LinearAxesStepByOneTwoOrFiveTimesAPowerOfTen) {
  // Ranges of the history plot: cycles (whole steps), percentages, stresses,
  // compliances, and small and signed values.
  struct Case {
    // The axis takes the finest 1-2-5 step whose widened range has at most maxTicks ticks, and
    // none below minStep. For 3927 to 4139 with 6 ticks, a step of 20 would need 12, so 50 is
    // used, from 3900 to 4150.
    double lo, hi;
    int maxTicks;
    double minStep;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0, 135, 11, 1, {0, 20, 40, 60, 80, 100, 120, 140}},
      {0, 3, 11, 1, {0, 1, 2, 3}},
      {0, 1, 11, 1, {0, 1}},  // one cycle: no fractions of a cycle
      {0, 100, 6, 0, {0, 20, 40, 60, 80, 100}},
      {3927, 4139, 6, 0, {3900, 3950, 4000, 4050, 4100, 4150}},
      {49.3, 100, 6, 0, {40, 60, 80, 100}},
      {6.85e6, 9.41e6, 6, 0, {6e6, 7e6, 8e6, 9e6, 1e7}},
      {0.0123, 0.0171, 6, 0, {0.012, 0.014, 0.016, 0.018}},
      {-0.35, 0.8, 6, 0, {-0.5, 0, 0.5, 1}},
      {0, 0, 6, 0, {-1, -0.5, 0, 0.5, 1}},  // a flat line still gets a range
  };
  for (const Case& c : cases) {
    const display::Axis axis = display::LinearAxis(c.lo, c.hi, c.maxTicks, c.minStep);
    // Compared without tolerance: a tick such as 0.014 must be the very double its literal gives,
    // free of summed rounding.
    EXPECT_EQ(axis.Ticks, c.ticks) << c.lo << " .. " << c.hi;
    EXPECT_EQ(axis.Lo, c.ticks.front());
    EXPECT_EQ(axis.Hi, c.ticks.back());
  }
  const display::Axis flat = display::LinearAxis(4000, 4000, 6);
  EXPECT_LT(flat.Lo, 4000);
  EXPECT_GT(flat.Hi, 4000);
}

// The ends move out to powers of ten: 0.5 to 2000 becomes 0.1 to 1e4. That is five decades, so 2
// and 5 are left out; ends already on a decade, as 10 and 100, stay.
TEST(Ticks, LogAxesHaveDecadesAndTwoAndFiveOnShortSpans) {
  EXPECT_EQ(display::LogAxis(3.2e6, 4.1e7).Ticks, (std::vector<double>{1e6, 2e6, 5e6, 1e7, 2e7, 5e7, 1e8}));
  EXPECT_EQ(display::LogAxis(0.5, 2000).Ticks, (std::vector<double>{0.1, 1, 10, 100, 1000, 1e4}));
  EXPECT_EQ(display::LogAxis(10, 100).Ticks, (std::vector<double>{10, 20, 50, 100}));
}

// Unlike an axis, the scale never passes the largest value: 0.99 ends at 0.8. A maximum of 0
// yields the single value 0.
TEST(Ticks, ColourScaleGetsThreeToFiveRoundValuesUpToTheLargest) {
  const std::pair<double, std::vector<double>> cases[] = {
      {4351.7, {0, 1000, 2000, 3000, 4000}},
      {1.0, {0, 0.5, 1}},
      {0.99, {0, 0.2, 0.4, 0.6, 0.8}},
      {2.6, {0, 1, 2}},
      {120, {0, 50, 100}},
      {5e6, {0, 2e6, 4e6}},
      {0.0034, {0, 0.001, 0.002, 0.003}},
      {0, {0}},
  };
  for (const auto& [max, want] : cases) EXPECT_EQ(display::ScaleValues(max), want) << max;
}

TEST(Ticks, LabelsCarryTheDecimalsOfTheStep) {
  const std::tuple<double, double, const char*> cases[] = {
      {0.30000000000000004, 0.1, "0.3"}, {120, 20, "120"},    {0.015, 0.005, "0.015"},
      {-0.4, 0.4, "-0.4"},               {2.5e6, 5e5, "2.5e6"}, {1e7, 1e6, "1.0e7"},
      {0.00025, 5e-5, "2.5e-4"},         {0, 0.1, "0"},
  };
  for (const auto& [value, step, want] : cases) EXPECT_EQ(display::TickLabel(value, step), want) << value;
}

TEST(AnnotatedPicture, KeepsTheSurfacePixelForPixelAndAddsTheScaleBesideIt) {
  EnsureGuiApplication();
  display::View view;
  model::Grid grid = MakeGrid(4, 6);
  display::FitView(view, grid);
  display::ClearView(view);
  display::DrawMesh(view, grid);
  display::PaletteTable palette;
  display::UseRampPalette(palette);
  const QImage picture = display::AnnotatedPicture(view.Surface, palette, 4351.7, {"Cycle 3", "RR 0.02"});
  ASSERT_EQ(picture.width(), display::DefaultWidth + display::LegendWidth);
  ASSERT_EQ(picture.height(), display::DefaultHeight);
  EXPECT_EQ(picture.copy(0, 0, display::DefaultWidth, display::DefaultHeight),
            view.Surface.convertToFormat(picture.format()));
  // The bar runs from the palette's first colour at the bottom to its last at the top.
  auto has = [&](QRgb colour) {
    for (int y = 0; y < picture.height(); ++y)
      for (int x = display::DefaultWidth; x < picture.width(); ++x)
        if ((picture.pixel(x, y) & 0xFFFFFFu) == colour) return true;
    return false;
  };
  EXPECT_TRUE(has(palette.Entries[0]));
  EXPECT_TRUE(has(palette.Entries[100]));
  EXPECT_TRUE(has(palette.Entries[200]));
  // Rows are scanned downwards, so highest keeps the first row with the last colour and lowest the
  // final row with entry 1. If entry 1 is missing, lowest stays -1 and the comparison fails.
  int lowest = -1, highest = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = display::DefaultWidth; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y) & 0xFFFFFFu;
      if (c == palette.Entries[200] && highest < 0) highest = y;
      if (c == palette.Entries[1]) lowest = y;
    }
  EXPECT_LT(highest, lowest);
}
