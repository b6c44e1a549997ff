// The report's section on a known complex: where the good poses rank in each ordering, DockQ
// against the score, where they fall in z-off and z-tor, and what other thresholds would keep.
#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"
#include "filter/native_poses.hpp"
#include "filter/report_view.hpp"

namespace ruvo::report {

namespace {

// Colours of the classes, acceptable to high: the hue ramp of the ranks, from cool to warm.
const char* const class_colours[4] = {"#9aa3ad", "#56b4e9", "#009e73", "#cc2f7a"};
// Both arrays are indexed by the pose's class number, 0 for incorrect up to 3 for high, so their
// entries must stay in the same order.
const char* const class_names[4] = {"incorrect", "acceptable", "medium", "high"};
// More good poses than this are drawn by the best of them: the page must stay small.
constexpr size_t marked_pose_limit = 2000;
// The table heading in native_section and the cells in ordering_row both loop over this list, so a
// value added here gives a new column in both.
constexpr int top_counts[] = {1, 5, 10, 100};

// Takes a zero-based pose index. Any class other than native_incorrect counts as good, so
// acceptable, medium and high poses are treated alike in the tables and as dots.
bool good(const View& v, int pose) { return v.result.native_class[static_cast<size_t>(pose)] != native_incorrect; }
double dockq(const View& v, int pose) { return v.result.native_dockq[static_cast<size_t>(pose)]; }

// The good poses to mark, best DockQ last so that they are drawn on top.
std::vector<int> marked_poses(const View& v) {
  std::vector<int> poses;
  for (int i = 0; i < v.run.pose_count; ++i)
    if (good(v, i)) poses.push_back(i);
  // Ascending order, because SVG paints later elements over earlier ones. The sort is stable, so
  // poses of equal DockQ stay in index order and the page comes out the same each time.
  std::stable_sort(poses.begin(), poses.end(), [&v](int a, int b) { return dockq(v, a) < dockq(v, b); });
  // The worst are at the front, so that is where the surplus goes: of 2500 good poses the first
  // 500 are erased and the best 2000 stay, still best last. The size test has to come first, or
  // the end of the range would lie before begin().
  if (poses.size() > marked_pose_limit) poses.erase(poses.begin(), poses.end() - long(marked_pose_limit));
  return poses;
}

// x and y are in data units and are mapped to the page here. The title shows the pose number
// counted from one, while pose itself counts from zero. The text in more goes into the title as it
// stands, so it must already be valid markup.
std::string dot(const SvgPlot& plot, double x, double y, int pose, const View& v, const std::string& more) {
  const unsigned char quality = v.result.native_class[static_cast<size_t>(pose)];
  return "<circle cx=\"" + px(plot.x(x)) + "\" cy=\"" + px(plot.y(y)) + "\" r=\"3\" fill=\"" +
         class_colours[quality] + "\" stroke=\"#1c2330\" stroke-width=\"0.6\"><title>pose " +
         std::to_string(pose + 1) + ": DockQ " + fixed3(dockq(v, pose)) + " (" + class_names[quality] + "), " + more +
         "</title></circle>";
}

// The counts cover every pose of the run, not just the dots drawn, so with more good poses than
// marked_pose_limit the legend adds up to more than the figure shows.
std::vector<LegendItem> class_legend(const View& v, bool with_counts) {
  long counts[4] = {0, 0, 0, 0};
  // A class number outside 0 to 3 is counted as incorrect, which keeps the index inside the array.
  for (unsigned char quality : v.result.native_class) ++counts[quality < 4 ? quality : 0];
  std::vector<LegendItem> items = {{LegendItem::box, "#c9ced6", "incorrect (bins)"}};
  for (int k = 1; k < 4; ++k)
    items.push_back({LegendItem::dot, class_colours[k],
                     std::string(class_names[k]) + (with_counts ? " (" + thousands(counts[k]) + ")" : "")});
  return items;
}

// Grey bins of the poses that are no good, under the dots of those that are.
void grey_bins(SvgPlot& plot, const View& v, double (*x_of)(const View&, int), double (*y_of)(const View&, int),
               int nx, int ny) {
  // The grid spans the plot's own ranges, so its bins line up with the axes whatever ranges the
  // caller chose.
  const Range& x = plot.x_range();
  const Range& y = plot.y_range();
  DensityGrid grid = density_grid(x, y, nx, ny);
  for (int i = 0; i < v.run.pose_count; ++i)
    if (!good(v, i)) grid.add(x_of(v, i), y_of(v, i));
  // Stays 0 when no incorrect pose was binned. Each cell is then empty and skipped below, so
  // log_fraction is not called with a zero maximum.
  long densest = 0;
  for (long count : grid.counts) densest = std::max(densest, count);
  const double wx = (x.high - x.low) / nx, wy = (y.high - y.low) / ny;
  std::string& out = plot.body();
  out += "<g class=\"incorrect-bins\" shape-rendering=\"crispEdges\">";
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const long count = grid.at(i, j);
      if (count == 0) continue;
      // A fraction of 0 gives 225, a light grey, and a fraction of 1 gives 115, a dark one. The
      // log scale keeps thinly filled bins visible beside very dense ones.
      const int shade = static_cast<int>(225 - 110 * log_fraction(count, densest));
      out += svg_rect(plot.x(x.low + i * wx), plot.y(y.low + j * wy), plot.x(x.low + (i + 1) * wx),
                      plot.y(y.low + (j + 1) * wy),
                      " fill=\"" + hex_colour({shade, shade + 4, shade + 10}) + "\" data-n=\"" + std::to_string(count) + "\"");
    }
  out += "</g>";
}

// These four share the signature that grey_bins expects for x_of and y_of, so one binning routine
// serves both figures.
double score_of(const View& v, int pose) { return v.run.scores[pose]; }
double dockq_of(const View& v, int pose) { return dockq(v, pose); }
double z_tor_of(const View& v, int pose) { return v.z_tor(pose); }
double z_off_of(const View& v, int pose) { return v.z_off(pose); }

std::string dockq_figure(const View& v) {
  std::vector<double> scores;
  for (int i = 0; i < v.run.pose_count; ++i) scores.push_back(v.run.scores[i]);
  const Range x = rounded_range(finite_min(scores, 0), finite_max(scores, 1), 8);
  // The score axis follows the run's data, but DockQ lies between 0 and 1 by definition, so that
  // axis is fixed and figures of different runs can be compared.
  SvgPlot plot(600, 400, x, Range{0, 1});
  plot.axes(axis_ticks(x.low, x.high, 8), axis_ticks(0, 1, 6), "docking score", "DockQ");
  // The order of drawing matters from here on: bins first, then the class lines, then the dots,
  // each painted over the one before. With 40 rows a bin is 0.025 DockQ tall.
  grey_bins(plot, v, score_of, dockq_of, 60, 40);
  std::string& out = plot.body();
  for (int k = 1; k < 4; ++k) {
    // These limits place the lines and nothing else; a dot's colour comes from native_class. They
    // must agree with the limits used for the classes and with the caption below.
    const double cut = k == 1 ? 0.23 : k == 2 ? 0.49 : 0.80;
    out += svg_line(plot.left(), plot.y(cut), plot.right(), plot.y(cut),
                    " class=\"class-cut\" stroke=\"#555\" stroke-dasharray=\"5 4\"");
    // Page y grows downwards, so subtracting 4 lifts the label just above its line; anchored at
    // its end, the text runs leftwards from the plot's right edge.
    out += svg_label(plot.right() - 4, plot.y(cut) - 4, "end", class_names[k], " class=\"threshold-label\"");
  }
  const std::vector<int> marked = marked_poses(v);
  out += "<g class=\"good-poses\">";
  for (int pose : marked) out += dot(plot, v.run.scores[pose], dockq(v, pose), pose, v, "score " + fixed3(v.run.scores[pose]));
  out += "</g>";
  plot.legend(class_legend(v, true));
  const std::string svg =
      plot.svg("DockQ of every pose against its docking score", " data-marked=\"" + std::to_string(marked.size()) + "\"");
  return figure("native-dockq", "Does a better score mean a better pose?", svg,
                escape_html("Every pose's DockQ against its docking score: the poses acceptable or better as dots "
                            "by class, the others as grey bins (darker: more poses, log scale); dashed lines at the "
                            "class limits 0.23, 0.49 and 0.80."));
}

// When the run was decided by distance restraints, geometry is false and the accepted rectangle,
// its legend entry and its part of the caption are left out. The dots' titles still say accepted
// or rejected, as v.accepted reports it.
std::string geometry_figure(const View& v) {
  const bool geometry = !v.options.distance_given;
  // Starting off_high at 1 gives the axis a height even if there are no poses or all offsets are
  // tiny. Offsets that are not finite are passed over in the loop, as an infinite one would ruin
  // the range.
  double tor_high = tilt_axis_end, off_high = 1;
  for (int i = 0; i < v.run.pose_count; ++i)
    if (std::isfinite(v.z_off(i))) off_high = std::max(off_high, v.z_off(i));
  // A four-line run shifts the ligand along z by whole grid steps: z-off bins as tall as a
  // whole number of steps show no empty rows that are not in the poses.
  Range y = rounded_range(0, off_high, 7);
  int y_bins = 40;
  if (v.run.layout == layout_fixed_receptor && v.run.spacing > 0) {
    // The smallest whole number of grid steps that is at least a fortieth of the axis. With y.high
    // 40 and spacing 1.2 the ratio is 0.83, rounded up to 1, so step is 1.2. The 1e-9 stops a
    // ratio that is whole but for rounding error from going up one more step.
    const double step = std::ceil(y.high / 40 / v.run.spacing - 1e-9) * v.run.spacing;
    // Just enough rows to reach the largest offset: 37.3 with a step of 1.2 needs 32 rows, and the
    // axis then ends at 38.4.
    y_bins = std::max(1, static_cast<int>(std::ceil(off_high / step - 1e-9)));
    // The axis end must move with the bins, or grey_bins would divide the old range and the rows
    // would no longer be whole steps. This has to happen before the plot and its ticks are built
    // from y.
    y.high = y_bins * step;
  }
  const Range x{0, tor_high};
  SvgPlot plot(600, 400, x, y);
  plot.axes(axis_ticks(x.low, x.high, 8), axis_ticks(y.low, y.high, 7), "z-tor (rad)", "z-off (Å)");
  grey_bins(plot, v, z_tor_of, z_off_of, 63, y_bins);
  std::string& out = plot.body();
  if (geometry && v.options.max_angle > 0 && v.options.max_offset > 0) {
    // Limits beyond the axes are cut to the axis ends, so a very generous -a or -o shades up to
    // the plot's edge instead of spilling over it.
    const double ax = plot.x(std::min(double(v.options.max_angle), x.high));
    const double oy = plot.y(std::min(double(v.options.max_offset), y.high));
    out += svg_rect(plot.x(0), plot.y(0), ax, oy,
                    " class=\"accepted-region\" fill=\"" + std::string(accepted_colour) +
                        "\" fill-opacity=\"0.10\" stroke=\"" + accepted_colour + "\" stroke-width=\"1.5\"");
  }
  const std::vector<int> marked = marked_poses(v);
  out += "<g class=\"good-poses\">";
  // A pose without a finite z-tor and z-off has no place in this figure and gets no dot, though it
  // can still have one in the DockQ figure.
  for (int pose : marked)
    if (std::isfinite(v.z_tor(pose)) && std::isfinite(v.z_off(pose)))
      out += dot(plot, v.z_tor(pose), v.z_off(pose), pose, v,
                 "z-tor " + fixed3(v.z_tor(pose)) + " rad, z-off " + fixed3(v.z_off(pose)) + " Å, " +
                     (v.accepted(pose) ? "accepted" : "rejected"));
  out += "</g>";
  std::vector<LegendItem> legend = class_legend(v, false);
  if (geometry) legend.push_back({LegendItem::box, accepted_colour, "accepted region"});
  plot.legend(legend);
  const std::string svg = plot.svg("z-off against z-tor with the poses acceptable or better marked",
                                   " data-marked=\"" + std::to_string(marked.size()) + "\"");
  return figure("native-geometry", "Where do the good poses lie?", svg,
                escape_html(std::string("z-off against z-tor of every pose, those acceptable or better as dots "
                                        "by class, the others as grey bins") +
                            (geometry ? "; the shaded rectangle is what -a and -o accept." : ".")));
}

// The counts of good poses among the first 1, 5, 10 and 100 of one ordering, and the rank of
// the first good one.
std::string ordering_row(const View& v, const char* id, const std::string& name, const std::vector<int>& order) {
  // order lists pose indices, best first; a pose's rank is its position plus one. With good poses
  // at ranks 3 and 8 the cells read 0, 1, 2, 2 and the last column 3.
  std::string out = "<tr class=\"ordering\" id=\"" + std::string(id) + "\"><th>" + name + "</th><td>" +
                    thousands(long(order.size())) + "</td>";
  // Ranks start at one, so first left at 0 means that no good pose was found and is printed as
  // "none".
  long first = 0, seen = 0;
  for (size_t k = 0; k < order.size(); ++k)
    if (good(v, order[k])) {
      first = long(k) + 1;
      break;
    }
  for (int top : top_counts) {
    seen = 0;
    // The size test lets a list shorter than top be counted to its end: for 37 accepted poses the
    // column for 100 covers all 37. good() adds 0 or 1.
    for (size_t k = 0; k < order.size() && k < size_t(top); ++k) seen += good(v, order[k]);
    out += "<td data-top=\"" + std::to_string(top) + "\">" + std::to_string(seen) + "</td>";
  }
  out += "<td class=\"first\">" + (first > 0 ? thousands(first) : std::string("none")) + "</td></tr>\n";
  return out;
}

// Each cell runs through all poses again, 150 passes for the table and one more for the run's own
// thresholds, so the work grows with the pose count times the number of cells.
std::string sweep_table(const View& v) {
  const int n = v.run.pose_count;
  std::string out =
      "<div class=\"table-card\"><table class=\"sweep\"><thead><tr><th>-a \\ -o</th>";
  for (int o = 1; o <= 10; ++o) out += "<th>" + std::to_string(o) + " Å</th>";
  out += "</tr></thead><tbody>\n";
  // Strict tests, as the run's: a NaN is kept by no threshold.
  auto kept = [&](double a, double o, long& count, long& count_good) {
    // Callers pass uninitialised variables, so both counts must be reset here.
    count = count_good = 0;
    for (int i = 0; i < n; ++i)
      if (v.z_tor(i) < a && v.z_off(i) < o) {
        ++count;
        count_good += good(v, i);
      }
  };
  auto cell = [&](double a, double o, const char* cls) {
    long count, count_good;
    kept(a, o, count, count_good);
    // The data attributes carry plain numbers for scripts to read, while the visible text goes
    // through thousands().
    return "<td class=\"" + std::string(cls) + "\" data-a=\"" + format_message("%g", a) + "\" data-o=\"" +
           format_message("%g", o) + "\" data-kept=\"" + std::to_string(count) + "\" data-good=\"" +
           std::to_string(count_good) + "\">" + thousands(count) + " / <b>" + thousands(count_good) + "</b></td>";
  };
  // Rows run from 0.1 to 1.5 rad. As a float 0.3 is about 0.300000012, so a z-tor of exactly 0.3
  // passes the strict test in that row, just as it would with -a 0.3.
  for (int a = 1; a <= 15; ++a) {
    // The thresholds as a float holds them, as -a and -o are held.
    const double angle = double(static_cast<float>(a / 10.0));
    out += "<tr><th>" + format_message("%.1f", angle) + " rad</th>";
    for (int o = 1; o <= 10; ++o) out += cell(angle, double(static_cast<float>(o)), "sweep-cell");
    out += "</tr>\n";
  }
  long own, own_good;
  // Counted with the same test as the cells and not taken from v.accepted, so the sentence can be
  // compared with the table even when restraints decided the run.
  kept(double(v.options.max_angle), double(v.options.max_offset), own, own_good);
  out += "</tbody></table></div>\n<p id=\"native-own\" data-kept=\"" + std::to_string(own) + "\" data-good=\"" +
         std::to_string(own_good) + "\">This run's own thresholds (-a " + format_message("%g", double(v.options.max_angle)) +
         " rad, -o " + format_message("%g", double(v.options.max_offset)) + " Å) keep " + counted(own, "pose") + ", " +
         thousands(own_good) + " of them good.</p>\n";
  return out;
}

}  // namespace

std::string native_section(const View& v) {
  const int n = v.run.pose_count;
  long counts[4] = {0, 0, 0, 0};
  for (unsigned char quality : v.result.native_class) ++counts[quality < 4 ? quality : 0];
  const long good_count = counts[1] + counts[2] + counts[3];
  // The file names come from the options and may hold characters such as & or <, hence
  // escape_html.
  std::string out = "<section id=\"native\"><h2>Against the known complex</h2>\n<p>Every pose compared with " +
                    escape_html(v.options.native_file) + " as DockQ compares a model with its native (" +
                    escape_html(std::string(v.options.output_basename) + "-native.log") + " lists each pose): <b id=\"native-good\">" +
                    thousands(good_count) + "</b> of " + thousands(n) + " poses are acceptable or better (" +
                    thousands(counts[1]) + " acceptable, " + thousands(counts[2]) + " medium, " +
                    thousands(counts[3]) + " high).</p>\n";
  // Three rankings of the same poses: all of them, the accepted ones, and the cluster centres. all
  // is created at full size and filled by index, the other two grow as needed.
  std::vector<int> all(static_cast<size_t>(n)), accepted, centres;
  for (int i = 0; i < n; ++i) {
    all[static_cast<size_t>(i)] = i;
    if (v.accepted(i)) accepted.push_back(i);
  }
  // ordering_row reads ranks from positions, so both lists must be sorted before they are handed
  // over.
  sort_by_score(v.run, all);
  sort_by_score(v.run, accepted);
  // The centres are not sorted: their rank is the order in which v.clusters holds them.
  for (const PoseCluster& cluster : v.clusters) centres.push_back(cluster.centre);
  out += "<table class=\"orderings\"><thead><tr><th>Ordering</th><th>Poses</th>";
  for (int top : top_counts) out += "<th>Good in first " + std::to_string(top) + "</th>";
  out += "<th>First good at rank</th></tr></thead><tbody>\n";
  out += ordering_row(v, "ordering-score", "every pose by docking score", all);
  out += ordering_row(v, "ordering-accepted", "accepted poses by score", accepted);
  if (v.options.cluster_given) out += ordering_row(v, "ordering-clusters", "cluster centres by rank", centres);
  out += "</tbody></table>\n<p class=\"note\">Good: DockQ class acceptable, medium or high.</p>\n";
  out += "<div class=\"grid\">\n" + dockq_figure(v) + geometry_figure(v) + "</div>\n";
  out += "<h3>Other thresholds</h3>\n<p>Poses a geometry run would keep (z-tor &lt; -a and z-off &lt; -o) and, in "
         "bold, how many of them are good";
  // Completes the sentence opened just above, so both branches must end it and close the
  // paragraph.
  out += v.options.distance_given ? "; this run was decided by restraints, not by these thresholds.</p>\n" : ".</p>\n";
  out += sweep_table(v);
  return out + "</section>\n";
}

// The cluster table's two cells: the best DockQ among its members, and its centre's.
std::string native_cluster_cells(const View& v, const PoseCluster& cluster) {
  // Starting from 0 makes a cluster without members show 0. A NaN would not replace best either,
  // since std::max keeps its first argument when the comparison is false.
  double best = 0;
  for (int member : cluster.members) best = std::max(best, dockq(v, member));
  return "<td class=\"best-dockq\">" + fixed3(best) + "</td><td class=\"centre-dockq\">" +
         fixed3(dockq(v, cluster.centre)) + "</td>";
}

}  // namespace ruvo::report
