// Axis ticks, bins, colour scales and the SVG plot frame of the run report's figures.
#include "text/svg_figure.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace ruvo {

namespace {

// A round step as mantissa (1, 2, 2.5 or 5) and power of ten.
struct RoundStep {
  // The defaults make value() 1, the step that round_step_parts hands back for zero, negative,
  // infinite or NaN input.
  double mantissa = 1;
  int exponent = 0;
  double value() const {
    // Dividing by an exact power of ten rounds once: 0.1 is the double nearest to a tenth.
    return exponent >= 0 ? mantissa * std::pow(10.0, exponent) : mantissa / std::pow(10.0, -exponent);
  }
};

// Keeps mantissa and exponent apart so that step_decimals can read the decimals off them. For raw
// = 30 the exponent is 1; 10, 20 and 25 are too small, so the step is 5 and 1, which is 50.
RoundStep round_step_parts(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return {};
  int exponent = static_cast<int>(std::floor(std::log10(raw)));
  RoundStep step{1, exponent};
  // log10 may land a hair off for exact powers of ten: let the mantissa loop settle it.
  if (step.value() > raw * (1 + 1e-12)) step.exponent = --exponent;
  // The tolerance accepts a step a rounding error below raw, so a step passed in again comes out
  // unchanged; axis_ticks relies on that when it asks step_decimals about its own step.
  for (double mantissa : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step.mantissa = mantissa;
    if (step.value() >= raw * (1 - 1e-12)) break;
  }
  // Ten times a power is rewritten as one times the next, or the decimals would be one too many:
  // 0.07 ends at 10 and -2, becomes 1 and -1, and 0.1 is written with one decimal.
  if (step.mantissa == 10.0) step = {1, exponent + 1};
  return step;
}

// The text is escaped here, while anchor and extra go in as they are, so extra has to bring its
// own leading blank.
void append_text(std::string& out, double x, double y, const char* anchor, std::string_view text,
                 const char* extra = "") {
  out += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         escape_html(text) + "</text>";
}

}  // namespace

double round_step(double raw) { return round_step_parts(raw).value(); }

int step_decimals(double raw) {
  const RoundStep step = round_step_parts(raw);
  // The mantissa 2.5 has a digit after the point and needs one decimal more than its exponent
  // says: 0.25 is 2.5 and -1, giving 2, while 25 is 2.5 and 1, giving 0.
  return std::max(0, -step.exponent + (step.mantissa == 2.5 ? 1 : 0));
}

AxisTicks axis_ticks(double low, double high, int count) {
  AxisTicks ticks;
  // Without a length there is no step to derive: step stays 1, decimals stay 0, and a finite low
  // becomes the single tick. Written as !(high > low), the test would also catch NaN.
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) {
    if (std::isfinite(low)) ticks.values.push_back(low);
    return ticks;
  }
  // A count of 1 or less is treated as one gap, which avoids dividing by zero. For 0 to 7 and
  // count 5, 7 / 4 = 1.75 becomes a step of 2 with ticks at 0, 2, 4 and 6.
  const RoundStep step = round_step_parts((high - low) / std::max(1, count - 1));
  ticks.step = step.value();
  ticks.decimals = step_decimals(ticks.step);
  // Whole multiples of the step, each computed from its index: adding steps would drift.
  const double first = std::ceil(low / ticks.step - 1e-9);
  // The slack of a billionth of a step keeps a tick at high when the product lands just above it.
  for (double k = first; k * ticks.step <= high + ticks.step * 1e-9; ++k) {
    const double value = k * ticks.step;
    // ceil of a small negative number gives -0.0, which compares equal to 0; storing a plain 0.0
    // drops that sign.
    ticks.values.push_back(k == 0 ? 0.0 : value);
  }
  return ticks;
}

Range rounded_range(double low, double high, int count) {
  // A non-finite end takes the value of the other one. If low is still not finite afterwards, both
  // ends were unusable and the default range 0 to 1 is returned.
  if (!std::isfinite(low)) low = high;
  if (!std::isfinite(high)) high = low;
  if (!std::isfinite(low)) return {};
  if (high < low) std::swap(low, high);
  if (!(high > low)) {
    // One value: a range around it, a unit wide or a tenth of the value, whichever is wider.
    const double half = std::max(std::fabs(low) * 0.05, 0.5);
    // A value that is not negative gets no negative axis: 0.3 has a half width of 0.5 and gives 0
    // to 1.3, whereas 100 has 5 and gives 95 to 105.
    if (low >= 0 && low - half < 0) {
      high = low + 2 * half;
      low = 0;
    } else {
      high = low + half;
      low -= half;
    }
  }
  // 3 to 97 with count 6 has a step of 20 and becomes 0 to 100. The 1e-9 keeps an end that already
  // lies on a multiple from being pushed out a whole step by rounding error.
  const double step = axis_ticks(low, high, count).step;
  return {std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step};
}

std::string format_fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // Drops the minus when nothing but zeros and the point follow it: -0.04 with one decimal prints
  // as "-0.0" and is returned as "0.0".
  if (text[0] == '-' && std::string_view(text + 1).find_first_not_of("0.") == std::string_view::npos) return text + 1;
  return text;
}

int bin_of(double value, double low, double high, int count) {
  if (count <= 0 || !std::isfinite(value) || value < low || value > high || !(high > low)) return -1;
  if (value == high) return count - 1;
  // 7.5 in four bins over 0 to 10 gives 0.75 * 4 = 3. The clamp catches a value just below high
  // whose quotient rounds up to count.
  const int k = static_cast<int>(std::floor((value - low) / (high - low) * count));
  return std::clamp(k, 0, count - 1);
}

int BinEdges::bin(double value) const {
  if (!std::isfinite(value) || count <= 0 || !(width > 0)) return -1;
  // Negative below the origin: with origin 5, width 2 and below 2, the value 2 is floor(-1.5) = -2
  // steps away and falls in bin 0.
  const double steps = std::floor((value - origin) / width);
  // Checked as a double because converting one that does not fit an int is undefined. The bounds
  // are deliberately loose; the exact limits are tested on k below.
  if (!(steps >= -1.0 - below && steps <= double(count))) return -1;
  const int k = below + static_cast<int>(steps);
  // The last edge belongs to the last bin, and so does a value a rounding error beyond it.
  if (k == count && value <= last() + width * 1e-9) return count - 1;
  return k >= 0 && k < count ? k : -1;
}

BinEdges bins_with_edge(double low, double high, double least, double edge, double quantum) {
  BinEdges bins;
  bins.origin = low;
  // An unusable range leaves a single bin of width 1 starting at low.
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) return bins;
  if (!(least > 0) || !std::isfinite(least)) least = high - low;
  // With a least of 0.25 and a quantum of 0.1, the width is three steps, 0.3.
  const bool quantised = quantum > 0 && std::isfinite(quantum);
  // A whole number of steps, the least not below `least`.
  bins.width = quantised ? std::max(1.0, std::ceil(least / quantum - 1e-9)) * quantum : least;
  const double span = edge - low;
  if (std::isfinite(edge) && span > 0 && edge <= high) {
    // The edge is reached by stretching the width: low 0, edge 10 and least 3 give three bins of
    // 3.33 up to the edge. Rounding the number of bins down is what keeps the width from falling
    // below least.
    if (!quantised && span >= least * (1 - 1e-12)) {
      bins.width = span / std::floor(span / least + 1e-9);
    } else {
      // Here the width stays and the bins move: low 0, edge 5 and width 2 need three bins under
      // the edge, so the first one begins at -1.
      bins.origin = edge;
      bins.below = static_cast<int>(std::ceil(span / bins.width - 1e-9));
    }
  }
  // Bins from the origin up to high. When the edge equals high this is 0 and the bins below it
  // suffice; without bins below, at least one is made.
  const double above = (high - bins.origin) / bins.width;
  bins.count = bins.below + std::max(bins.below > 0 ? 0 : 1, static_cast<int>(std::ceil(above - 1e-9)));
  // The last edge at or beyond high, but for the rounding of the width.
  while (bins.last() < high - bins.width * 1e-9) ++bins.count;
  return bins;
}

double widest_gap(const Histogram& h, double cap) {
  const size_t count = h.counts.size();
  if (count == 0) return 0;
  const double width = (h.high - h.low) / double(count);
  double widest = 0;
  size_t previous = count;  // the last filled bin seen, none yet
  for (size_t k = 0; k < count; ++k) {
    if (h.counts[k] == 0) continue;
    // Counts 3, 0, 0, 2 in bins of width 1 have two empty bins, compared with cap as 2, and a span
    // of 4. Two filled neighbours span two widths.
    if (previous < count && double(k - previous - 1) * width <= cap)
      widest = std::max(widest, double(k - previous + 1) * width);
    // Moves on even when the gap was over cap, so the next gap is measured from this bin.
    previous = k;
  }
  return widest;
}

Histogram histogram(double low, double high, int count) {
  Histogram h;
  h.low = low;
  h.high = high;
  // A negative count would turn into a huge size_t. With no bins, bin_of returns -1 and finite
  // values are counted as outside.
  h.counts.assign(static_cast<size_t>(std::max(count, 0)), 0);
  return h;
}

void Histogram::add(double value) {
  // bin_of returns -1 both for values out of range and for non-finite ones; the tests below tell
  // them apart, so a value raises exactly one counter.
  const int k = bin_of(value, low, high, static_cast<int>(counts.size()));
  if (k >= 0)
    ++counts[static_cast<size_t>(k)];
  else if (std::isfinite(value))
    ++outside;
  else
    ++not_finite;
}

Histogram histogram(const std::vector<double>& values, double low, double high, int count) {
  Histogram h = histogram(low, high, count);
  for (double v : values) h.add(v);
  return h;
}

DensityGrid density_grid(const BinEdges& x, const BinEdges& y) {
  DensityGrid grid;
  grid.x = x;
  grid.y = y;
  // at and add compute their index from nx, so nx must keep matching the size of counts once this
  // is done.
  grid.nx = std::max(x.count, 0);
  grid.ny = std::max(y.count, 0);
  grid.counts.assign(static_cast<size_t>(grid.nx) * static_cast<size_t>(grid.ny), 0);
  return grid;
}

DensityGrid density_grid(Range x, Range y, int nx, int ny) {
  auto equal_bins = [](Range r, int n) {
    BinEdges bins;
    bins.origin = r.low;
    bins.count = std::max(n, 0);
    // With n of 0 or a range without length the width is 0, which BinEdges::bin rejects: finite
    // points are then counted as outside.
    bins.width = n > 0 ? (r.high - r.low) / n : 0;
    return bins;
  };
  return density_grid(equal_bins(x, nx), equal_bins(y, ny));
}

void DensityGrid::add(double x_value, double y_value) {
  if (!std::isfinite(x_value) || !std::isfinite(y_value)) {
    ++not_finite;
    return;
  }
  const int i = x.bin(x_value);
  const int j = y.bin(y_value);
  if (i < 0 || j < 0)
    ++outside;
  else
    ++counts[static_cast<size_t>(j) * nx + i];
}

DensityGrid density_grid(const std::vector<double>& xs, const std::vector<double>& ys, Range x, Range y, int nx,
                         int ny) {
  DensityGrid grid = density_grid(x, y, nx, ny);
  // Points are pairs by index; surplus values in the longer vector are ignored.
  const size_t n = std::min(xs.size(), ys.size());
  for (size_t k = 0; k < n; ++k) grid.add(xs[k], ys[k]);
  return grid;
}

std::string hex_colour(Rgb colour) {
  // Exactly "#", six digits and the terminator. The clamps hold a channel to two digits; a larger
  // one would be cut off.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", std::clamp(colour.r, 0, 255), std::clamp(colour.g, 0, 255),
                std::clamp(colour.b, 0, 255));
  return text;
}

Rgb sequential_colour(double t) {
  // Nine evenly spaced stops of a perceptually uniform violet-teal-yellow scale.
  static const Rgb stops[] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},  {49, 104, 142}, {38, 130, 142},
                              {31, 158, 137}, {53, 183, 121}, {110, 206, 88}, {253, 231, 37}};
  constexpr int last = static_cast<int>(sizeof stops / sizeof stops[0]) - 1;
  // Written so that NaN takes the first colour too and does not reach the index below.
  if (!(t > 0)) return stops[0];
  if (t >= 1) return stops[last];
  // t = 0.3 gives 2.4: stop 2 and 0.4 of the way to stop 3, which is (57, 85, 139). Holding k at
  // last - 1 ensures that stops[k + 1] exists.
  const double at = t * last;
  const int k = std::min(static_cast<int>(at), last - 1);
  const double f = at - k;
  auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  return {mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g), mix(stops[k].b, stops[k + 1].b)};
}

double log_fraction(long count, long max) {
  // Settles max of 1 or less before the division, where log(1) would be a zero divisor. Past these
  // tests, 10 out of 1000 gives 1/3.
  if (count <= 1 || max <= 1) return 0;
  if (count >= max) return 1;
  return std::log(double(count)) / std::log(double(max));
}

Rgb rank_colour(int rank, int count) {
  const double t = count > 1 ? std::clamp(double(rank - 1) / (count - 1), 0.0, 1.0) : 0.0;
  // HSV with s = 0.85, v = 0.9, hue from 0° to 240°.
  const double hue = 240 * t / 60, v = 0.9, s = 0.85;
  // hue counts in units of 60°, from 0 to 4. Rank 2 of 3 has hue 2, so sector 2 and f = 0: green
  // is 0.9, red and blue 0.135. The blue end at exactly 4 is set separately below.
  const int sector = std::min(static_cast<int>(hue), 3);
  const double f = hue - sector;
  const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
  double r = v, g = u, b = p;
  if (sector == 1) r = q, g = v, b = p;
  if (sector == 2) r = p, g = v, b = u;
  if (sector == 3) r = p, g = q, b = v;
  if (hue >= 4) r = p, g = p, b = v;
  auto byte = [](double c) { return static_cast<int>(std::lround(c * 255)); };
  return {byte(r), byte(g), byte(b)};
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass, so the "&" of an inserted entity is not escaped again. Escaping a text twice
  // does change it: "&" ends up as "&amp;amp;".
  for (char c : text) {
    const char* entity = c == '&'    ? "&amp;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                         : c == '"'  ? "&quot;"
                         : c == '\'' ? "&#39;"
                                     : nullptr;
    if (entity != nullptr)
      out += entity;
    else
      out += c;
  }
  return out;
}

std::string px(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  // The ".0" must go first for the next test to match: -0.04 prints as "-0.0", shrinks to "-0" and
  // becomes "0".
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// x() and y() divide by the length of their range, so neither range may have equal ends;
// rounded_range yields ranges with a length.
SvgPlot::SvgPlot(double width, double height, Range x, Range y, PlotMargins margins)
    : width_(width), height_(height), x_(x), y_(y), margins_(margins) {}

// On a canvas 400 wide with the default margins, 5 in a range of 0 to 10 lands at 62 + 0.5 * 322 =
// 223. Values beyond the range are not clamped and land outside the frame.
double SvgPlot::x(double value) const { return left() + (value - x_.low) / (x_.high - x_.low) * (right() - left()); }

double SvgPlot::y(double value) const { return bottom() - (value - y_.low) / (y_.high - y_.low) * (bottom() - top()); }

void SvgPlot::axes(const AxisTicks& x_ticks, const AxisTicks& y_ticks, std::string_view x_title,
                   std::string_view y_title) {
  std::string grid, labels;
  // Allows for end ticks that axis_ticks accepted a rounding error beyond the range.
  const double x_slack = (x_.high - x_.low) * 1e-9, y_slack = (y_.high - y_.low) * 1e-9;
  for (double v : x_ticks.values) {
    if (v < x_.low - x_slack || v > x_.high + x_slack) continue;
    const std::string at = px(x(v));
    // All grid lines are collected as moves and strokes of one path, with no element of their own.
    grid += std::string("M") + at + " " + px(top()) + "V" + px(bottom());
    labels += "<line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + px(bottom()) + "\" y2=\"" + px(bottom() + 5) + "\"/>";
    append_text(labels, x(v), bottom() + 18, "middle", format_fixed(v, x_ticks.decimals));
  }
  for (double v : y_ticks.values) {
    if (v < y_.low - y_slack || v > y_.high + y_slack) continue;
    const std::string at = px(y(v));
    grid += std::string("M") + px(left()) + " " + at + "H" + px(right());
    labels += "<line x1=\"" + px(left() - 5) + "\" x2=\"" + px(left()) + "\" y1=\"" + at + "\" y2=\"" + at + "\"/>";
    append_text(labels, left() - 8, y(v) + 4, "end", format_fixed(v, y_ticks.decimals));
  }
  std::string axes = "<path class=\"grid\" d=\"" + grid + "\" stroke=\"#e4e4e4\" fill=\"none\"/>";
  axes += "<rect class=\"frame\" x=\"" + px(left()) + "\" y=\"" + px(top()) + "\" width=\"" + px(right() - left()) +
          "\" height=\"" + px(bottom() - top()) + "\" fill=\"none\" stroke=\"#777\"/>";
  axes += "<g class=\"ticks\" stroke=\"#777\">" + labels + "</g>";
  append_text(axes, (left() + right()) / 2, height_ - 8, "middle", x_title, " class=\"axis-title\"");
  const double middle = (top() + bottom()) / 2;
  // Placed at 0, 0 because the transform does the positioning: the title is turned upright around
  // its own anchor and moved to the middle of the left side. The temporary string behind c_str()
  // lives until the call returns.
  append_text(axes, 0, 0, "middle", y_title,
              (" class=\"axis-title\" transform=\"translate(15 " + px(middle) + ") rotate(-90)\"").c_str());
  body_ += axes;
}

void SvgPlot::legend(const std::vector<LegendItem>& items) {
  // Left edge of the current item; it moves right by the mark, the estimated label width and a
  // gap. The row does not wrap, so many or long labels run past the plot.
  double at = left();
  const double row = top() - 14;
  std::string out = "<g class=\"legend\">";
  for (const LegendItem& item : items) {
    switch (item.mark) {
      case LegendItem::dot:
        out += "<circle cx=\"" + px(at + 5) + "\" cy=\"" + px(row) + "\" r=\"4.5\" fill=\"" + item.colour + "\"/>";
        break;
      case LegendItem::box:
        out += "<rect x=\"" + px(at) + "\" y=\"" + px(row - 5) + "\" width=\"10\" height=\"10\" fill=\"" + item.colour +
               "\"/>";
        break;
      case LegendItem::hatched:
        out += "<rect x=\"" + px(at) + "\" y=\"" + px(row - 5) + "\" width=\"10\" height=\"10\" fill=\"" + item.fill +
               "\" stroke=\"" + item.colour + "\" stroke-width=\"1.5\"/>";
        break;
      case LegendItem::line:
      case LegendItem::dashed:
        out += "<line x1=\"" + px(at - 3) + "\" x2=\"" + px(at + 13) + "\" y1=\"" + px(row) + "\" y2=\"" + px(row) +
               "\" stroke=\"" + item.colour + "\" stroke-width=\"2\"" +
               (item.mark == LegendItem::dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>";
        break;
    }
    append_text(out, at + 16, row + 4, "start", item.label);
    // A label of five glyphs advances by 16 + 33 + 18 = 67 units.
    at += 16 + label_width(item.label) + 18;
  }
  body_ += out + "</g>";
}

std::string SvgPlot::svg(std::string_view title, std::string_view attributes) const {
  std::string out = "<svg viewBox=\"0 0 " + px(width_) + " " + px(height_) +
                    "\" role=\"img\" font-family=\"system-ui, sans-serif\" font-size=\"12\"";
  // The blank is added here, so attributes come without a leading one, unlike the extra of the
  // svg_ functions.
  if (!attributes.empty()) out += std::string(" ") + std::string(attributes);
  out += "><title>" + escape_html(title) + "</title>" + body_ + "</svg>";
  return out;
}

// A relative path as a URL path: every byte but the unreserved ones and '/' percent-encoded,
// so that '#', '?', '%' and blanks in file names do not end the link early.
std::string href(const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The byte has to be unsigned: isalnum is undefined for negative values other than EOF, and c >>
  // 4 would index before digits. A blank becomes "%20", and a two-byte UTF-8 letter two such
  // groups.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

double median(std::vector<double> values) {
  // NaN has to go before nth_element, which needs a consistent order. The vector is the function's
  // own copy, so erasing and reordering leave the caller's values alone.
  values.erase(std::remove_if(values.begin(), values.end(), [](double x) { return !std::isfinite(x); }), values.end());
  if (values.empty()) return std::nan("");
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // nth_element leaves nothing greater than upper in front of it, so the largest value there is
  // the lower middle one: 4, 1, 3, 2 gives upper 3, lower 2 and a median of 2.5.
  return (*std::max_element(values.begin(), values.begin() + static_cast<long>(middle)) + upper) / 2;
}

// The largest finite value, or `otherwise` when there is none.
double finite_max(const std::vector<double>& values, double otherwise) {
  // Stays infinite if no finite value turns up, which is how the return tells that case apart.
  double top = -INFINITY;
  for (double x : values)
    if (std::isfinite(x)) top = std::max(top, x);
  return std::isfinite(top) ? top : otherwise;
}

double finite_min(const std::vector<double>& values, double otherwise) {
  double low = INFINITY;
  for (double x : values)
    if (std::isfinite(x)) low = std::min(low, x);
  return std::isfinite(low) ? low : otherwise;
}

// Whole-number ticks for counts and ranks: never a step below 1.
AxisTicks count_ticks(double low, double high, int count) {
  AxisTicks ticks = axis_ticks(low, high, count);
  if (ticks.step >= 1) return ticks;
  // A fresh AxisTicks brings back step 1 and no decimals: 0 to 2 with count 6 had a step of 0.5
  // and now gets 0, 1 and 2.
  ticks = AxisTicks{};
  for (double k = std::ceil(low); k <= high; ++k) ticks.values.push_back(k);
  return ticks;
}

// Edges rounded to the tenth of a unit that px writes before the size is taken, so that two
// bins sharing an edge meet there exactly and no seam shows between them.
std::string svg_rect(double x0, double y0, double x1, double y1, const std::string& extra) {
  auto tenth = [](double value) { return std::round(value * 10) / 10; };
  // Edges 10.04 and 20.06 become 10 and 20.1, so the width is 10.1 and meets a neighbour starting
  // at 20.1. Rounding the width 10.02 by itself would end the bin at 20.
  x0 = tenth(x0), y0 = tenth(y0), x1 = tenth(x1), y1 = tenth(y1);
  // The corners may come in any order, as SvgPlot::y turns a larger value into a smaller
  // coordinate; a negative width or height is invalid in SVG.
  return "<rect x=\"" + px(std::min(x0, x1)) + "\" y=\"" + px(std::min(y0, y1)) + "\" width=\"" +
         px(std::fabs(x1 - x0)) + "\" height=\"" + px(std::fabs(y1 - y0)) + "\"" + extra + "/>";
}

std::string svg_line(double x0, double y0, double x1, double y1, const std::string& extra) {
  return "<line x1=\"" + px(x0) + "\" y1=\"" + px(y0) + "\" x2=\"" + px(x1) + "\" y2=\"" + px(y1) + "\"" + extra + "/>";
}

std::string svg_label(double x, double y, const char* anchor, const std::string& text, const std::string& extra) {
  return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         escape_html(text) + "</text>";
}

double label_width(const std::string& text, bool bold) {
  size_t glyphs = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++glyphs;  // UTF-8 continuation bytes are not glyphs of their own
  return (bold ? 7.2 : 6.6) * static_cast<double>(glyphs);
}

std::string hatch_pattern(const std::string& id, const std::string& colour) {
  // The white line covers 0.25 to 1.75 of the 8-unit tile and the coloured one 1.75 to 3.75, so
  // they touch without overlapping. The id is escaped just as in hatch_fill, so that the reference
  // matches; colour goes in as it is.
  return "<defs><pattern id=\"" + escape_html(id) +
         "\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" patternTransform=\"rotate(45)\">"
         // A white line beside each coloured one: one of the two stands out from any colour.
         "<path d=\"M1 0V8\" stroke=\"#fff\" stroke-width=\"1.5\" stroke-opacity=\"0.85\"/>"
         "<path d=\"M2.75 0V8\" stroke=\"" +
         colour + "\" stroke-width=\"2\"/></pattern></defs>";
}

std::string hatch_fill(const std::string& id) { return "url(#" + escape_html(id) + ")"; }

}  // namespace ruvo
