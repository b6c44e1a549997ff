// The run report's membrane slab: the share of each pose's interface in it, on the page, and
// its two planes in the PyMOL script.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/fatal.hpp"
#include "filter/other_criteria.hpp"
#include "filter/report_view.hpp"
#include "structure/native_comparison.hpp"

namespace ruvo::report {

namespace {

// Twenty bins over 0 to 1 are 0.05 wide. The figure's caption states that width as fixed text, so
// the two must change together.
constexpr int share_bins = 20;

// The share of pose i, or NaN for a pose without interface: such a pose has no place in the
// distribution, and is counted beside it.
double share_of(const View& v, int i) {
  // The interface count is tested before slab_share is called, so no share is asked for where
  // there is nothing to divide by. Callers have to expect NaN.
  const SlabCounts counts = v.result.slab[static_cast<size_t>(i)];
  return counts.interface > 0 ? slab_share(counts) : NAN;
}

// The one wording of the half thickness, with two decimals, used on the page and in the script's
// comment so that both show the same number.
std::string half_thickness_text(const View& v) { return format_message("%.2f", double(v.result.slab_half_thickness)); }

// Draws two overlaid histograms, accepted and rejected. Each is scaled by its own group's total,
// so a small accepted group can be compared with a large rejected one.
std::string share_figure(const View& v) {
  const int n = v.run.pose_count;
  Histogram a = histogram(0, 1, share_bins), r = histogram(0, 1, share_bins);
  size_t accepted_total = 0, rejected_total = 0;
  for (int i = 0; i < n; ++i) {
    const double s = share_of(v, i);
    // Skipped before either total is raised, so the percentages are of poses with an interface,
    // not of all poses.
    if (std::isnan(s)) continue;
    (v.accepted(i) ? a : r).add(s);
    ++(v.accepted(i) ? accepted_total : rejected_total);
  }
  // An empty group gives 0 instead of a division by zero; 30 poses of 120 give 25.
  auto percent = [](long count, size_t total) { return total > 0 ? 100.0 * double(count) / double(total) : 0.0; };
  double tallest = 0;
  for (int k = 0; k < share_bins; ++k)
    tallest = std::max({tallest, percent(a.counts[k], accepted_total), percent(r.counts[k], rejected_total)});
  // The top is taken as at least 1 %, so the axis keeps a height when no pose has an interface.
  // The low end is then set to 0, where the bars stand.
  Range y = rounded_range(0, std::max(tallest, 1.0), 6);
  y.low = 0;
  SvgPlot plot(600, 440, Range{0, 1}, y);
  const std::string h = half_thickness_text(v);
  plot.axes(axis_ticks(0, 1, 6), axis_ticks(0, y.high, 6), "share of the interface residues with |z| ≤ " + h + " Å",
            "share of the group's poses (%)");
  // A reference into the plot: whatever is appended here is drawn in that order, later shapes over
  // earlier ones.
  std::string& out = plot.body();
  const double width = 1.0 / share_bins;
  auto bars = [&](const Histogram& histogram, size_t total, const char* colour, const char* cls, const char* group) {
    out += std::string("<g class=\"") + cls + "\" fill=\"" + colour + "\" fill-opacity=\"0.6\">";
    for (int k = 0; k < share_bins; ++k) {
      // Empty bins get no rectangle. Bin 7, for example, runs from 0.35 to 0.40.
      if (histogram.counts[k] == 0) continue;
      out += svg_rect(plot.x(k * width), plot.y(0), plot.x((k + 1) * width), plot.y(percent(histogram.counts[k], total)),
                      " data-bin=\"" + std::to_string(k) + "\" data-n=\"" + std::to_string(histogram.counts[k]) + "\"");
      // Cuts the closing "/>" from the rectangle so that a title, shown as a tooltip, can be
      // nested in it and the element closed by hand. This relies on svg_rect ending in exactly
      // those two characters, with nothing after them.
      out.resize(out.size() - 2);
      out += "><title>" + format_fixed(k * width, 2) + "–" + format_fixed((k + 1) * width, 2) + ": " +
             thousands(histogram.counts[k]) + " " + group + " poses (" + share(histogram.counts[k], long(total)) +
             ")</title></rect>";
    }
    out += "</g>";
  };
  // Rejected bars go first so that the accepted ones lie on top; the fill is translucent, so both
  // remain visible.
  bars(r, rejected_total, rejected_colour, "slab-rejected", "rejected");
  bars(a, accepted_total, accepted_colour, "slab-accepted", "accepted");
  std::vector<LegendItem> legend = {
      {LegendItem::box, accepted_colour, "accepted (" + thousands(long(accepted_total)) + " with an interface)"},
      {LegendItem::box, rejected_colour, "rejected (" + thousands(long(rejected_total)) + ")"}};
  std::string caption = "Each pose's interface residues (of either partner, with a heavy atom within 5.0 Å of the "
                        "other) that lie in the membrane slab |z| ≤ " + h +
                        " Å, by their CA, as a share of all of them, in bins of 0.05; each group's bars as a share of "
                        "that group. Poses without interface are left out.";
  // The threshold line, its legend entry and its sentence in the caption are added together, and
  // only when a least share was set.
  if (v.options.slab_min_given) {
    const double f = v.options.slab_min;
    out += svg_line(plot.x(f), plot.top(), plot.x(f), plot.bottom(),
                    std::string(" class=\"slab-min\" stroke=\"") + region_colour + "\" stroke-width=\"2\"");
    legend.push_back({LegendItem::line, region_colour, "--slab-min " + format_message("%g", f)});
    caption += format_message(" The line: --slab-min %g, the least share a pose may have.", f);
  }
  plot.legend(legend);
  const std::string svg = plot.svg("share of the interface in the membrane slab of accepted and rejected poses",
                                   "class=\"slab-shares\"");
  return figure("slab-shares", "Do the interfaces lie in the membrane (|z| ≤ " + h + " Å)?", svg,
                escape_html(caption));
}

}  // namespace

// Writes the slab's section: where its half thickness came from, how many poses fail it, a table
// for each group and the figure. In the arrays, index 0 is rejected and 1 accepted.
std::string slab_section(const View& v) {
  const RunOptions& o = v.options;
  const int n = v.run.pose_count;
  long without[2] = {0, 0}, poses[2] = {0, 0}, failing = 0;
  for (int i = 0; i < n; ++i) {
    const int group = v.accepted(i) ? 1 : 0;
    ++poses[group];
    if (v.result.slab[static_cast<size_t>(i)].interface == 0) ++without[group];
    // failed is a set of bits, so a pose that also fails other criteria is still counted here.
    if ((v.result.poses[static_cast<size_t>(i)].failed & failed_slab) != 0) ++failing;
  }
  const std::string h = half_thickness_text(v);
  std::string out = "<section id=\"slab\"><h2>Membrane slab</h2>\n<p>The membrane slab is |z| ≤ <b id=\"slab-h\">" +
                    h + "</b> Å in the receptor's frame, h " +
                    (o.slab_half_thickness_given ? std::string("given by --slab=H")
                                                 : "read from the REMARK line of " + escape_html(v.target_file)) +
                    ". The share of each pose's interface in it is in " +
                    escape_html(std::string(o.output_basename) + "-slab.log") + ".";
  if (o.slab_min_given)
    out += format_message(" A pose passes only when at least %g of its interface lies in the slab: ", o.slab_min) +
           "<span id=\"slab-failing\">" + thousands(failing) + "</span> poses do not.";
  out += "</p>\n<table class=\"slab\"><thead><tr><th></th><th>Poses</th><th>Without interface</th>"
         "<th>Median share</th></tr></thead><tbody>\n";
  for (int group : {1, 0}) {
    // Runs over all poses and gives NaN for those of the other group, just as share_of does for a
    // pose without interface. The median is therefore right only as long as median_of leaves NaN
    // out.
    const double median = median_of(static_cast<size_t>(n), [&v, group](size_t i) {
      return v.accepted(static_cast<int>(i)) == (group == 1) ? share_of(v, static_cast<int>(i)) : NAN;
    });
    // A median that is not finite is shown as a dash.
    out += std::string("<tr class=\"") + (group == 1 ? "accepted" : "rejected") + "\"><td>" +
           (group == 1 ? "accepted" : "rejected") + "</td><td>" + thousands(poses[group]) + "</td><td>" +
           thousands(without[group]) + "</td><td>" + (std::isfinite(median) ? fixed3(median) : "–") + "</td></tr>\n";
  }
  out += "</tbody></table>\n<div class=\"grid\">\n" + share_figure(v) + "</div></section>\n";
  return out;
}

// Returns script text that defines a Python function drawing one flat box and calls it for each
// face of the slab. pymol_script adds it after the poses are loaded, which the grouping at the end
// needs.
std::string membrane_planes(const View& v, const Molecule& target) {
  // Sized to the receptor's atoms (its membrane markers left out, which may spread far beyond
  // it), with a margin, so that the planes frame the receptor in any view.
  double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
  for (int i = 0; i < target.atom_count; ++i) {
    if (is_membrane_marker(target.residue_names[static_cast<size_t>(i)])) continue;
    for (int axis = 0; axis < 2; ++axis) {
      const double c = target.coords[axis][i];
      // An infinite coordinate would stretch the planes without end, so it is left out of the
      // bounds.
      if (!std::isfinite(c)) continue;
      low[axis] = std::min(low[axis], c);
      high[axis] = std::max(high[axis], c);
    }
  }
  // If no atom was counted, low is still above high. Both axes then fall back to 0, and the margin
  // turns that into a square of 20 Å around the origin.
  if (!(low[0] <= high[0] && low[1] <= high[1])) low[0] = low[1] = 0, high[0] = high[1] = 0;
  constexpr double margin = 10;
  // Atoms from -25.3 to 31.0 along x give planes from -35.3 to 41.0.
  const double x0 = low[0] - margin, x1 = high[0] + margin, y0 = low[1] - margin, y1 = high[1] + margin;
  const double h = v.result.slab_half_thickness;
  // Each plane a slab of 1 A: seen edge on, as the membrane normal up the screen shows it, a
  // plane of no thickness would not be seen at all.
  std::string out =
      "# The membrane slab |z| <= " + half_thickness_text(v) + " A: its two planes.\npython\n"
      "from pymol import cgo, cmd\n"
      "def ruvo_plane(z, colour, name):\n"
      "    x0, x1, y0, y1 = " + format_message("%.3f, %.3f, %.3f, %.3f", x0, x1, y0, y1) + "\n"
      "    a, b = z - 0.5, z + 0.5\n"
      "    faces = [((0, 0, 1), (x0, y0, b), (x1, y0, b), (x0, y1, b), (x1, y1, b)),\n"
      "             ((0, 0, -1), (x0, y0, a), (x1, y0, a), (x0, y1, a), (x1, y1, a)),\n"
      "             ((0, -1, 0), (x0, y0, a), (x1, y0, a), (x0, y0, b), (x1, y0, b)),\n"
      "             ((0, 1, 0), (x0, y1, a), (x1, y1, a), (x0, y1, b), (x1, y1, b)),\n"
      "             ((-1, 0, 0), (x0, y0, a), (x0, y1, a), (x0, y0, b), (x0, y1, b)),\n"
      "             ((1, 0, 0), (x1, y0, a), (x1, y1, a), (x1, y0, b), (x1, y1, b))]\n"
      "    shape = [cgo.ALPHA, 0.5, cgo.COLOR] + colour\n"
      "    for normal, *corners in faces:\n"
      "        shape += [cgo.BEGIN, cgo.TRIANGLE_STRIP, cgo.NORMAL] + list(normal)\n"
      "        for corner in corners:\n"
      "            shape += [cgo.VERTEX] + list(corner)\n"
      "        shape += [cgo.END]\n"
      "    cmd.load_cgo(shape, name)\n";
  // The function draws from z - 0.5 to z + 0.5, so a half thickness of 15 puts the upper box
  // between 14.5 and 15.5, centred on the slab's face.
  out += format_message("ruvo_plane(%.3f, [0.85, 0.55, 0.25], \"membrane_upper\")\n", h);
  out += format_message("ruvo_plane(%.3f, [0.25, 0.45, 0.85], \"membrane_lower\")\n", -h);
  // Closes the Python block opened above; the group commands are PyMOL's own and must stand
  // outside it.
  out += "python end\ngroup membrane, membrane_upper membrane_lower\ngroup poses, pose_*\n";
  return out;
}

}  // namespace ruvo::report
