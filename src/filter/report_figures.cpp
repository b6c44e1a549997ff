// The run report's figures: where the poses fall, their scores, the restraints' distances and
// the cluster sizes, as inline SVG.
#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"
#include "filter/report_view.hpp"

namespace ruvo::report {

namespace {

// The colour bar of a density: log scale from 1 to the densest bin, in the right margin.
void colour_bar(SvgPlot& plot, long densest) {
  const double x0 = plot.right() + 14, width = 12, top = plot.top(), bottom = plot.bottom();
  std::string& out = plot.body();
  out += "<g class=\"colour-bar\">";
  constexpr int slices = 40;
  for (int k = 0; k < slices; ++k) {
    const double y1 = bottom - (bottom - top) * k / slices, y0 = bottom - (bottom - top) * (k + 1) / slices;
    out += svg_rect(x0, y0, x0 + width, y1, " fill=\"" + hex_colour(sequential_colour((k + 0.5) / slices)) + "\"");
  }
  out += svg_rect(x0, top, x0 + width, bottom, " fill=\"none\" stroke=\"#777\"");
  std::vector<long> marks;
  for (long value = 1; value <= densest; value *= 10) marks.push_back(value);
  if (marks.empty() || marks.back() != densest) marks.push_back(densest);
  for (size_t k = 0; k < marks.size(); ++k) {
    const double t = log_fraction(marks[k], densest);
    // The densest bin's own label would sit on the power of ten just below it.
    if (k > 0 && k + 1 == marks.size() && t - log_fraction(marks[k - 1], densest) < 0.08) continue;
    const double y = bottom - (bottom - top) * t;
    out += svg_line(x0 + width, y, x0 + width + 4, y, " stroke=\"#777\"");
    out += svg_label(x0 + width + 6, y + 4, "start", thousands(marks[k]));
  }
  out += svg_label(x0 + width / 2, top - 8, "middle", "per bin");
  out += "</g>";
}

// Which poses a map of z-off against z-tor shows, and on what ranges.
struct MapWindow {
  std::string id, heading;
  Range x, y;
  bool zoom = false;   // a window onto the thresholds: poses beyond it are left out
  double width = 600;  // canvas units
};

// Tilts are binned no finer than the docking program sampled them: a rotation set of a few
// degrees leaves gaps between the tilts it can reach, widest near 0 and π, and bins narrower
// than those gaps show empty columns that are not in the poses. The gaps are measured on bins
// this fine; a gap wider than the cap is a gap in the poses, since no docking program samples
// orientations that coarsely.
constexpr double tilt_resolution = 0.001;
constexpr double tilt_gap_cap = 0.3;

// A threshold's label beside its line inside the plot, over a halo so that it reads over the
// bins: right of (above) the line where it fits, else left of (below) it.
std::string threshold_label(const SvgPlot& plot, double x, double y, bool vertical, const std::string& text) {
  const double width = label_width(text, true);
  const std::string extra = std::string(" class=\"threshold-label\"") + label_halo;
  if (vertical) {
    if (x + 4 + width <= plot.right() - 2) return svg_label(x + 4, y, "start", text, extra);
    return svg_label(x - 4, y, "end", text, extra);
  }
  if (y - 5 - 12 >= plot.top()) return svg_label(x, y - 5, "end", text, extra);
  return svg_label(x, y + 15, "end", text, extra);
}

}  // namespace

// z-off against z-tor: one mark per pose in the window, or, above report_scatter_limit of them,
// a density of bins coloured by count.
std::string pose_map(const View& v, const MapWindow& window) {
  const int n = v.run.pose_count;
  const bool geometry = !v.options.distance_given;
  const double max_angle = v.options.max_angle, max_offset = v.options.max_offset;
  Range x = window.x, y = window.y;
  auto inside = [&](int i) {
    return std::isfinite(v.z_tor(i)) && std::isfinite(v.z_off(i)) && v.z_tor(i) <= x.high && v.z_off(i) <= y.high;
  };
  long shown = 0, shown_accepted = 0;
  auto count_shown = [&] {
    shown = shown_accepted = 0;
    for (int i = 0; i < n; ++i)
      if (inside(i)) {
        ++shown;
        if (v.accepted(i)) ++shown_accepted;
      }
  };
  count_shown();
  const bool binned = shown > report_scatter_limit;
  BinEdges x_bins, y_bins;
  double sampled_gap = 0, x_wanted = 0;
  if (binned) {
    Histogram fine = histogram(0, x.high, std::max(1, static_cast<int>(std::ceil(x.high / tilt_resolution))));
    for (int i = 0; i < n; ++i)
      if (inside(i)) fine.add(v.z_tor(i));
    sampled_gap = widest_gap(fine, tilt_gap_cap);
    x_wanted = round_step(x.high / (window.zoom ? 30 : 64));
    // The thresholds on bin edges, so that no bin holds poses on both sides of a line.
    x_bins = bins_with_edge(0, x.high, std::max(x_wanted, round_step(sampled_gap)), geometry ? max_angle : NAN);
    // A four-line run shifts the ligand along z by whole grid steps, so z-off comes in steps of
    // the spacing: bins of whole steps, or some would hold fewer steps and show stripes.
    const double quantum = v.run.layout == layout_fixed_receptor && v.run.spacing > 0 ? v.run.spacing : 0;
    const double y_wanted = y.high / (window.zoom ? 20 : 40);
    y_bins = bins_with_edge(0, y.high, quantum > 0 ? y_wanted : round_step(y_wanted), geometry ? max_offset : NAN,
                            quantum);
    x.high = x_bins.last();
    y.high = y_bins.last();
    count_shown();
  }
  PlotMargins margins;
  if (binned) margins.right = 80;
  SvgPlot plot(window.width, 440, x, y, margins);
  const bool ring = v.run.layout == layout_ring;
  plot.axes(axis_ticks(x.low, x.high, window.width > 800 ? 12 : 8), axis_ticks(y.low, y.high, 7),
            ring ? "z-tor: tilt of the ring's axis (rad)" : "z-tor: tilt of the ligand's z axis (rad)",
            ring ? "z-off: stagger of the subunits across the membrane (Å)" : "z-off: change of the vertical distance (Å)");
  std::string& out = plot.body();

  // The accepted region of the geometry: z-tor < -a and z-off < -o, clipped to the plot.
  const bool region = geometry && max_angle > 0 && max_offset > 0;
  const double region_x = region ? plot.x(std::min(double(max_angle), x.high)) : 0;
  const double region_y = region ? plot.y(std::min(double(max_offset), y.high)) : 0;
  long drawn = 0;
  std::vector<LegendItem> legend;
  if (!binned) {
    if (region)
      out += svg_rect(plot.x(0), plot.y(0), region_x, region_y,
                      " class=\"accepted-region\" fill=\"" + std::string(accepted_colour) + "\" fill-opacity=\"0.08\"");
    const double radius = shown <= 1000 ? 2.8 : 2.0;
    for (int pass = 0; pass < 2; ++pass) {
      // Rejected poses first, so that the fewer accepted ones are drawn on top.
      const bool accepted_pass = pass == 1;
      out += accepted_pass
                 ? "<g class=\"poses-accepted\" fill=\"" + std::string(accepted_colour) + "\">"
                 : "<g class=\"poses-rejected\" fill=\"" + std::string(rejected_colour) + "\" fill-opacity=\"0.75\">";
      for (int i = 0; i < n; ++i) {
        if (v.accepted(i) != accepted_pass || !inside(i)) continue;
        ++drawn;
        out += "<circle cx=\"" + px(plot.x(v.z_tor(i))) + "\" cy=\"" + px(plot.y(v.z_off(i))) + "\" r=\"" + px(radius) +
               "\"><title>pose " + std::to_string(i + 1) + ": score " + fixed3(v.run.scores[i]) + ", z-tor " +
               fixed3(v.z_tor(i)) + " rad, z-off " + fixed3(v.z_off(i)) + " Å</title></circle>";
      }
      out += "</g>";
    }
    legend.push_back({LegendItem::dot, accepted_colour, "accepted (" + thousands(shown_accepted) + ")"});
    legend.push_back({LegendItem::dot, rejected_colour, "rejected (" + thousands(shown - shown_accepted) + ")"});
  } else {
    DensityGrid grid = density_grid(x_bins, y_bins), accepted = density_grid(x_bins, y_bins);
    for (int i = 0; i < n; ++i) {
      grid.add(v.z_tor(i), v.z_off(i));
      if (v.accepted(i)) accepted.add(v.z_tor(i), v.z_off(i));
    }
    // A bin's edges on the plot: a first bin shifted below 0 is drawn from 0.
    auto x_edge = [&](int i) { return std::max(x_bins.edge(i), x.low); };
    auto y_edge = [&](int j) { return std::max(y_bins.edge(j), y.low); };
    const long densest = *std::max_element(grid.counts.begin(), grid.counts.end());
    out += "<g class=\"density\" shape-rendering=\"crispEdges\">";
    for (int j = 0; j < grid.ny; ++j)
      for (int i = 0; i < grid.nx; ++i) {
        const long count = grid.at(i, j);
        if (count == 0) continue;
        drawn += count;
        const Rgb colour = sequential_colour(log_fraction(count, densest));
        out += svg_rect(plot.x(x_edge(i)), plot.y(y_edge(j)), plot.x(x_edge(i + 1)), plot.y(y_edge(j + 1)),
                        " class=\"bin\" fill=\"" + hex_colour(colour) + "\" data-n=\"" + std::to_string(count) +
                            "\" data-accepted=\"" + std::to_string(accepted.at(i, j)) + "\"");
        // The title goes inside the rect: the self-closing tag becomes a pair.
        out.resize(out.size() - 2);
        out += "><title>z-tor " + format_message("%g", x_edge(i)) + "–" + format_message("%g", x_edge(i + 1)) +
               " rad, z-off " + format_message("%g", y_edge(j)) + "–" + format_message("%g", y_edge(j + 1)) +
               " Å: " + thousands(count) + " poses, " + thousands(accepted.at(i, j)) + " accepted</title></rect>";
      }
    out += "</g>";
    // Hatched over the bins, not tinted: the bins keep the colours of their scale.
    const std::string hatch = window.id + "-hatch";
    if (region) {
      out += hatch_pattern(hatch, region_colour);
      out += svg_rect(plot.x(0), plot.y(0), region_x, region_y,
                      " class=\"accepted-region\" fill=\"" + hatch_fill(hatch) + "\"");
    }
    if (!geometry) {
      // Restraints accept no rectangle: outline the bins that hold accepted poses. They are
      // not hatched: bins of accepted and rejected poses mixed may cover most of the figure.
      std::string edges;
      auto holds = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < grid.nx && j < grid.ny && accepted.at(i, j) > 0;
      };
      for (int j = 0; j < grid.ny; ++j)
        for (int i = 0; i < grid.nx; ++i) {
          if (!holds(i, j)) continue;
          const std::string x0 = px(plot.x(x_edge(i))), x1 = px(plot.x(x_edge(i + 1)));
          const std::string y0 = px(plot.y(y_edge(j))), y1 = px(plot.y(y_edge(j + 1)));
          if (!holds(i, j - 1)) edges += std::string("M") + x0 + " " + y0 + "H" + x1;
          if (!holds(i, j + 1)) edges += std::string("M") + x0 + " " + y1 + "H" + x1;
          if (!holds(i - 1, j)) edges += std::string("M") + x0 + " " + y0 + "V" + y1;
          if (!holds(i + 1, j)) edges += std::string("M") + x1 + " " + y0 + "V" + y1;
        }
      if (!edges.empty())
        out += "<path class=\"accepted-outline\" d=\"" + edges + "\" fill=\"none\" stroke=\"" + region_colour +
               "\" stroke-width=\"2\"/>";
    }
    colour_bar(plot, densest);
    legend.push_back({LegendItem::box, hex_colour(sequential_colour(0.6)), "poses per bin (log scale)"});
    if (region)
      legend.push_back({LegendItem::hatched, region_colour,
                        "accepted region (" + thousands(shown_accepted) + " accepted)", hatch_fill(hatch)});
    else
      legend.push_back({LegendItem::line, region_colour,
                        (geometry ? "accepted region (" : "bins with accepted poses (") + thousands(shown_accepted) +
                            (geometry ? " accepted)" : ")")});
  }
  if (region) {
    const std::string stroke = " stroke=\"" + std::string(binned ? region_colour : "#333") + "\" stroke-width=\"" +
                               (binned ? "2.5" : "1.2") + "\"" + (binned ? "" : " stroke-dasharray=\"6 4\"");
    if (max_angle < x.high) {
      out += svg_line(region_x, plot.top(), region_x, plot.bottom(), " class=\"threshold\"" + stroke);
      out += threshold_label(plot, region_x, plot.top() + 14, true, "-a " + format_message("%g", max_angle) + " rad");
    }
    if (max_offset < y.high) {
      out += svg_line(plot.left(), region_y, plot.right(), region_y, " class=\"threshold\"" + stroke);
      out += threshold_label(plot, plot.right() - 4, region_y, false, "-o " + format_message("%g", max_offset) + " Å");
    }
    if (!binned) legend.push_back({LegendItem::dashed, "#333", "thresholds -a and -o"});
  }
  plot.legend(legend);

  std::string caption;
  if (binned) {
    caption = thousands(shown) + " poses in " + std::to_string(x_bins.count) + " × " + std::to_string(y_bins.count) +
              " bins of " + format_message("%.3g", x_bins.width) + " rad × " + format_message("%.3g", y_bins.width) +
              " Å, coloured by the number of poses in each bin on a log scale (hover a bin for its counts). ";
    if (x_bins.width > x_wanted * (1 + 1e-9) && sampled_gap > x_wanted)
      caption += "The docking program sampled tilts up to " + format_message("%.3f", sampled_gap) +
                 " rad apart: narrower bins would show gaps that are not in the poses. ";
  } else {
    caption = "One dot per pose (hover a dot for its pose number and score). ";
  }
  if (window.zoom) {
    caption += "The corner of the figure above around the thresholds: " + thousands(shown) + " of " + thousands(n) +
               " poses lie in it, " + thousands(shown_accepted) + " of them accepted.";
  } else {
    caption +=
        "z-tor is the angle between the ligand's z axis in the pose and the membrane normal; z-off is how much "
        "the pose changes the vertical distance between the receptor's and the ligand's centres. ";
    if (geometry)
      caption += "A pose is accepted when z-tor < " + format_message("%g", max_angle) + " rad and z-off < " +
                 format_message("%g", max_offset) + " Å (strict tests)" +
                 (region ? std::string(binned ? ": the hatched rectangle, whose edges are bin edges."
                                              : ": the shaded rectangle.")
                         : std::string(": no pose can be."));
    else
      caption +=
          "This run decided by restraints (-d): z-tor and z-off are computed for this figure only, and no "
          "thresholds apply.";
    if (n - shown > 0)
      caption += " Poses whose z-tor or z-off is not a number, not drawn: " + thousands(n - shown) + ".";
    if (v.options.slab_given)
      caption += " The membrane slab of --slab is |z| ≤ " + format_message("%.2f", double(v.result.slab_half_thickness)) +
                 " Å in the receptor's frame (see its section below).";
  }
  const std::string svg = plot.svg("z-off against z-tor of " + thousands(shown) + " poses",
                                   "class=\"pose-map\" data-poses-drawn=\"" + std::to_string(drawn) +
                                       "\" data-mode=\"" + (binned ? "density" : "scatter") + "\"");
  return figure(window.id, window.heading, svg, escape_html(caption), window.width > 800 ? "wide" : "");
}

// The whole of both ranges, and with thresholds that cut it a window three times their size,
// the whole then drawn across the page.
std::string pose_maps(const View& v) {
  MapWindow whole;
  whole.id = "geometry";
  whole.heading = "Where the poses fall: z-off against z-tor";
  whole.x = {0, tilt_axis_end};
  const bool geometry = !v.options.distance_given;
  const double max_angle = v.options.max_angle, max_offset = v.options.max_offset;
  double top = -INFINITY;
  for (int i = 0; i < v.run.pose_count; ++i)
    if (std::isfinite(v.z_off(i))) top = std::max(top, v.z_off(i));
  if (!std::isfinite(top)) top = 0;
  if (geometry && std::isfinite(max_offset) && max_offset > 0) top = std::max(top, max_offset * 1.15);
  whole.y = {0, rounded_range(0, std::max(top, 1e-9), 7).high};
  const bool near_thresholds =
      geometry && max_angle > 0 && max_offset > 0 && 2 * max_angle < whole.x.high && 2 * max_offset < whole.y.high;
  if (!near_thresholds) return pose_map(v, whole);
  whole.width = 1000;
  MapWindow near = whole;
  near.id = "geometry-near";
  near.heading = "Near the thresholds";
  near.zoom = true;
  near.width = 600;
  near.x = {0, rounded_range(0, 3.0 * max_angle, 6).high};
  near.y = {0, rounded_range(0, 3.0 * max_offset, 6).high};
  return pose_map(v, whole) + pose_map(v, near);
}

// Scores of accepted and rejected poses on one axis, each as a share of its own group.
std::string score_figure(const View& v) {
  const int n = v.run.pose_count;
  double low = INFINITY, high = -INFINITY;
  size_t accepted_total = 0;
  for (int i = 0; i < n; ++i) {
    const double score = v.run.scores[i];
    if (std::isfinite(score)) low = std::min(low, score), high = std::max(high, score);
    if (v.accepted(i)) ++accepted_total;
  }
  if (!std::isfinite(low)) low = 0, high = 1;
  const size_t rejected_total = static_cast<size_t>(n) - accepted_total;
  double bin = round_step((high - low) / 40);
  if (!(high > low)) bin = round_step(std::max(std::fabs(low) * 0.01, 1e-3));
  const double first = std::floor(low / bin + 1e-9) * bin;
  const int bins = std::max(1, static_cast<int>(std::ceil((high - first) / bin - 1e-9)) + (high > low ? 0 : 1));
  const double last = first + bins * bin;
  Histogram a = histogram(first, last, bins), r = histogram(first, last, bins);
  for (int i = 0; i < n; ++i) (v.accepted(i) ? a : r).add(v.run.scores[i]);
  auto percent = [](long count, size_t total) { return total > 0 ? 100.0 * double(count) / double(total) : 0.0; };
  double tallest = 0;
  for (int k = 0; k < bins; ++k)
    tallest = std::max({tallest, percent(a.counts[k], accepted_total), percent(r.counts[k], rejected_total)});
  Range y = rounded_range(0, std::max(tallest, 1.0), 6);
  y.low = 0;
  const Range x{first, last};
  SvgPlot plot(600, 440, x, y);
  plot.axes(axis_ticks(first, last, 7), axis_ticks(0, y.high, 6), "docking score", "share of the group's poses (%)");
  std::string& out = plot.body();
  const int decimals = step_decimals(bin);
  auto bars = [&](const Histogram& h, size_t total, const char* colour, const char* cls, const char* group) {
    out += std::string("<g class=\"") + cls + "\" fill=\"" + colour + "\" fill-opacity=\"0.6\">";
    for (int k = 0; k < bins; ++k) {
      if (h.counts[k] == 0) continue;
      out += svg_rect(plot.x(first + k * bin), plot.y(0), plot.x(first + (k + 1) * bin),
                      plot.y(percent(h.counts[k], total)), " data-n=\"" + std::to_string(h.counts[k]) + "\"");
      out.resize(out.size() - 2);
      out += "><title>" + format_fixed(first + k * bin, decimals) + "–" +
             format_fixed(first + (k + 1) * bin, decimals) + ": " + thousands(h.counts[k]) + " " + group + " poses (" +
             share(h.counts[k], long(total)) + ")</title></rect>";
    }
    out += "</g>";
  };
  bars(r, rejected_total, rejected_colour, "scores-rejected", "rejected");
  bars(a, accepted_total, accepted_colour, "scores-accepted", "accepted");
  std::vector<LegendItem> legend;
  auto median_line = [&](bool group, size_t total, const char* colour, const char* name) {
    const double m = median_of(static_cast<size_t>(n), [&v, group](size_t i) {
      return v.accepted(static_cast<int>(i)) == group ? double(v.run.scores[i]) : NAN;
    });
    std::string text = std::string(name) + " (" + thousands(long(total)) + ")";
    if (std::isfinite(m)) {
      out += svg_line(plot.x(m), plot.top(), plot.x(m), plot.bottom(),
                      std::string(" class=\"median\" stroke=\"") + colour +
                          "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"");
      text += ", median " + format_fixed(m, 1);
    }
    legend.push_back({LegendItem::box, colour, text});
  };
  median_line(true, accepted_total, accepted_colour, "accepted");
  median_line(false, rejected_total, rejected_colour, "rejected");
  plot.legend(legend);
  const std::string caption =
      "Docking scores in bins of " + format_message("%g", bin) +
      ", each group's bars as a share of that group, so that a few accepted poses compare with many rejected "
      "ones; dashed lines: each group's median. Higher scores are better.";
  const std::string svg = plot.svg("score distribution of accepted and rejected poses", "class=\"scores\"");
  return figure("scores", "Do accepted poses score better?", svg, escape_html(caption));
}

// The distances of restraint k over all poses against its limit, split by whether it holds.
std::string restraint_figure(const View& v, size_t k, long fails, long fails_alone) {
  const int n = v.run.pose_count;
  const double limit = v.restraints[k].limit;
  double top = -INFINITY;
  for (int i = 0; i < n; ++i)
    if (std::isfinite(v.distance(i, k))) top = std::max(top, v.distance(i, k));
  if (!std::isfinite(top)) top = 0;
  if (std::isfinite(limit)) top = std::max(top, limit * 1.05);
  Range x = rounded_range(0, std::max(top, 1e-9), 6);
  x.low = 0;
  // The limit on a bin edge: each bar then holds only kept or only broken distances.
  const BinEdges edges = bins_with_edge(0, x.high, round_step(x.high / 30), limit);
  const int bins = edges.count;
  x.high = edges.last();
  std::vector<long> kept(static_cast<size_t>(bins), 0), broken(static_cast<size_t>(bins), 0);
  long undrawn = 0;
  for (int i = 0; i < n; ++i) {
    const double d = v.distance(i, k);
    const int b = edges.bin(d);
    if (b >= 0)
      ++(d < limit ? kept : broken)[static_cast<size_t>(b)];
    else if (!std::isfinite(d))
      ++undrawn;
  }
  long tallest = 1;
  for (int b = 0; b < bins; ++b) tallest = std::max(tallest, kept[b] + broken[b]);
  Range y = rounded_range(0, double(tallest), 5);
  y.low = 0;
  PlotMargins margins;
  margins.left = 56;
  SvgPlot plot(400, 270, x, y, margins);
  plot.axes(axis_ticks(0, x.high, 6), count_ticks(0, y.high, 5), "distance (Å)", "poses");
  std::string& body = plot.body();
  body += "<g class=\"distances\">";
  for (int b = 0; b < bins; ++b) {
    // A first bin shifted below 0 is drawn from 0.
    const double x0 = plot.x(std::max(edges.edge(b), 0.0)), x1 = plot.x(edges.edge(b + 1));
    if (kept[b] > 0)
      body += svg_rect(x0, plot.y(0), x1, plot.y(double(kept[b])),
                       " fill=\"" + std::string(accepted_colour) + "\" data-n=\"" + std::to_string(kept[b]) + "\"");
    if (broken[b] > 0)
      body += svg_rect(x0, plot.y(double(kept[b])), x1, plot.y(double(kept[b] + broken[b])),
                       " fill=\"" + std::string(rejected_colour) + "\" data-n=\"" + std::to_string(broken[b]) + "\"");
  }
  body += "</g>";
  if (std::isfinite(limit) && limit >= 0 && limit <= x.high) {
    body += svg_line(plot.x(limit), plot.top(), plot.x(limit), plot.bottom(),
                     " class=\"limit\" stroke=\"#333\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
    body += threshold_label(plot, plot.x(limit), plot.top() + 14, true, "limit " + format_message("%g", limit) + " Å");
  }
  plot.legend({{LegendItem::box, accepted_colour, "kept (" + thousands(n - fails) + ")"},
               {LegendItem::box, rejected_colour, "broken (" + thousands(fails) + ")"}});
  std::string caption = "Broken in " + thousands(fails) + " of " + counted(n, "pose") +
                        "; the only restraint broken in " + thousands(fails_alone) + ".";
  if (undrawn > 0) caption += " Distances that are not a number, not drawn: " + thousands(undrawn) + ".";
  return figure("restraint-" + std::to_string(k + 1),
                "#" + std::to_string(k + 1) + " " + escape_html(v.restraints[k].target_atom) + " – " +
                    escape_html(v.restraints[k].ligand_atom),
                plot.svg("distance distribution of restraint " + std::to_string(k + 1), "class=\"restraint\""),
                escape_html(caption));
}

// One bar per cluster in rank order, coloured as the PyMOL script colours its centre.
std::string cluster_size_figure(const View& v) {
  const size_t count = v.clusters.size();
  // Bars for the first ranks only, so that the page stays small whatever the run.
  const size_t charted = std::min(count, charted_cluster_limit);
  long largest = 1;
  for (size_t k = 0; k < charted; ++k) largest = std::max(largest, long(v.clusters[k].members.size()));
  const Range x{0.5, charted + 0.5};
  Range y = rounded_range(0, double(largest) * 1.05, 6);
  y.low = 0;
  PlotMargins margins;
  margins.top = 16;
  SvgPlot plot(600, 380, x, y, margins);
  plot.axes(count_ticks(1, double(charted), 8), count_ticks(0, y.high, 6), "cluster rank (1: best centre score)",
            "poses in the cluster");
  std::string& body = plot.body();
  const double width = plot.x(1.5) - plot.x(0.5);
  const double gap = width > 4 ? width * 0.15 : 0;
  body += "<g class=\"cluster-sizes\">";
  for (size_t k = 0; k < charted; ++k) {
    const double centre = plot.x(double(k + 1));
    const long size = long(v.clusters[k].members.size());
    body += svg_rect(centre - width / 2 + gap, plot.y(0), centre + width / 2 - gap, plot.y(double(size)),
                     " fill=\"" + v.colour_of(v.clusters[k].centre) + "\" data-n=\"" + std::to_string(size) + "\"");
  }
  body += "</g>";
  return figure("cluster-sizes", "Cluster size against rank",
                plot.svg("cluster size against rank", "class=\"cluster-sizes\""),
                "Each bar one cluster, ranked by its centre's score; colours run from red (rank 1) to blue "
                "(last), as in the PyMOL script." +
                    (charted < count
                         ? " The first " + thousands(long(charted)) + " of " + thousands(long(count)) + " clusters."
                         : std::string()));
}

}  // namespace ruvo::report
