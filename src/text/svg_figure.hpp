// Figures as SVG text: round axis ticks, equal-width bins, colour scales and a plot frame; no molecule.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo {

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `raw` (raw > 0 and
// finite); 1 otherwise.
double round_step(double raw);

// The decimals that write every multiple of round_step(raw) exactly: 1 for 0.5, 2 for 0.25.
int step_decimals(double raw);

// Ticks every `step` (a round_step of the range over count − 1 gaps) at the multiples of step
// inside [low, high], and the decimals that tell two neighbours apart.
struct AxisTicks {
  double step = 1;
  int decimals = 0;
  std::vector<double> values;
};
AxisTicks axis_ticks(double low, double high, int count);

struct Range {
  double low = 0, high = 1;
};
// [low, high] widened out to the multiples of the tick step that enclose it. An empty or
// one-value range (or a non-finite end) is widened around what there is, so an axis always
// has length.
Range rounded_range(double low, double high, int count);

// "%.*f", except that a value that rounds to zero is written "0" with its decimals, never "-0".
std::string format_fixed(double value, int decimals);

// Equal-width bins over [low, high]: bin k holds low + k·width ≤ v < low + (k + 1)·width, and
// the high edge itself belongs to the last bin, so the largest value is never lost. −1 for a
// value outside the range or not finite.
int bin_of(double value, double low, double high, int count);

// Bins of one width on an axis, counted from an edge at `origin`: `below` bins lie under it,
// and bin k is [origin + (k − below)·width, origin + (k − below + 1)·width). A value is placed
// by its distance from the origin, so that a value equal to a threshold drawn there always
// falls in the bin above it, as the strict tests reject it.
struct BinEdges {
  double origin = 0, width = 1;
  int below = 0, count = 1;
  double edge(int k) const { return origin + (k - below) * width; }
  double first() const { return edge(0); }
  double last() const { return edge(count); }
  // The bin of a value, the last edge itself in the last bin; −1 outside or not finite.
  int bin(double value) const;
};
// Bins over [low, high] at least `least` wide, with `edge` on a bin edge when it lies in
// (low, high], so that no bin holds values on both sides of a threshold drawn there. Values
// that come in steps of `quantum` (> 0) get bins of whole steps, shifted to put `edge` on an
// edge: bins of another width would hold unequal numbers of steps and show stripes that are
// not in the values. Otherwise the width divides edge − low and the bins start at low; where
// that would be narrower than `least`, the bins are shifted instead. A shifted first bin begins
// below low.
BinEdges bins_with_edge(double low, double high, double least, double edge, double quantum = 0);

struct Histogram {
  double low = 0, high = 1;
  std::vector<long> counts;
  long outside = 0;     // finite values beyond [low, high]
  long not_finite = 0;  // NaN and infinities
  void add(double value);
};
// The widest gap between two filled bins with none filled between them, as the span of both
// bins and the empty ones between: bins at least that wide hold a value wherever the filled
// ones lie around them. Gaps whose empty bins alone span more than `cap` are left out: they
// are gaps in the values, not in their sampling. 0 with fewer than two bins filled.
double widest_gap(const Histogram& h, double cap);

// Empty bins, then filled by add: for values read where they are kept, without a copy.
Histogram histogram(double low, double high, int count);
Histogram histogram(const std::vector<double>& values, double low, double high, int count);

// Counts of points on an nx × ny grid of equal bins; bin (i, j) is x bin i, y bin j.
struct DensityGrid {
  BinEdges x, y;
  int nx = 0, ny = 0;
  std::vector<long> counts;  // j·nx + i
  long outside = 0, not_finite = 0;
  long at(int i, int j) const { return counts[static_cast<size_t>(j) * nx + i]; }
  void add(double x_value, double y_value);
};
DensityGrid density_grid(const BinEdges& x, const BinEdges& y);
DensityGrid density_grid(Range x, Range y, int nx, int ny);
DensityGrid density_grid(const std::vector<double>& xs, const std::vector<double>& ys, Range x, Range y, int nx,
                         int ny);

struct Rgb {
  int r = 0, g = 0, b = 0;
};
std::string hex_colour(Rgb colour);  // "#rrggbb"
// A sequential scale from dark violet (0) through teal to yellow (1): its lightness rises
// evenly, so it reads in grey print and for colour-blind readers. t is clamped to [0, 1].
Rgb sequential_colour(double t);
// A count's place on a log scale from 1 (0) to max (1): density bins span several orders of
// magnitude, and a linear scale would leave all but the densest bins dark. 0 for counts of 1
// or less, whatever max is.
double log_fraction(long count, long max);
// Rank k of n on a hue ramp from red (rank 1) to blue (rank n).
Rgb rank_colour(int rank, int count);

// Text for HTML and SVG: & < > " and ' replaced by their entities.
std::string escape_html(std::string_view text);

// A plot: data ranges mapped onto a rectangle inside an SVG canvas of width × height, with the
// margins that hold the tick labels, the axis titles and a legend row above the plot.
struct PlotMargins {
  double left = 62, right = 16, top = 34, bottom = 48;
};

struct LegendItem {
  enum Mark { dot, box, line, dashed, hatched };
  Mark mark = box;
  std::string colour;  // "#rrggbb"; a hatched box's outline
  std::string label;
  std::string fill{};  // a hatched box's paint, such as hatch_fill(id)
};

class SvgPlot {
 public:
  SvgPlot(double width, double height, Range x, Range y, PlotMargins margins = {});
  // Data to canvas coordinates; y grows upwards in the data and downwards on the canvas.
  double x(double value) const;
  double y(double value) const;
  double left() const { return margins_.left; }
  double right() const { return width_ - margins_.right; }
  double top() const { return margins_.top; }
  double bottom() const { return height_ - margins_.bottom; }
  const Range& x_range() const { return x_; }
  const Range& y_range() const { return y_; }

  // Grid lines and labels at the ticks inside the ranges, the frame and both axis titles;
  // called before the data are drawn, so that they go over the grid.
  void axes(const AxisTicks& x_ticks, const AxisTicks& y_ticks, std::string_view x_title, std::string_view y_title);
  // One row of legend marks and labels above the plot, from its left edge.
  void legend(const std::vector<LegendItem>& items);
  // Elements appended as they are; coordinates come from x() and y().
  std::string& body() { return body_; }
  // The whole <svg> element: a title for screen readers, then what was drawn. `attributes`
  // go into the opening tag as they are.
  std::string svg(std::string_view title, std::string_view attributes = "") const;

 private:
  double width_, height_;
  Range x_, y_;
  PlotMargins margins_;
  std::string body_;
};

// A number with one decimal for canvas coordinates: tenths of a pixel are finer than any
// screen, and the figures of 54,000 poses must stay small.
std::string px(double value);

// A relative path as a URL path: every byte but the unreserved ones and '/' percent-encoded,
// so that '#', '?', '%' and blanks in file names do not end the link early.
std::string href(const std::string& path);

// The median of the finite values (the mean of the middle two for an even count), NaN when
// there is none.
double median(std::vector<double> values);

// Doubles as unsigned integers in the same order: −inf < … < −0 < +0 < … < +inf.
inline uint64_t order_key(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}
inline double from_order_key(uint64_t key) {
  const uint64_t bits = (key >> 63) != 0 ? key & ~(uint64_t{1} << 63) : ~key;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// What median gives for the values value(0) … value(count − 1), without a copy of them: each
// middle value found by halving the range of the keys, a pass over the values per halving, so
// that the figures of a large run need no array beside the run's own.
template <class Value>
double median_of(size_t count, Value value) {
  size_t finite = 0;
  uint64_t lowest = ~uint64_t{0}, highest = 0;
  for (size_t k = 0; k < count; ++k) {
    const double x = value(k);
    if (!std::isfinite(x)) continue;
    ++finite;
    lowest = std::min(lowest, order_key(x));
    highest = std::max(highest, order_key(x));
  }
  if (finite == 0) return std::nan("");
  // The finite value of rank r from 0: the least key with more than r values at or below it.
  auto of_rank = [&](size_t r) {
    uint64_t low = lowest, high = highest;
    while (low < high) {
      const uint64_t middle = low + (high - low) / 2;
      size_t at_or_below = 0;
      for (size_t k = 0; k < count; ++k) {
        const double x = value(k);
        if (std::isfinite(x) && order_key(x) <= middle) ++at_or_below;
      }
      if (at_or_below > r)
        high = middle;
      else
        low = middle + 1;
    }
    return from_order_key(low);
  };
  const size_t middle = finite / 2;
  const double upper = of_rank(middle);
  if (finite % 2 == 1) return upper;
  return (of_rank(middle - 1) + upper) / 2;
}
// The largest (smallest) finite value, or `otherwise` when there is none.
double finite_max(const std::vector<double>& values, double otherwise);
double finite_min(const std::vector<double>& values, double otherwise);

// Whole-number ticks for counts and ranks: never a step below 1.
AxisTicks count_ticks(double low, double high, int count);

// SVG elements with canvas coordinates; `extra` holds further attributes, as they are, each
// with its leading blank. A rect's edges are rounded to the tenth of a unit that px writes
// before its size is taken, so that two bins sharing an edge meet there exactly and no seam
// shows between them.
std::string svg_rect(double x0, double y0, double x1, double y1, const std::string& extra);
std::string svg_line(double x0, double y0, double x1, double y1, const std::string& extra);
// Text anchored "start", "middle" or "end" at (x, y), escaped.
std::string svg_label(double x, double y, const char* anchor, const std::string& text, const std::string& extra = "");

// Attributes of a label drawn over bins or dots: a white halo painted under the glyphs, so
// that the text reads over any colour of the figure.
constexpr const char* label_halo =
    " paint-order=\"stroke\" stroke=\"#fff\" stroke-width=\"4\" stroke-linejoin=\"round\"";
// No text metrics here: an average glyph of 6.6 units at the 12-unit size, 7.2 in bold.
double label_width(const std::string& text, bool bold = false);

// A pattern of diagonal lines in `colour`, defined under `id` (unique in the page), and the
// paint that fills a shape with it: a hatched region leaves the colours under it readable,
// where a tint would shift them off their scale.
std::string hatch_pattern(const std::string& id, const std::string& colour);
std::string hatch_fill(const std::string& id);

}  // namespace ruvo
