// The figure builders of the run report: round steps and ticks, ranges, bins, colour scales, text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "text/svg_figure.hpp"

namespace ruvo {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Relative luminance of an sRGB colour, as print in grey would show it.
double luminance(Rgb c) {
  auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

}  // namespace

TEST(RoundStep, SmallestRoundNumberAtLeastTheRawStep) {
  const struct {
    double raw, step;
    int decimals;
  } cases[] = {{0.45, 0.5, 1}, {1, 1, 0},       {0.1, 0.1, 1}, {0.11, 0.2, 1},    {2.1, 2.5, 1},     {3, 5, 0},
               {7, 10, 0},     {25, 25, 0},     {26, 50, 0},   {0.0492, 0.05, 2}, {0.024, 0.025, 3}, {1e-7, 1e-7, 7},
               {123, 200, 0},  {1000, 1000, 0}, {0, 1, 0},     {-3, 1, 0},        {inf, 1, 0},       {nan, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_DOUBLE_EQ(round_step(c.raw), c.step);
    EXPECT_EQ(step_decimals(c.raw), c.decimals);
  }
}

TEST(AxisTicks, RoundMultiplesInsideTheRange) {
  const struct {
    double low, high;
    int count;
    double step;
    int decimals;
    std::vector<double> values;
  } cases[] = {
      {0, 3.15, 8, 0.5, 1, {0, 0.5, 1, 1.5, 2, 2.5, 3}},
      {0, 80, 7, 20, 0, {0, 20, 40, 60, 80}},
      {800, 1800, 7, 200, 0, {800, 1000, 1200, 1400, 1600, 1800}},
      {-1, 1, 5, 0.5, 1, {-1, -0.5, 0, 0.5, 1}},
      {0.1, 0.35, 6, 0.05, 2, {0.1, 0.15, 0.2, 0.25, 0.3, 0.35}},
      {0, 1.5, 7, 0.25, 2, {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5}},
      {-7.3, 12.9, 6, 5, 0, {-5, 0, 5, 10}},
      {1e-3, 4e-3, 4, 1e-3, 3, {1e-3, 2e-3, 3e-3, 4e-3}},
      // No length, or no range at all: the one value, or nothing.
      {5, 5, 6, 1, 0, {5}},
      {nan, 1, 6, 1, 0, {}},
      {0, inf, 6, 1, 0, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
    const AxisTicks ticks = axis_ticks(c.low, c.high, c.count);
    EXPECT_DOUBLE_EQ(ticks.step, c.step);
    EXPECT_EQ(ticks.decimals, c.decimals);
    ASSERT_EQ(ticks.values.size(), c.values.size());
    std::set<std::string> labels;
    for (size_t k = 0; k < c.values.size(); ++k) {
      EXPECT_NEAR(ticks.values[k], c.values[k], 1e-12 * std::max(1.0, std::fabs(c.values[k])));
      labels.insert(format_fixed(ticks.values[k], ticks.decimals));
    }
    // Neighbours never share a label, and the zero tick is never written "-0".
    EXPECT_EQ(labels.size(), c.values.size());
    EXPECT_EQ(labels.count("-0"), 0u);
  }
}

TEST(RoundedRange, WidenedToWholeStepsAndNeverEmpty) {
  const struct {
    double low, high, rounded_low, rounded_high;
  } cases[] = {
      {0, 76.8, 0, 80},       {1400.2, 1792.4, 1400, 1800},
      {-0.3, 2.2, -0.5, 2.5}, {2.2, -0.3, -0.5, 2.5},
      {0, 0, 0, 1},           {nan, nan, 0, 1},
      {inf, -inf, 0, 1},      {0, 1e-9, 0, 1e-9},
      {3, 3, 2.4, 3.6},       {nan, 4, 3.4, 4.6},
      {0.2, 0.2, 0, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
    const Range r = rounded_range(c.low, c.high, 6);
    EXPECT_NEAR(r.low, c.rounded_low, 1e-12);
    EXPECT_NEAR(r.high, c.rounded_high, 1e-12);
    EXPECT_GT(r.high, r.low);
  }
}

TEST(FormatFixed, NoNegativeZero) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{-0.0001, 3, "0.000"}, {-0.0, 1, "0.0"},    {-0.04, 1, "0.0"},  {-0.05001, 1, "-0.1"},
               {1.5, 2, "1.50"},      {-12.345, 0, "-12"}, {1e6, 0, "1000000"}};
  for (const auto& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
  const struct {
    double value;
    const char* text;
  } coordinates[] = {{12.0, "12"}, {-0.04, "0"}, {3.14159, "3.1"}, {-17.96, "-18"}, {600.06, "600.1"}};
  for (const auto& c : coordinates) EXPECT_EQ(px(c.value), c.text) << c.value;
}

TEST(Binning, EdgesBelongToTheUpperBinAndTheTopToTheLast) {
  const struct {
    double value;
    int bin;
  } cases[] = {{0, 0},    {0.05, 0},    {0.1, 1},        {0.3, 3},  {0.7, 7},  {0.95, 9}, {1.0, 9},
               {-0.0, 0}, {-1e-12, -1}, {1.0000001, -1}, {nan, -1}, {inf, -1}, {-inf, -1}};
  for (const auto& c : cases) EXPECT_EQ(bin_of(c.value, 0, 1, 10), c.bin) << c.value;
  EXPECT_EQ(bin_of(0.5, 0, 1, 0), -1);
  EXPECT_EQ(bin_of(0.5, 0.5, 0.5, 4), -1);

  // Every value is counted once: in a bin, outside, or as not finite.
  const std::vector<double> values = {0, 0.5, 1, 1, 2, -1, nan, inf, 0.49999};
  const Histogram h = histogram(values, 0, 1, 2);
  EXPECT_EQ(h.counts, (std::vector<long>{2, 3}));
  EXPECT_EQ(h.outside, 2);
  EXPECT_EQ(h.not_finite, 2);
}

TEST(Binning, DensityGridCountsEachPointOnce) {
  // x over [0, 3] in 3 bins, y over [0, 2] in 2 bins.
  const std::vector<double> xs = {0, 0.5, 2.9, 3, 1.5, 1.5, -0.1, 1, nan, 2};
  const std::vector<double> ys = {0, 1.9, 2, 0, 1, 1, 1, 5, 1, inf};
  const DensityGrid grid = density_grid(xs, ys, {0, 3}, {0, 2}, 3, 2);
  const long expected[2][3] = {{1, 0, 1}, {1, 2, 1}};  // [j][i]
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(grid.at(i, j), expected[j][i]) << i << "," << j;
  EXPECT_EQ(grid.outside, 2);     // x = -0.1 and y = 5
  EXPECT_EQ(grid.not_finite, 2);  // x = NaN and y = inf
  // Unequal lengths: the points that have both coordinates.
  EXPECT_EQ(density_grid({0.5, 0.5, 0.5}, {0.5}, {0, 1}, {0, 1}, 1, 1).at(0, 0), 1);
}

// A threshold on a bin edge: -o values against z-off bins of whole grid steps (1.2 Å) or of a
// free width, over the zoom window of the default -o and beyond it.
TEST(Binning, ThresholdOnABinEdge) {
  const struct {
    double high, least, edge, quantum;
    double first, width, last;
  } cases[] = {
      // Whole steps of 1.2, shifted so that the threshold is an edge; the first bin starts at
      // or below 0.
      {15, 0.75, 5, 1.2, -1, 1.2, 15.8},
      {15, 0.75, 4.8, 1.2, 0, 1.2, 15.6},
      {15, 0.75, 0.5, 1.2, -0.7, 1.2, 16.1},
      {15, 0.75, 15, 1.2, -0.6, 1.2, 15},
      {15, 1.5, 5, 1.2, -2.2, 2.4, 17},
      {30, 1.2, 7.3, 1.2, -1.1, 1.2, 30.1},
      // A threshold beyond the axis, or none: whole steps from 0.
      {15, 0.75, 20, 1.2, 0, 1.2, 15.6},
      {15, 0.75, nan, 1.2, 0, 1.2, 15.6},
      {15, 0.75, 0, 1.2, 0, 1.2, 15.6},
      // A free width: the least that divides the threshold, from 0.
      {15, 0.75, 5, 0, 0, 5.0 / 6, 15},
      {15, 0.75, 3, 0, 0, 0.75, 15},
      {3.15, 0.1, 0.5, 0, 0, 0.1, 3.2},
      {3.15, 0.1, 0.35, 0, 0, 0.35 / 3, 3.15},
      {3.15, 0.05, 3.0, 0, 0, 0.05, 3.15},
      // Narrower than `least` below the threshold: shifted instead.
      {15, 0.75, 0.5, 0, -0.25, 0.75, 15.5},
      {15, 0.75, -inf, 0, 0, 0.75, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " over 0.." << c.high << ", quantum " << c.quantum);
    const BinEdges bins = bins_with_edge(0, c.high, c.least, c.edge, c.quantum);
    EXPECT_NEAR(bins.first(), c.first, 1e-9);
    EXPECT_NEAR(bins.width, c.width, 1e-12);
    EXPECT_NEAR(bins.last(), c.last, 1e-9);
    EXPECT_EQ(bins.count, static_cast<int>(std::lround((c.last - c.first) / c.width)));
    // No bin holds values on both sides of a threshold inside the axis.
    if (std::isfinite(c.edge) && c.edge > 0 && c.edge <= c.high) {
      bool on_an_edge = false;
      for (int k = 0; k <= bins.count; ++k) on_an_edge = on_an_edge || std::fabs(bins.edge(k) - c.edge) < 1e-9;
      EXPECT_TRUE(on_an_edge);
    }
    if (c.quantum > 0) {
      EXPECT_NEAR(std::remainder(bins.width, c.quantum), 0, 1e-9);
    }
  }
}

// A value equal to the threshold falls in the bin above it, as the strict tests reject it; the
// value just under it in the bin below. Thresholds are floats, as -a and -o are.
TEST(Binning, AValueOnTheThresholdFallsAbove) {
  for (const float threshold : {5.0f, 3.3f, 0.35f, 7.7f, 0.1f, 12.9f}) {
    for (const double quantum : {0.0, 1.2, 0.7}) {
      SCOPED_TRACE(testing::Message() << threshold << ", quantum " << quantum);
      const BinEdges bins = bins_with_edge(0, 3 * threshold, threshold / 4, threshold, quantum);
      const int above = bins.bin(threshold);
      ASSERT_GE(above, 1);
      EXPECT_NEAR(bins.edge(above), threshold, 1e-9);
      EXPECT_EQ(bins.bin(std::nextafter(double(threshold), 0.0)), above - 1);
      EXPECT_EQ(bins.bin(std::nextafter(threshold, 0.0f)), above - 1);
    }
  }
  const BinEdges bins = bins_with_edge(0, 15, 0.75, 5, 1.2);  // -1 to 15.8 in 14 bins
  EXPECT_EQ(bins.bin(0), 0);
  EXPECT_EQ(bins.bin(0.2), 1);
  EXPECT_EQ(bins.bin(bins.last()), bins.count - 1);
  EXPECT_EQ(bins.bin(15.81), -1);
  EXPECT_EQ(bins.bin(-1.01), -1);
  EXPECT_EQ(bins.bin(nan), -1);
  EXPECT_EQ(bins.bin(inf), -1);
}

// The sampling gap: the widest span of two filled bins and the empty ones between them.
TEST(Binning, WidestGapBetweenFilledBins) {
  Histogram h = histogram(0, 0.7, 7);  // bins of 0.1
  for (double value : {0.05, 0.35, 0.45, 0.61}) h.add(value);
  // Filled: 0, 3, 4, 6. Spans: 0–3 is 0.4 (0.2 empty), 3–4 is 0.2, 4–6 is 0.3 (0.1 empty).
  EXPECT_NEAR(widest_gap(h, 1), 0.4, 1e-12);
  EXPECT_NEAR(widest_gap(h, 0.15), 0.3, 1e-12);
  EXPECT_NEAR(widest_gap(h, 0), 0.2, 1e-12);
  EXPECT_EQ(widest_gap(histogram({0.3}, 0, 0.7, 7), 1), 0);
  EXPECT_EQ(widest_gap(histogram(0, 1, 0), 1), 0);
  // Values this far apart at most: bins of that width hold one wherever the values lie.
  const std::vector<double> values = {0.012, 0.093, 0.101, 0.188, 0.27, 0.2701, 0.33};
  const double gap = widest_gap(histogram(values, 0, 0.4, 400), 0.3);
  double widest = 0;
  for (size_t k = 1; k < values.size(); ++k) widest = std::max(widest, values[k] - values[k - 1]);
  EXPECT_GE(gap, widest);
  EXPECT_LE(gap, widest + 2 * 0.001);
}

// The median written plainly: the finite values sorted, the middle one or the mean of two.
double sorted_median(std::vector<double> values) {
  std::vector<double> finite;
  for (double x : values)
    if (std::isfinite(x)) finite.push_back(x);
  if (finite.empty()) return nan;
  std::sort(finite.begin(), finite.end());
  const size_t m = finite.size() / 2;
  return finite.size() % 2 == 1 ? finite[m] : (finite[m - 1] + finite[m]) / 2;
}

// median_of finds the middle values by counting, with no copy: against the sort, and against
// median, on odd and even counts, ties, signs, values a bit apart, and what is not finite.
TEST(Median, ByCountingAsBySorting) {
  const std::vector<std::vector<double>> cases = {
      {},
      {nan, inf, -inf},
      {3},
      {2, 1},
      {5, -1, 3, 3, 3, 0},
      {-2.5, -1e-300, 1e-300, 7, nan, 4},
      {1, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 1},
      {-0.0, 0.0, -0.0},
      {1e308, -1e308, 1e308, inf},
      {20.001, 19.999, 20.0, 17.32, 25.5, 20.0005, 18, 22},
  };
  for (const auto& values : cases) {
    SCOPED_TRACE(testing::PrintToString(values));
    const double by_counting = median_of(values.size(), [&values](size_t k) { return values[k]; });
    const double expected = sorted_median(values);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(by_counting));
      EXPECT_TRUE(std::isnan(median(values)));
    } else {
      EXPECT_EQ(by_counting, expected);
      EXPECT_EQ(median(values), expected);
    }
  }
  // 10,001 values of a scrambled order: the middle one is 5000.
  std::vector<double> many;
  for (int k = 0; k <= 10000; ++k) many.push_back(double((k * 7919) % 10001));
  EXPECT_EQ(median_of(many.size(), [&many](size_t k) { return many[k]; }), 5000);
}

TEST(Median, OrderKeysKeepTheOrderOfDoubles) {
  const double ordered[] = {-inf, -1e308, -1, -1e-310, -0.0, 0.0, 1e-310, 1, 1e308, inf};
  for (size_t k = 0; k + 1 < std::size(ordered); ++k) {
    EXPECT_LT(order_key(ordered[k]), order_key(ordered[k + 1])) << ordered[k];
    EXPECT_EQ(std::signbit(from_order_key(order_key(ordered[k]))), std::signbit(ordered[k]));
    EXPECT_EQ(from_order_key(order_key(ordered[k])), ordered[k]);
  }
}

TEST(ColourScale, SequentialLightnessRisesEvenlyAndClamps) {
  EXPECT_EQ(hex_colour(sequential_colour(0)), "#440154");
  EXPECT_EQ(hex_colour(sequential_colour(1)), "#fde725");
  EXPECT_EQ(hex_colour(sequential_colour(-3)), "#440154");
  EXPECT_EQ(hex_colour(sequential_colour(7)), "#fde725");
  EXPECT_EQ(hex_colour(sequential_colour(nan)), "#440154");
  double previous = -1;
  for (int k = 0; k <= 40; ++k) {
    const double l = luminance(sequential_colour(k / 40.0));
    EXPECT_GT(l, previous) << k;
    previous = l;
  }
  EXPECT_EQ(hex_colour({300, -5, 16}), "#ff0010");
}

TEST(ColourScale, CountsOnALogScale) {
  const struct {
    long count, max;
    double t;
  } cases[] = {{1, 100, 0}, {10, 100, 0.5}, {100, 100, 1}, {200, 100, 1},
               {0, 100, 0}, {5, 1, 0},      {1, 1, 0},     {3, 9, 0.5}};
  for (const auto& c : cases) EXPECT_NEAR(log_fraction(c.count, c.max), c.t, 1e-12) << c.count << "/" << c.max;
}

TEST(ColourScale, RanksRunFromRedToBlueAndStayApart) {
  const Rgb first = rank_colour(1, 10), last = rank_colour(10, 10);
  EXPECT_GT(first.r, 200);
  EXPECT_LT(first.b, 60);
  EXPECT_GT(last.b, 200);
  EXPECT_LT(last.r, 60);
  EXPECT_EQ(hex_colour(rank_colour(1, 1)), hex_colour(first));
  std::set<std::string> colours;
  for (int rank = 1; rank <= 10; ++rank) colours.insert(hex_colour(rank_colour(rank, 10)));
  EXPECT_EQ(colours.size(), 10u);
}

TEST(EscapeHtml, MarkupCharactersBecomeEntities) {
  EXPECT_EQ(escape_html("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  EXPECT_EQ(escape_html("Å 0.5 rad"), "Å 0.5 rad");
  EXPECT_EQ(escape_html(""), "");
}

TEST(SvgPlot, DataRangesMapOntoThePlotAndTicksOutsideAreLeftOut) {
  SvgPlot plot(600, 400, {0, 10}, {-5, 5});
  EXPECT_DOUBLE_EQ(plot.x(0), plot.left());
  EXPECT_DOUBLE_EQ(plot.x(10), plot.right());
  EXPECT_DOUBLE_EQ(plot.y(-5), plot.bottom());
  EXPECT_DOUBLE_EQ(plot.y(5), plot.top());
  EXPECT_DOUBLE_EQ(plot.y(0), (plot.top() + plot.bottom()) / 2);
  AxisTicks x_ticks = axis_ticks(0, 10, 6);
  x_ticks.values.push_back(12);  // beyond the range: no label
  plot.axes(x_ticks, axis_ticks(-5, 5, 6), "z-tor (rad)", "a < b");
  const std::string svg = plot.svg("title & more", "class=\"t\"");
  EXPECT_EQ(svg.rfind("<svg viewBox=\"0 0 600 400\"", 0), 0u);
  EXPECT_NE(svg.find("class=\"t\""), std::string::npos);
  EXPECT_NE(svg.find("<title>title &amp; more</title>"), std::string::npos);
  EXPECT_NE(svg.find(">a &lt; b</text>"), std::string::npos);
  EXPECT_NE(svg.find(">10</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">12</text>"), std::string::npos);
  EXPECT_NE(svg.find(">-4</text>"), std::string::npos);
  // Inline in a page: no namespace URL, nothing that could be fetched.
  EXPECT_EQ(svg.find("http"), std::string::npos);
}

}  // namespace ruvo
