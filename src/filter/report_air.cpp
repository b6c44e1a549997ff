// The run report's section for --air: per restraint its effective distances against its bounds,
// how many poses break it and break it alone, and how many restraints the poses hold.
#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"
#include "filter/report_view.hpp"

namespace ruvo::report {

namespace {

// Both bounds are included, and a NaN distance fails the comparisons and so counts as broken. The
// tallies in air_section and the colours in the figure both come from this test, which keeps their
// numbers in agreement.
bool holds(const RunResult& result, size_t k, double d_eff) {
  return result.air_lower[k] <= d_eff && d_eff <= result.air_upper[k];
}

// Restraint k's effective distances over all poses, kept and broken stacked, with its bounds.
std::string air_restraint_figure(const View& v, size_t k, long fails, long fails_alone) {
  const RunResult& result = v.result;
  const size_t count = result.air_lower.size();
  const int n = v.run.pose_count;
  // The distances lie in one flat array, a row of count values per pose: with 5 restraints, pose 2
  // and k = 3 read element 2 * 5 + 3 = 13.
  auto d_eff = [&](int pose) { return double(result.air_distances[static_cast<size_t>(pose) * count + k]); };
  const double lower = result.air_lower[k], upper = result.air_upper[k];
  // Starting at minus infinity lets the check after the loop tell that no pose had a finite
  // distance; the axis then starts from 0 or from the upper bound alone.
  double top = -INFINITY;
  for (int i = 0; i < n; ++i)
    if (std::isfinite(d_eff(i))) top = std::max(top, d_eff(i));
  if (!std::isfinite(top)) top = 0;
  // Five percent of room beyond a finite upper bound keeps its line off the plot's right edge: a
  // bound of 20 asks for an axis to at least 21.
  if (std::isfinite(upper)) top = std::max(top, upper * 1.05);
  Range x = rounded_range(0, std::max(top, 1e-9), 6);
  x.low = 0;
  const double bin = round_step(x.high / 30);
  // The small subtraction stops a quotient that rounding left just above a whole number from
  // adding an empty bin. The axis is then stretched to whole bins: a high of 25 with a step of 2
  // gives 12.5, so 13 bins and a new high of 26.
  const int bins = std::max(1, static_cast<int>(std::ceil(x.high / bin - 1e-9)));
  x.high = bins * bin;
  Histogram kept = histogram(0, x.high, bins), broken = histogram(0, x.high, bins);
  // The bins are not aligned with the bounds, so one bin can hold both kept and broken distances;
  // two histograms over the same bins let them be stacked.
  for (int i = 0; i < n; ++i) (holds(result, k, d_eff(i)) ? kept : broken).add(d_eff(i));
  // Starting at 1 keeps the y range from being empty when no distance falls in a bin.
  long tallest = 1;
  for (int b = 0; b < bins; ++b) tallest = std::max(tallest, kept.counts[b] + broken.counts[b]);
  Range y = rounded_range(0, double(tallest), 5);
  y.low = 0;
  PlotMargins margins;
  margins.left = 56;
  SvgPlot plot(400, 270, x, y, margins);
  plot.axes(axis_ticks(0, x.high, 6), count_ticks(0, y.high, 5), "effective distance (Å)", "poses");
  std::string& body = plot.body();
  body += "<g class=\"distances\">";
  for (int b = 0; b < bins; ++b) {
    const double x0 = plot.x(b * bin), x1 = plot.x((b + 1) * bin);
    if (kept.counts[b] > 0)
      body += svg_rect(x0, plot.y(0), x1, plot.y(double(kept.counts[b])),
                       " fill=\"" + std::string(accepted_colour) + "\" data-n=\"" + std::to_string(kept.counts[b]) + "\"");
    // The broken bar stands on the kept one: 30 kept and 12 broken draw it from 30 to 42, which is
    // why the tallest bin is measured on the sum.
    if (broken.counts[b] > 0)
      body += svg_rect(x0, plot.y(double(kept.counts[b])), x1, plot.y(double(kept.counts[b] + broken.counts[b])),
                       " fill=\"" + std::string(rejected_colour) + "\" data-n=\"" + std::to_string(broken.counts[b]) +
                           "\"");
  }
  body += "</g>";
  // A lower bound of 0 lies on the axis: only the bounds inside the plot get a line.
  double label_y = plot.top() + 14;
  for (const double bound : {lower, upper}) {
    // An infinite bound has no place on the axis, and with no finite upper bound a lower one may
    // lie beyond the farthest distance; neither gets a line or a label.
    if (!(std::isfinite(bound) && bound > 0 && bound <= x.high)) continue;
    body += svg_line(plot.x(bound), plot.top(), plot.x(bound), plot.bottom(),
                     " class=\"bound\" stroke=\"#333\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
    body += svg_label(plot.x(bound) + 4, label_y, "start", (bound == lower ? "lower " : "upper ") +
                                                              format_message("%g", bound) + " Å");
    // Moves down only after a label was drawn, so that the texts of two close bounds do not
    // overlap.
    label_y += 14;
  }
  plot.legend({{LegendItem::box, accepted_colour, "held (" + thousands(n - fails) + ")"},
               {LegendItem::box, rejected_colour, "broken (" + thousands(fails) + ")"}});
  // These poses are missing from the bars but still counted in the legend, so the caption accounts
  // for the difference.
  const long undrawn = kept.not_finite + broken.not_finite;
  std::string caption = "Broken in " + thousands(fails) + " of " + counted(n, "pose") +
                        "; the only restraint broken in " + thousands(fails_alone) + ".";
  if (undrawn > 0) caption += " Distances that are not a number, not drawn: " + thousands(undrawn) + ".";
  const std::string number = std::to_string(k + 1);
  std::string heading = "R";
  heading += number;
  heading += " ";
  heading += fixed3(lower);
  heading += " – ";
  heading += fixed3(upper);
  heading += " Å";
  return figure("air-" + number, heading,
                plot.svg("effective distance distribution of restraint " + std::to_string(k + 1),
                         "class=\"air-restraint\""),
                escape_html(caption));
}

// How many poses hold 0, 1 … n restraints, those below --air-min in the rejected colour.
std::string held_figure(const View& v, const std::vector<long>& poses_holding) {
  const RunResult& result = v.result;
  // The vector has one entry per possible number held, 0 included, so it is one longer than the
  // number of restraints.
  const int count = static_cast<int>(poses_holding.size()) - 1;
  long tallest = 1;
  for (long poses : poses_holding) tallest = std::max(tallest, poses);
  // Half a unit on each side leaves room for the outer bars, which reach 0.4 either way: with 3
  // restraints the axis runs from -0.5 to 3.5, and the bar for 2 from 1.6 to 2.4.
  Range x{-0.5, count + 0.5};
  Range y = rounded_range(0, double(tallest), 5);
  y.low = 0;
  PlotMargins margins;
  margins.left = 56;
  SvgPlot plot(400, 270, x, y, margins);
  plot.axes(count_ticks(0, count, std::min(count + 1, 11)), count_ticks(0, y.high, 5), "restraints held", "poses");
  std::string& body = plot.body();
  body += "<g class=\"held\">";
  for (int held = 0; held <= count; ++held) {
    const long poses = poses_holding[static_cast<size_t>(held)];
    if (poses == 0) continue;
    const char* colour = held >= result.air_min_held ? accepted_colour : rejected_colour;
    body += svg_rect(plot.x(held - 0.4), plot.y(0), plot.x(held + 0.4), plot.y(double(poses)),
                     " fill=\"" + std::string(colour) + "\" data-held=\"" + std::to_string(held) + "\" data-n=\"" +
                         std::to_string(poses) + "\"");
  }
  body += "</g>";
  long passing = 0;
  // air_min_held is the first index here and so must not be negative; one above count leaves
  // passing at 0. The sum matches the bars in the accepted colour, which use the same threshold.
  for (int held = result.air_min_held; held <= count; ++held) passing += poses_holding[static_cast<size_t>(held)];
  plot.legend({{LegendItem::box, accepted_colour, "at least " + std::to_string(result.air_min_held) + " (" +
                                                      thousands(passing) + ")"},
               {LegendItem::box, rejected_colour, "fewer (" + thousands(v.run.pose_count - passing) + ")"}});
  return figure("air-held", "Restraints held per pose", plot.svg("restraints held per pose", "class=\"air-held\""),
                escape_html("Poses by the number of the " + std::to_string(count) + " restraints they hold; " +
                            thousands(passing) + " of " + counted(v.run.pose_count, "pose") + " hold at least " +
                            std::to_string(result.air_min_held) + "."));
}

}  // namespace

// One pass over the poses fills the three tallies, which the table and the figures then share. The
// figures are collected in a string of their own while the table rows are written, since they go
// into a grid after the table.
std::string air_section(const View& v) {
  const RunResult& result = v.result;
  const size_t count = result.air_lower.size();
  const int n = v.run.pose_count;
  std::vector<long> fails(count, 0), fails_alone(count, 0), poses_holding(count + 1, 0);
  for (int i = 0; i < n; ++i) {
    const float* d_eff = result.air_distances.data() + static_cast<size_t>(i) * count;
    size_t broken = 0, which = 0;
    for (size_t k = 0; k < count; ++k)
      if (!holds(result, k, double(d_eff[k]))) {
        ++fails[k];
        ++broken;
        // Holds the last broken restraint, which identifies the culprit only when exactly one is
        // broken; it is read in that case alone.
        which = k;
      }
    if (broken == 1) ++fails_alone[which];
    // Each pose adds to one entry, so the entries sum to the number of poses: with 5 restraints
    // and 2 broken, it is entry 3.
    ++poses_holding[count - broken];
  }
  std::string out = "<section id=\"air\"><h2>Ambiguous restraints</h2>\n<p>A pose passes the " +
                    thousands(long(count)) + " restraints of " + escape_html(v.options.air_file) + " when at least " +
                    std::to_string(result.air_min_held) +
                    " of them hold: the effective distance (Σ r<sup>−6</sup>)<sup>−1/6</sup> over every atom pair "
                    "within its bounds, both included. <em>Broken alone</em> counts the poses in which this "
                    "restraint is the only one broken.</p>\n";
  out +=
      "<table class=\"restraints air\"><thead><tr><th>#</th><th>Lower (Å)</th><th>Upper (Å)</th>"
      "<th>Median (Å)</th><th>Poses breaking it</th><th>Broken alone</th></tr></thead><tbody>\n";
  std::string figures = held_figure(v, poses_holding);
  for (size_t k = 0; k < count; ++k) {
    // The median runs down a column of the array: k stays fixed and the pose index steps by count.
    const double middle = median_of(static_cast<size_t>(n), [&result, k, count](size_t i) {
      return double(result.air_distances[i * count + k]);
    });
    // The share text serves both as the figure in brackets and as the meter's CSS width, so its
    // format must remain one that CSS accepts.
    out += "<tr class=\"air-restraint\" data-fails=\"" + std::to_string(fails[k]) + "\" data-fails-alone=\"" +
           std::to_string(fails_alone[k]) + "\"><td>R" + std::to_string(k + 1) + "</td><td>" +
           fixed3(result.air_lower[k]) + "</td><td>" + fixed3(result.air_upper[k]) + "</td><td>" + fixed3(middle) +
           "</td><td>" + thousands(fails[k]) + " (" + share(fails[k], n) + ")<span class=\"meter\"><span style=\"width:" +
           share(fails[k], n) + "\"></span></span></td><td>" + thousands(fails_alone[k]) + "</td></tr>\n";
    // Every restraint has a table row, but only the first ones get a chart, which bounds the
    // page's size; the note below the table uses the same limit.
    if (k < charted_restraint_limit) figures += air_restraint_figure(v, k, fails[k], fails_alone[k]);
  }
  out += "</tbody></table>\n";
  if (count > charted_restraint_limit)
    out += "<p class=\"note\">Figures for the first " + thousands(long(charted_restraint_limit)) + " of " +
           thousands(long(count)) + " restraints.</p>\n";
  out += "<div class=\"grid small\">\n" + figures + "</div></section>\n";
  return out;
}

}  // namespace ruvo::report
