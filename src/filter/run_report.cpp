// The run report's page (the run's facts and its figures as inline SVG) and its PyMOL script.
#include "filter/run_report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "base/fatal.hpp"
#include "docking/pose.hpp"
#include "text/svg_figure.hpp"

namespace ruvo {

namespace fs = std::filesystem;

namespace {

// Colours that colour-blind readers tell apart, and that stay apart in grey print.
constexpr const char* accepted_colour = "#0072b2";
constexpr const char* rejected_colour = "#e69f00";
constexpr const char* region_colour = "#d55e00";
// The tilt of a pose lies in [0, π]: an axis to 3.15 binned by 0.05 rad puts a round -a on an edge.
constexpr double tilt_axis_end = 3.15;
// Rows beyond these go to the logs only: the page must stay small whatever the run.
constexpr size_t listed_cluster_limit = 1000;
constexpr size_t charted_cluster_limit = 500;
constexpr size_t charted_restraint_limit = 60;
constexpr size_t listed_file_limit = 200;
constexpr size_t best_pose_count = 10;

enum PoseMark : unsigned char { pose_undecided = 0, pose_rejected = 1, pose_accepted = 2 };

// What the page and the script are made from, once the run is over.
struct View {
  const RunOptions& options;
  const DockingRun& run;
  const std::vector<unsigned char>& marks;
  const std::vector<RunReport::Restraint>& restraints;
  const std::vector<float>& distances;
  const std::vector<PoseCluster>& clusters;
  const std::vector<std::pair<int, std::string>>& written;
  std::string target_file, ligand_file;
  std::string folder;  // the report's, absolute
  std::string script_path;
  double seconds = 0;
  std::vector<double> z_tor{}, z_off{};
  long accepted_count = 0;
  std::vector<int> file_of{};  // per pose: its entry in `written`, or −1
  // The written poses by rank (the clusters' order, else by score), and per pose its rank from
  // 1 or 0: the page's swatches and the script colour them alike.
  std::vector<int> ranked{}, rank_of{};
  bool accepted(int pose) const { return marks[static_cast<size_t>(pose)] == pose_accepted; }
  std::string colour_of(int pose) const {
    const int rank = rank_of[static_cast<size_t>(pose)];
    return rank > 0 ? hex_colour(rank_colour(rank, static_cast<int>(ranked.size()))) : "#b8bec8";
  }
  // The path the pose was written to, or "".
  std::string written_path(int pose) const {
    const int k = file_of[static_cast<size_t>(pose)];
    return k < 0 ? std::string() : written[static_cast<size_t>(k)].second;
  }
};

std::string thousands(long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

// "1 pose", "54,000 poses".
std::string counted(long count, const char* noun) { return thousands(count) + " " + noun + (count == 1 ? "" : "s"); }

std::string share(long part, long whole) {
  if (whole <= 0) return "–";
  return format_fixed(100.0 * double(part) / double(whole), 1) + "%";
}

std::string fixed3(double value) { return format_message("%.3f", value); }

std::string size_text(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "–";
  const double bytes = double(status.st_size);
  std::string text = thousands(static_cast<long>(status.st_size)) + " bytes";
  if (bytes >= 1e6)
    text += " (" + format_fixed(bytes / 1e6, 1) + " MB)";
  else if (bytes >= 1e3)
    text += " (" + format_fixed(bytes / 1e3, 1) + " kB)";
  return text;
}

// A relative path as a URL path: every byte but the unreserved ones and '/' percent-encoded,
// so that '#', '?', '%' and blanks in file names do not end the link early.
std::string href(const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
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

// ASCII letters and digits and "._+-": the characters a name may hold to reach PyMOL as it is.
bool plain_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '+' || c == '-';
}

// A name the script's comments may show as it is: plain characters and '/', not starting with
// '-'. PyMOL reads on past a ';' or a trailing '\' even in a comment, and a line break would
// start a command, so any other name is left out of the comments.
bool plain_word(const std::string& text) {
  if (text.empty() || text[0] == '-') return false;
  for (unsigned char c : text)
    if (!plain_character(c) && c != '/') return false;
  return true;
}

// The command that runs the script from its folder. Its name has passed pymol_can_run: quotes
// around it are needed for blanks only, and hold it whole.
std::string pymol_command(const std::string& script_path) {
  const std::string name = fs::path(script_path).filename().string();
  return "pymol " + (plain_word(name) ? name : "'" + name + "'");
}

std::string file_link(const View& v, const std::string& path) {
  const std::string relative = relative_path(path, v.folder);
  return "<a href=\"" + escape_html(href(relative)) + "\">" + escape_html(relative) + "</a>";
}

const char* layout_text(DockingLayout layout) {
  switch (layout) {
    case layout_receptor_rotated:
      return "five-line header: the docking program turned both structures before docking";
    case layout_rotated_switched:
      return "five-line header, switched: the docking program moved the receptor, the larger structure being "
             "the ligand";
    default:
      return "four-line header: the receptor kept fixed";
  }
}

double median(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double x) { return !std::isfinite(x); }), values.end());
  if (values.empty()) return std::nan("");
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  return (*std::max_element(values.begin(), values.begin() + static_cast<long>(middle)) + upper) / 2;
}

// The largest finite value, or `otherwise` when there is none.
double finite_max(const std::vector<double>& values, double otherwise) {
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
  ticks = AxisTicks{};
  for (double k = std::ceil(low); k <= high; ++k) ticks.values.push_back(k);
  return ticks;
}

// Edges rounded to the tenth of a unit that px writes before the size is taken, so that two
// bins sharing an edge meet there exactly and no seam shows between them.
std::string rect(double x0, double y0, double x1, double y1, const std::string& extra) {
  auto tenth = [](double value) { return std::round(value * 10) / 10; };
  x0 = tenth(x0), y0 = tenth(y0), x1 = tenth(x1), y1 = tenth(y1);
  return "<rect x=\"" + px(std::min(x0, x1)) + "\" y=\"" + px(std::min(y0, y1)) + "\" width=\"" +
         px(std::fabs(x1 - x0)) + "\" height=\"" + px(std::fabs(y1 - y0)) + "\"" + extra + "/>";
}

std::string line(double x0, double y0, double x1, double y1, const std::string& extra) {
  return "<line x1=\"" + px(x0) + "\" y1=\"" + px(y0) + "\" x2=\"" + px(x1) + "\" y2=\"" + px(y1) + "\"" + extra + "/>";
}

std::string label(double x, double y, const char* anchor, const std::string& text, const std::string& extra = "") {
  return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         escape_html(text) + "</text>";
}

std::string figure(const std::string& id, const std::string& heading, const std::string& svg,
                   const std::string& caption, const std::string& cls = "") {
  return "<figure id=\"" + id + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") + "><h3>" + heading + "</h3>" +
         svg + "<figcaption>" + caption + "</figcaption></figure>\n";
}

// The colour bar of a density: log scale from 1 to the densest bin, in the right margin.
void colour_bar(SvgPlot& plot, long densest) {
  const double x0 = plot.right() + 14, width = 12, top = plot.top(), bottom = plot.bottom();
  std::string& out = plot.body();
  out += "<g class=\"colour-bar\">";
  constexpr int slices = 40;
  for (int k = 0; k < slices; ++k) {
    const double y1 = bottom - (bottom - top) * k / slices, y0 = bottom - (bottom - top) * (k + 1) / slices;
    out += rect(x0, y0, x0 + width, y1, " fill=\"" + hex_colour(sequential_colour((k + 0.5) / slices)) + "\"");
  }
  out += rect(x0, top, x0 + width, bottom, " fill=\"none\" stroke=\"#777\"");
  std::vector<long> marks;
  for (long value = 1; value <= densest; value *= 10) marks.push_back(value);
  if (marks.empty() || marks.back() != densest) marks.push_back(densest);
  for (size_t k = 0; k < marks.size(); ++k) {
    const double t = log_fraction(marks[k], densest);
    // The densest bin's own label would sit on the power of ten just below it.
    if (k > 0 && k + 1 == marks.size() && t - log_fraction(marks[k - 1], densest) < 0.08) continue;
    const double y = bottom - (bottom - top) * t;
    out += line(x0 + width, y, x0 + width + 4, y, " stroke=\"#777\"");
    out += label(x0 + width + 6, y + 4, "start", thousands(marks[k]));
  }
  out += label(x0 + width / 2, top - 8, "middle", "per bin");
  out += "</g>";
}

// Which poses a map of z-off against z-tor shows, and on what ranges.
struct MapWindow {
  std::string id, heading;
  Range x, y;
  bool zoom = false;   // a window onto the thresholds: poses beyond it are left out
  double width = 600;  // canvas units
};

// z-off against z-tor: one mark per pose in the window, or, above report_scatter_limit of them,
// a density of bins coloured by count.
std::string pose_map(const View& v, const MapWindow& window) {
  const int n = v.run.pose_count;
  const bool geometry = !v.options.distance_given;
  const double max_angle = v.options.max_angle, max_offset = v.options.max_offset;
  auto inside = [&](int i) {
    return std::isfinite(v.z_tor[i]) && std::isfinite(v.z_off[i]) && v.z_tor[i] <= window.x.high &&
           v.z_off[i] <= window.y.high;
  };
  long shown = 0, shown_accepted = 0;
  for (int i = 0; i < n; ++i)
    if (inside(i)) {
      ++shown;
      if (v.accepted(i)) ++shown_accepted;
    }
  const bool binned = shown > report_scatter_limit;
  Range x = window.x, y = window.y;
  double x_bin = 0, y_bin = 0;
  int x_bins = 0, y_bins = 0;
  if (binned) {
    // Round bin widths, so that a round -a falls on a bin edge.
    x_bin = round_step(x.high / (window.zoom ? 30 : 64));
    const double y_wanted = y.high / (window.zoom ? 20 : 40);
    const double quantum = v.run.spacing;
    if (v.run.layout == layout_fixed_receptor && quantum > 0)
      // A four-line run shifts the ligand along z by whole grid steps, so z-off comes in steps
      // of the spacing: bins finer than that would show empty stripes that are not in the poses.
      y_bin = std::ceil(y_wanted / quantum - 1e-9) * quantum;
    else
      y_bin = round_step(y_wanted);
    x_bins = std::max(1, static_cast<int>(std::ceil(x.high / x_bin - 1e-9)));
    y_bins = std::max(1, static_cast<int>(std::ceil(y.high / y_bin - 1e-9)));
    x.high = x_bins * x_bin;
    y.high = y_bins * y_bin;
  }
  PlotMargins margins;
  if (binned) margins.right = 80;
  SvgPlot plot(window.width, 440, x, y, margins);
  plot.axes(axis_ticks(x.low, x.high, window.width > 800 ? 12 : 8), axis_ticks(y.low, y.high, 7),
            "z-tor: tilt of the ligand's z axis (rad)", "z-off: change of the vertical distance (Å)");
  std::string& out = plot.body();

  // The accepted region of the geometry: z-tor < -a and z-off < -o, clipped to the plot.
  const bool region = geometry && max_angle > 0 && max_offset > 0;
  const double region_x = region ? plot.x(std::min(double(max_angle), x.high)) : 0;
  const double region_y = region ? plot.y(std::min(double(max_offset), y.high)) : 0;
  long drawn = 0;
  std::vector<LegendItem> legend;
  if (!binned) {
    if (region)
      out += rect(plot.x(0), plot.y(0), region_x, region_y,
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
        out += "<circle cx=\"" + px(plot.x(v.z_tor[i])) + "\" cy=\"" + px(plot.y(v.z_off[i])) + "\" r=\"" + px(radius) +
               "\"><title>pose " + std::to_string(i + 1) + ": score " + fixed3(v.run.scores[i]) + ", z-tor " +
               fixed3(v.z_tor[i]) + " rad, z-off " + fixed3(v.z_off[i]) + " Å</title></circle>";
      }
      out += "</g>";
    }
    legend.push_back({LegendItem::dot, accepted_colour, "accepted (" + thousands(shown_accepted) + ")"});
    legend.push_back({LegendItem::dot, rejected_colour, "rejected (" + thousands(shown - shown_accepted) + ")"});
  } else {
    std::vector<double> accepted_x, accepted_y;
    for (int i = 0; i < n; ++i)
      if (v.accepted(i)) {
        accepted_x.push_back(v.z_tor[i]);
        accepted_y.push_back(v.z_off[i]);
      }
    const DensityGrid grid = density_grid(v.z_tor, v.z_off, x, y, x_bins, y_bins);
    const DensityGrid accepted = density_grid(accepted_x, accepted_y, x, y, x_bins, y_bins);
    const long densest = *std::max_element(grid.counts.begin(), grid.counts.end());
    out += "<g class=\"density\" shape-rendering=\"crispEdges\">";
    for (int j = 0; j < grid.ny; ++j)
      for (int i = 0; i < grid.nx; ++i) {
        const long count = grid.at(i, j);
        if (count == 0) continue;
        drawn += count;
        const Rgb colour = sequential_colour(log_fraction(count, densest));
        out += rect(plot.x(i * x_bin), plot.y(j * y_bin), plot.x((i + 1) * x_bin), plot.y((j + 1) * y_bin),
                    " class=\"bin\" fill=\"" + hex_colour(colour) + "\" data-n=\"" + std::to_string(count) +
                        "\" data-accepted=\"" + std::to_string(accepted.at(i, j)) + "\"");
        // The title goes inside the rect: the self-closing tag becomes a pair.
        out.resize(out.size() - 2);
        out += "><title>z-tor " + format_message("%g", i * x_bin) + "–" + format_message("%g", (i + 1) * x_bin) +
               " rad, z-off " + format_message("%g", j * y_bin) + "–" + format_message("%g", (j + 1) * y_bin) +
               " Å: " + thousands(count) + " poses, " + thousands(accepted.at(i, j)) + " accepted</title></rect>";
      }
    out += "</g>";
    if (!geometry) {
      // Restraints accept no rectangle: outline the bins that hold accepted poses.
      std::string edges;
      auto holds = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < grid.nx && j < grid.ny && accepted.at(i, j) > 0;
      };
      for (int j = 0; j < grid.ny; ++j)
        for (int i = 0; i < grid.nx; ++i) {
          if (!holds(i, j)) continue;
          const std::string x0 = px(plot.x(i * x_bin)), x1 = px(plot.x((i + 1) * x_bin));
          const std::string y0 = px(plot.y(j * y_bin)), y1 = px(plot.y((j + 1) * y_bin));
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
    legend.push_back(
        {LegendItem::line, region_colour,
         (geometry ? "accepted region (" : "bins with accepted poses (") + thousands(shown_accepted) + " accepted)"});
  }
  if (region) {
    const std::string stroke = " stroke=\"" + std::string(binned ? region_colour : "#333") + "\" stroke-width=\"" +
                               (binned ? "2.5" : "1.2") + "\"" + (binned ? "" : " stroke-dasharray=\"6 4\"");
    if (max_angle < x.high) {
      out += line(region_x, plot.top(), region_x, plot.bottom(), " class=\"threshold\"" + stroke);
      out += label(region_x + 4, plot.top() + 14, "start", "-a " + format_message("%g", double(max_angle)) + " rad",
                   " class=\"threshold-label\"");
    }
    if (max_offset < y.high) {
      out += line(plot.left(), region_y, plot.right(), region_y, " class=\"threshold\"" + stroke);
      out += label(plot.right() - 4, region_y - 5, "end", "-o " + format_message("%g", double(max_offset)) + " Å",
                   " class=\"threshold-label\"");
    }
    if (!binned) legend.push_back({LegendItem::dashed, "#333", "thresholds -a and -o"});
  }
  plot.legend(legend);

  std::string caption;
  if (binned)
    caption = thousands(shown) + " poses in " + std::to_string(x_bins) + " × " + std::to_string(y_bins) + " bins of " +
              format_message("%g", x_bin) + " rad × " + format_message("%.3g", y_bin) +
              " Å, coloured by the number of poses in each bin on a log scale (hover a bin for its counts). ";
  else
    caption = "One dot per pose (hover a dot for its pose number and score). ";
  if (window.zoom) {
    caption += "The corner of the figure above around the thresholds: " + thousands(shown) + " of " + thousands(n) +
               " poses lie in it, " + thousands(shown_accepted) + " of them accepted.";
  } else {
    caption +=
        "z-tor is the angle between the ligand's z axis in the pose and the membrane normal; z-off is how much "
        "the pose changes the vertical distance between the receptor's and the ligand's centres. ";
    if (geometry)
      caption += "A pose is accepted when z-tor < " + format_message("%g", double(max_angle)) + " rad and z-off < " +
                 format_message("%g", double(max_offset)) + " Å (strict tests)" +
                 (region ? std::string(binned ? ": the outlined rectangle." : ": the shaded rectangle.")
                         : std::string(": no pose can be."));
    else
      caption +=
          "This run decided by restraints (-d): z-tor and z-off are computed for this figure only, and no "
          "thresholds apply.";
    if (n - shown > 0)
      caption += " Poses whose z-tor or z-off is not a number, not drawn: " + thousands(n - shown) + ".";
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
  double top = finite_max(v.z_off, 0);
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
  std::vector<double> scores(v.run.scores.begin(), v.run.scores.end()), accepted, rejected;
  for (int i = 0; i < n; ++i) (v.accepted(i) ? accepted : rejected).push_back(scores[i]);
  const double low = finite_min(scores, 0), high = finite_max(scores, 1);
  double bin = round_step((high - low) / 40);
  if (!(high > low)) bin = round_step(std::max(std::fabs(low) * 0.01, 1e-3));
  const double first = std::floor(low / bin + 1e-9) * bin;
  const int bins = std::max(1, static_cast<int>(std::ceil((high - first) / bin - 1e-9)) + (high > low ? 0 : 1));
  const double last = first + bins * bin;
  const Histogram a = histogram(accepted, first, last, bins), r = histogram(rejected, first, last, bins);
  auto percent = [](long count, size_t total) { return total > 0 ? 100.0 * double(count) / double(total) : 0.0; };
  double tallest = 0;
  for (int k = 0; k < bins; ++k)
    tallest = std::max({tallest, percent(a.counts[k], accepted.size()), percent(r.counts[k], rejected.size())});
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
      out += rect(plot.x(first + k * bin), plot.y(0), plot.x(first + (k + 1) * bin),
                  plot.y(percent(h.counts[k], total)), " data-n=\"" + std::to_string(h.counts[k]) + "\"");
      out.resize(out.size() - 2);
      out += "><title>" + format_fixed(first + k * bin, decimals) + "–" +
             format_fixed(first + (k + 1) * bin, decimals) + ": " + thousands(h.counts[k]) + " " + group + " poses (" +
             share(h.counts[k], long(total)) + ")</title></rect>";
    }
    out += "</g>";
  };
  bars(r, rejected.size(), rejected_colour, "scores-rejected", "rejected");
  bars(a, accepted.size(), accepted_colour, "scores-accepted", "accepted");
  std::vector<LegendItem> legend;
  auto median_line = [&](const std::vector<double>& group, const char* colour, const char* name) {
    const double m = median(group);
    std::string text = std::string(name) + " (" + thousands(long(group.size())) + ")";
    if (std::isfinite(m)) {
      out +=
          line(plot.x(m), plot.top(), plot.x(m), plot.bottom(),
               std::string(" class=\"median\" stroke=\"") + colour + "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"");
      text += ", median " + format_fixed(m, 1);
    }
    legend.push_back({LegendItem::box, colour, text});
  };
  median_line(accepted, accepted_colour, "accepted");
  median_line(rejected, rejected_colour, "rejected");
  plot.legend(legend);
  const std::string caption =
      "Docking scores in bins of " + format_message("%g", bin) +
      ", each group's bars as a share of that group, so that a few accepted poses compare with many rejected "
      "ones; dashed lines: each group's median. Higher scores are better.";
  const std::string svg = plot.svg("score distribution of accepted and rejected poses", "class=\"scores\"");
  return figure("scores", "Do accepted poses score better?", svg, escape_html(caption));
}

// Per restraint: its distance over all poses against its limit; how many fail it, and how many
// fail it and no other.
std::string restraint_section(const View& v) {
  const size_t count = v.restraints.size();
  const int n = v.run.pose_count;
  std::vector<long> fails(count, 0), fails_alone(count, 0);
  for (int i = 0; i < n; ++i) {
    int failed = 0;
    size_t which = 0;
    for (size_t k = 0; k < count; ++k)
      if (!(v.distances[static_cast<size_t>(i) * count + k] < v.restraints[k].limit)) {
        ++fails[k];
        ++failed;
        which = k;
      }
    if (failed == 1) ++fails_alone[which];
  }
  std::string out = "<section id=\"restraints\"><h2>Restraints</h2>\n<p>A pose is accepted when every restraint of " +
                    escape_html(v.options.distance_file) +
                    " holds: the distance between its two atoms strictly under its limit. "
                    "<em>Fails alone</em> counts the poses that only this restraint rejects.</p>\n";
  out +=
      "<table class=\"restraints\"><thead><tr><th>#</th><th>Receptor atom</th><th>Ligand atom</th>"
      "<th>Limit (Å)</th><th>Median (Å)</th><th>Poses failing it</th><th>Fail it alone</th></tr></thead><tbody>\n";
  std::string figures;
  for (size_t k = 0; k < count; ++k) {
    std::vector<double> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) d[static_cast<size_t>(i)] = v.distances[static_cast<size_t>(i) * count + k];
    const double limit = v.restraints[k].limit;
    out += "<tr class=\"restraint\" data-fails=\"" + std::to_string(fails[k]) + "\" data-fails-alone=\"" +
           std::to_string(fails_alone[k]) + "\"><td>" + std::to_string(k + 1) + "</td><td>" +
           escape_html(v.restraints[k].target_atom) + "</td><td>" + escape_html(v.restraints[k].ligand_atom) +
           "</td><td>" + fixed3(limit) + "</td><td>" + fixed3(median(d)) + "</td><td>" + thousands(fails[k]) + " (" +
           share(fails[k], n) + ")<span class=\"meter\"><span style=\"width:" + share(fails[k], n) +
           "\"></span></span></td><td>" + thousands(fails_alone[k]) + "</td></tr>\n";
    // A figure each for the first restraints only: the table holds them all.
    if (k >= charted_restraint_limit) continue;

    double top = finite_max(d, 0);
    if (std::isfinite(limit)) top = std::max(top, limit * 1.05);
    Range x = rounded_range(0, std::max(top, 1e-9), 6);
    x.low = 0;
    const double bin = round_step(x.high / 30);
    const int bins = std::max(1, static_cast<int>(std::ceil(x.high / bin - 1e-9)));
    x.high = bins * bin;
    std::vector<double> kept, broken;
    for (double value : d) (value < limit ? kept : broken).push_back(value);
    const Histogram hk = histogram(kept, 0, x.high, bins), hb = histogram(broken, 0, x.high, bins);
    long tallest = 1;
    for (int b = 0; b < bins; ++b) tallest = std::max(tallest, hk.counts[b] + hb.counts[b]);
    Range y = rounded_range(0, double(tallest), 5);
    y.low = 0;
    PlotMargins margins;
    margins.left = 56;
    SvgPlot plot(400, 270, x, y, margins);
    plot.axes(axis_ticks(0, x.high, 6), count_ticks(0, y.high, 5), "distance (Å)", "poses");
    std::string& body = plot.body();
    body += "<g class=\"distances\">";
    for (int b = 0; b < bins; ++b) {
      const double x0 = plot.x(b * bin), x1 = plot.x((b + 1) * bin);
      if (hk.counts[b] > 0)
        body += rect(x0, plot.y(0), x1, plot.y(double(hk.counts[b])),
                     " fill=\"" + std::string(accepted_colour) + "\" data-n=\"" + std::to_string(hk.counts[b]) + "\"");
      if (hb.counts[b] > 0)
        body += rect(x0, plot.y(double(hk.counts[b])), x1, plot.y(double(hk.counts[b] + hb.counts[b])),
                     " fill=\"" + std::string(rejected_colour) + "\" data-n=\"" + std::to_string(hb.counts[b]) + "\"");
    }
    body += "</g>";
    if (std::isfinite(limit) && limit >= 0 && limit <= x.high) {
      body += line(plot.x(limit), plot.top(), plot.x(limit), plot.bottom(),
                   " class=\"limit\" stroke=\"#333\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
      body += label(plot.x(limit) + 4, plot.top() + 14, "start", "limit " + format_message("%g", limit) + " Å");
    }
    plot.legend({{LegendItem::box, accepted_colour, "kept (" + thousands(n - fails[k]) + ")"},
                 {LegendItem::box, rejected_colour, "broken (" + thousands(fails[k]) + ")"}});
    const long undrawn = hk.not_finite + hb.not_finite;
    std::string caption = "Broken in " + thousands(fails[k]) + " of " + counted(n, "pose") +
                          "; the only restraint broken in " + thousands(fails_alone[k]) + ".";
    if (undrawn > 0) caption += " Distances that are not a number, not drawn: " + thousands(undrawn) + ".";
    figures += figure("restraint-" + std::to_string(k + 1),
                      "#" + std::to_string(k + 1) + " " + escape_html(v.restraints[k].target_atom) + " – " +
                          escape_html(v.restraints[k].ligand_atom),
                      plot.svg("distance distribution of restraint " + std::to_string(k + 1), "class=\"restraint\""),
                      escape_html(caption));
  }
  out += "</tbody></table>\n";
  if (count > charted_restraint_limit)
    out += "<p class=\"note\">Figures for the first " + thousands(long(charted_restraint_limit)) + " of " +
           thousands(long(count)) + " restraints.</p>\n";
  out += "<div class=\"grid small\">\n" + figures + "</div></section>\n";
  return out;
}

// The pose file of `pose` from the report's folder, when one was written.
std::string written_link(const View& v, int pose) {
  const std::string path = v.written_path(pose);
  return path.empty() ? "–" : file_link(v, path);
}

std::string cluster_section(const View& v) {
  const size_t count = v.clusters.size();
  std::string out = "<section id=\"clusters\"><h2>Clusters</h2>\n<p>" + thousands(long(count)) +
                    " clusters of the accepted poses: in score order, a pose joins the first cluster centre whose "
                    "ligand RMSD to it is under " +
                    format_message("%g", double(v.options.cluster_radius)) +
                    " Å. Members of each cluster are listed in " +
                    escape_html(std::string(v.options.output_basename) + "-clusters.log") + ".</p>\n";
  if (count > 0) {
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
      body += rect(centre - width / 2 + gap, plot.y(0), centre + width / 2 - gap, plot.y(double(size)),
                   " fill=\"" + v.colour_of(v.clusters[k].centre) + "\" data-n=\"" + std::to_string(size) + "\"");
    }
    body += "</g>";
    out += "<div class=\"grid top\">" +
           figure("cluster-sizes", "Cluster size against rank",
                  plot.svg("cluster size against rank", "class=\"cluster-sizes\""),
                  "Each bar one cluster, ranked by its centre's score; colours run from red (rank 1) to blue "
                  "(last), as in the PyMOL script." +
                      (charted < count
                           ? " The first " + thousands(long(charted)) + " of " + thousands(long(count)) + " clusters."
                           : std::string()));
  } else {
    out += "<div class=\"grid top\">";
  }
  out +=
      "<div class=\"table-card\"><table class=\"clusters\"><thead><tr><th>Rank</th><th>Size</th><th>Centre "
      "pose</th><th>Score</th>"
      "<th>z-tor (rad)</th><th>z-off (Å)</th><th>Pose file</th></tr></thead><tbody>\n";
  for (size_t k = 0; k < count && k < listed_cluster_limit; ++k) {
    const int centre = v.clusters[k].centre;
    out += "<tr class=\"cluster\"><td><span class=\"swatch\" style=\"background:" + v.colour_of(centre) + "\"></span>" +
           std::to_string(k + 1) + "</td><td>" + std::to_string(v.clusters[k].members.size()) + "</td><td>" +
           std::to_string(centre + 1) + "</td><td>" + fixed3(v.run.scores[centre]) + "</td><td>" +
           fixed3(v.z_tor[centre]) + "</td><td>" + fixed3(v.z_off[centre]) + "</td><td>" + written_link(v, centre) +
           "</td></tr>\n";
  }
  out += "</tbody></table></div></div>\n";
  if (count > listed_cluster_limit)
    out += "<p class=\"note\">The first " + thousands(long(listed_cluster_limit)) + " of " + thousands(long(count)) +
           " clusters; all of them are in the clusters log.</p>\n";
  return out + "</section>\n";
}

// Without clusters: the best-scoring accepted poses.
std::string best_pose_section(const View& v) {
  std::vector<int> poses;
  for (int i = 0; i < v.run.pose_count; ++i)
    if (v.accepted(i)) poses.push_back(i);
  sort_by_score(v.run, poses);
  if (poses.size() > best_pose_count) poses.resize(best_pose_count);
  std::string out = "<section id=\"best\"><h2>Best-scoring accepted poses</h2>\n";
  if (poses.empty()) return out + "<p>No pose was accepted.</p></section>\n";
  out +=
      "<table class=\"best\"><thead><tr><th>Rank</th><th>Pose</th><th>Score</th><th>z-tor (rad)</th>"
      "<th>z-off (Å)</th><th>Pose file</th></tr></thead><tbody>\n";
  for (size_t k = 0; k < poses.size(); ++k) {
    const int pose = poses[k];
    out += "<tr class=\"pose\"><td>" + std::to_string(k + 1) + "</td><td>" + std::to_string(pose + 1) + "</td><td>" +
           fixed3(v.run.scores[pose]) + "</td><td>" + fixed3(v.z_tor[pose]) + "</td><td>" + fixed3(v.z_off[pose]) +
           "</td><td>" + written_link(v, pose) + "</td></tr>\n";
  }
  return out + "</tbody></table></section>\n";
}

std::string files_section(const View& v, const std::string& report_path) {
  const std::string base = v.options.output_basename;
  std::vector<std::string> logs = {base + "-acce.log", base + "-reje.log"};
  if (v.options.cluster_given) logs.push_back(base + "-clusters.log");
  std::string out = "<section id=\"files\"><h2>Files written</h2>\n<table class=\"files\"><tbody>\n";
  for (const std::string& log : logs)
    out += "<tr><td>" + file_link(v, log) + "</td><td>" + size_text(log) + "</td></tr>\n";
  out += "<tr><td>" + file_link(v, v.script_path) +
         "</td><td>PyMOL script of the receptor and the pose files, coloured by rank: run <code>" +
         escape_html(pymol_command(v.script_path)) + "</code> in this folder</td></tr>\n";
  out += "<tr><td>" + file_link(v, report_path) + "</td><td>this page</td></tr>\n</tbody></table>\n";
  const size_t count = v.written.size();
  out +=
      "<p><span id=\"files-written\">" + thousands(long(count)) + "</span> pose " + (count == 1 ? "file" : "files") +
      " written as " + escape_html(base) + "-&lt;pose&gt;.pdb" +
      (v.options.complex_given ? ", each the whole complex (receptor, TER, posed ligand)" : ", each the posed ligand") +
      (count > 0 ? ":" : ".") + "</p>\n";
  if (count > 0) {
    out += "<p class=\"file-list\">";
    for (size_t k = 0; k < count && k < listed_file_limit; ++k) out += file_link(v, v.written[k].second) + " ";
    if (count > listed_file_limit) out += "and " + thousands(long(count - listed_file_limit)) + " more.";
    out += "</p>\n";
  }
  return out + "</section>\n";
}

std::string run_section(const View& v, const std::string& finished_at) {
  const RunOptions& o = v.options;
  std::string rows;
  auto row = [&rows](const std::string& name, const std::string& html) {
    rows += "<tr><th>" + name + "</th><td>" + html + "</td></tr>\n";
  };
  row("Command line", "<code>" + escape_html(o.command_line) + "</code>");
  char folder[4096];
  if (getcwd(folder, sizeof folder) != nullptr) row("Run in", "<code>" + escape_html(folder) + "</code>");
  std::string inputs = "<table class=\"inputs\"><tbody>";
  auto input = [&](const char* role, const std::string& path) {
    inputs += "<tr><td>" + std::string(role) + "</td><td><code>" + escape_html(path) + "</code></td><td>" +
              size_text(path) + "</td></tr>";
  };
  input("docking output", o.input_file);
  input("receptor", v.target_file);
  input("ligand", v.ligand_file);
  if (o.distance_given) input("restraints", o.distance_file);
  row("Input files", inputs + "</tbody></table>");
  row("Docking output", escape_html(layout_text(v.run.layout)) + "; grid " + std::to_string(v.run.grid_size) +
                            ", spacing " + format_message("%g", double(v.run.spacing)) + " Å");
  if (o.distance_given)
    row("Accepted when", "every one of the " + std::to_string(v.restraints.size()) +
                             " restraints holds (<code>-d</code>; <code>-a</code> and <code>-o</code> do not apply)");
  else
    row("Accepted when", "z-tor &lt; " + format_message("%g", double(o.max_angle)) +
                             " rad (<code>-a</code>) and z-off &lt; " + format_message("%g", double(o.max_offset)) +
                             " Å (<code>-o</code>)");
  std::string written = o.complex_given ? "whole complexes" : "posed ligands";
  if (o.cluster_given)
    written += ", the centres of clusters of ligand RMSD under " + format_message("%g", double(o.cluster_radius)) +
               " Å (<code>--cluster</code>, atoms " +
               escape_html(o.export_selection_given ? o.export_selection : "/*/*/CA") + ")";
  else
    written += o.top_given ? "" : ", every accepted pose";
  if (o.top_given) written += ", the best " + thousands(o.top_count) + " (<code>--top</code>)";
  row("Pose files", written);
  const long n = v.run.pose_count;
  row("Poses", thousands(n) + " read, " + thousands(v.accepted_count) + " accepted (" + share(v.accepted_count, n) +
                   "), " + thousands(n - v.accepted_count) + " rejected");
  row("Time taken", format_fixed(v.seconds, 2) + " s, finished " + escape_html(finished_at));
  row("Made by", "Ruvo " + std::string(ruvo_version));
  return "<section id=\"run\"><h2>The run</h2>\n<table class=\"facts\"><tbody>\n" + rows +
         "</tbody></table></section>\n";
}

constexpr const char* page_style = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #f4f5f7; color: #1c2330;
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
main { max-width: 1240px; margin: 0 auto; padding: 20px 28px 36px; }
h1 { font-size: 25px; margin: 0 0 2px; }
h1 small { font-weight: normal; color: #555; }
h2 { font-size: 19px; margin: 26px 0 10px; padding-bottom: 4px; border-bottom: 1px solid #d5dae2; }
h3 { font-size: 15.5px; margin: 0 0 4px; }
p { margin: 6px 0; }
code { font: 13px/1.35 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; overflow-wrap: anywhere; }
.lead { color: #444; margin-bottom: 14px; }
.tiles { display: grid; grid-template-columns: repeat(auto-fit, minmax(160px, 1fr)); gap: 12px; }
.tile { background: #fff; border: 1px solid #d5dae2; border-radius: 8px; padding: 8px 14px; }
.tile b { display: block; font-size: 27px; font-variant-numeric: tabular-nums; }
.tile.accepted b { color: #0072b2; } .tile.rejected b { color: #b26b00; }
.grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(520px, 1fr)); gap: 16px; margin-top: 14px; }
.grid.small { grid-template-columns: repeat(auto-fit, minmax(360px, 1fr)); }
figure.wide { grid-column: 1 / -1; }
figure { margin: 0; background: #fff; border: 1px solid #d5dae2; border-radius: 8px; padding: 12px 14px;
  break-inside: avoid; page-break-inside: avoid; }
figcaption { font-size: 13.5px; color: #3a4250; margin-top: 6px; }
svg { display: block; width: 100%; height: auto; }
svg text { fill: #1c2330; }
svg .axis-title { font-size: 13px; }
svg .threshold-label { font-weight: 600; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; background: #fff; }
th, td { text-align: left; padding: 4px 10px; border-bottom: 1px solid #e3e6eb; vertical-align: top; }
thead th { background: #eaedf1; font-weight: 600; }
table.facts { width: 100%; } table.facts > tbody > tr > th { width: 150px; font-weight: 600; }
table.inputs td { border: 0; padding: 0 16px 2px 0; background: none; }
table.clusters td:nth-child(n+2):nth-child(-n+6), table.best td:nth-child(n+2):nth-child(-n+5),
table.restraints td:nth-child(n+4):nth-child(-n+5) { text-align: right; }
.swatch { display: inline-block; width: 12px; height: 12px; border-radius: 2px; margin-right: 6px;
  vertical-align: -1px; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.meter { display: inline-block; width: 90px; height: 8px; margin-left: 8px; background: #eceef1;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.meter span { display: block; height: 100%; background: #e69f00; }
.file-list { font-size: 13px; line-height: 1.7; word-spacing: 6px; }
.grid.top > * { align-self: start; }
.table-card { overflow-x: auto; }
td a { white-space: nowrap; }
.table-card table { width: 100%; border: 1px solid #d5dae2; }
.note { color: #555; font-size: 13.5px; }
a { color: #005a8c; }
footer { margin-top: 28px; color: #666; font-size: 13px; }
@media print {
  @page { margin: 14mm; }
  body { background: #fff; font-size: 10pt; }
  main { max-width: none; padding: 0; }
  .grid, .grid.small { grid-template-columns: 1fr 1fr; gap: 8px; }
  figure, .tile { border-color: #bbb; }
  h2 { break-after: avoid; page-break-after: avoid; }
  tr { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
  .grid.top { grid-template-columns: 1fr; }
  .grid.top > figure { width: 70%; }
  .table-card { overflow: visible; }
}
@media screen {
  /* The chart of a long cluster table stays in sight beside it. */
  .grid.top > figure { position: sticky; top: 12px; }
}
)";

std::string page(const View& v, const std::string& report_path) {
  const RunOptions& o = v.options;
  const long n = v.run.pose_count;
  char finished_at[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(finished_at, sizeof finished_at, "%Y-%m-%d %H:%M:%S", &local);
  const std::string title = "Ruvo run report: " + std::string(o.output_basename);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      escape_html(title) + "</title>\n<style>" + page_style + "</style></head>\n<body><main>\n";
  out += "<header><h1>Docking run report <small>" + escape_html(o.output_basename) +
         "</small></h1>\n<p class=\"lead\">" + escape_html(o.input_file) + " filtered by " +
         (o.distance_given ? "distance restraints" : "membrane geometry (z-tor and z-off)") + "</p></header>\n";
  auto tile = [](const char* cls, const char* id, const std::string& value, const std::string& name) {
    return std::string("<div class=\"tile ") + cls + "\"><b id=\"" + id + "\">" + value + "</b>" + name + "</div>";
  };
  out +=
      "<section class=\"tiles\">" + tile("", "poses-read", thousands(n), "poses read") +
      tile("accepted", "poses-accepted", thousands(v.accepted_count), "accepted (" + share(v.accepted_count, n) + ")") +
      tile("rejected", "poses-rejected", thousands(n - v.accepted_count), "rejected");
  if (o.cluster_given) out += tile("", "clusters-count", thousands(long(v.clusters.size())), "clusters");
  out += tile("", "pose-files", thousands(long(v.written.size())), "pose files written") + "</section>\n";
  out += "<section id=\"figures\"><h2>Figures</h2>\n<div class=\"grid\">\n" + pose_maps(v) + score_figure(v) +
         "</div></section>\n";
  if (o.distance_given) out += restraint_section(v);
  out += o.cluster_given ? cluster_section(v) : best_pose_section(v);
  out += run_section(v, finished_at);
  out += files_section(v, report_path);
  out += "<footer>Made by Ruvo " + std::string(ruvo_version) +
         ". This page is one file: it loads nothing else and needs no script.</footer>\n</main></body></html>\n";
  return out;
}

// A script name `pymol NAME` runs as the one file: PyMOL hands the name of a script it is given
// to its own command reader, which ends the name at a ';' or a line break (also those of
// Unicode), expands $VARIABLES and a leading ~, strips leading blanks and joins a line ending
// in '\' to the next. Only plain characters and blanks, not a blank first, are let through.
bool pymol_can_run(const std::string& name) {
  if (name.empty() || name.front() == ' ') return false;
  for (unsigned char c : name)
    if (!plain_character(c) && c != ' ') return false;
  return true;
}

// The script loads no file by name through PyMOL: its `load` splits the name at commas and
// semicolons and runs what follows, and even cmd.load from Python evaluates a name in quotes,
// expands $VARIABLES and ~, fetches URLs and picks the reader by the extension (a session file
// is a pickle). So each file is opened by Python, its name a bytes literal (the exact bytes,
// whatever the locale), and only its text goes to PyMOL, read as PDB.
const char* const pymol_loader =
    "python\n"
    "from pymol import cmd\n"
    "def ruvo_load(path, name):\n"
    "    try:\n"
    "        with open(path, \"rb\") as f:\n"
    "            text = f.read()\n"
    "    except OSError as e:\n"
    "        print(\" Not loaded: %s\" % e)\n"
    "        return\n"
    "    cmd.load_raw(text, \"pdb\", name)\n";

std::string load_line(const std::string& path, const std::string& object) {
  return "ruvo_load(" + python_bytes_literal(path) + ", \"" + object + "\")\n";
}

std::string pymol_script(const View& v, const Molecule& target) {
  const std::vector<int>& ranked = v.ranked;
  auto path_of = [&v](int pose) { return v.written_path(pose); };
  const std::string folder = fs::path(v.script_path).parent_path().string();
  const std::string run = v.options.output_basename;
  std::string out = "# The receptor and the " + thousands(long(ranked.size())) + " pose files of " +
                    (plain_word(run) ? "the Ruvo run " + run : std::string("a Ruvo run")) +
                    ", coloured by rank from red (best) to blue.\n# Paths are relative to this file's folder: run `" +
                    pymol_command(v.script_path) + "` there.\n";
  out += pymol_loader;
  const std::string receptor_atoms = std::to_string(target.atom_count);
  if (v.options.complex_given && !ranked.empty()) {
    // Each complex holds the receptor first (serials 1 to N): it is kept from the first one only.
    for (int pose : ranked) out += load_line(relative_path(path_of(pose), folder), "pose_" + std::to_string(pose + 1));
    out += "python end\n";
    for (size_t k = 0; k < ranked.size(); ++k) {
      const std::string object = "pose_" + std::to_string(ranked[k] + 1);
      if (k == 0)
        out += "extract receptor, " + object + " and id 1-" + receptor_atoms + "\n";
      else
        out += "remove " + object + " and id 1-" + receptor_atoms + "\n";
    }
  } else {
    out += load_line(relative_path(v.target_file, folder), "receptor");
    for (int pose : ranked) out += load_line(relative_path(path_of(pose), folder), "pose_" + std::to_string(pose + 1));
    out += "python end\n";
  }
  out += "hide everything\nshow cartoon\ncolor grey70, receptor\n";
  for (size_t k = 0; k < ranked.size(); ++k) {
    const Rgb c = rank_colour(int(k + 1), int(ranked.size()));
    const std::string name = "ruvo_rank_" + std::to_string(k + 1);
    out += format_message("set_color %s, [%.3f, %.3f, %.3f]\n", name.c_str(), c.r / 255.0, c.g / 255.0, c.b / 255.0);
    out += "color " + name + ", pose_" + std::to_string(ranked[k] + 1) + "\n";
  }
  // The membrane normal (z) up the screen, x to the right: the view looks along +y.
  out += "reset\nturn x, -90\nzoom all, 2, 0, 1\n";
  return out;
}

// The whole text into a file written whole: a failed write names the file and stops the run.
void write_whole(WholeFile& file, const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
    fail_on(file.path(), errno != 0 ? errno : EIO);
  file.commit();
}

}  // namespace

std::string python_bytes_literal(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "b\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n' || c == '\t' || c == '\r') {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}

std::string pymol_script_path(const char* report_file, const char* output_basename) {
  const fs::path report(report_file);
  const std::string name = fs::path(output_basename).filename().string();
  return (report.parent_path() / ((name.empty() ? std::string("config") : name) + ".pml")).string();
}

std::string relative_path(const std::string& path, const std::string& folder) {
  std::error_code error;
  const fs::path from = fs::absolute(folder.empty() ? "." : folder, error).lexically_normal();
  const fs::path to = fs::absolute(path, error).lexically_normal();
  if (error) return path;
  const fs::path relative = to.lexically_relative(from);
  return relative.empty() ? to.string() : relative.string();
}

RunReport::RunReport(const RunOptions& options, std::chrono::steady_clock::time_point start)
    : options_(options), start_(start) {
  if (!options.report_given) return;
  const std::string script = pymol_script_path(options.report_file, options.output_basename);
  if (!pymol_can_run(fs::path(script).filename().string()))
    throw FatalError(exit_bad_input,
                     format_message("%s: PyMOL would read this name as a command; for --report the last part of "
                                    "-s takes only letters, digits, ._+- and blanks, not a blank first\n",
                                    script.c_str()));
  page_ = std::make_unique<WholeFile>(options.report_file);
  script_ = std::make_unique<WholeFile>(script.c_str());
}

RunReport::~RunReport() = default;

void RunReport::decided(int pose, bool accepted) {
  if (!active()) return;
  if (static_cast<size_t>(pose) >= accepted_.size()) accepted_.resize(static_cast<size_t>(pose) + 1, pose_undecided);
  accepted_[static_cast<size_t>(pose)] = accepted ? pose_accepted : pose_rejected;
}

void RunReport::restraints(const ConstraintList& list, const Molecule& target, const Molecule& ligand) {
  if (!active()) return;
  auto atom = [](const Molecule& m, int ordinal) {
    const size_t k = static_cast<size_t>(ordinal - 1);
    return format_message("/%s/%d/%s %s", m.segment_ids[k], m.residue_numbers[k], m.atom_names[k], m.residue_names[k]);
  };
  for (const DistanceConstraint& c : list.constraints)
    restraints_.push_back({atom(target, c.target_ordinal), atom(ligand, c.ligand_ordinal), c.max_distance});
}

void RunReport::decided(int pose, bool accepted, const std::vector<float>& distances) {
  if (!active()) return;
  decided(pose, accepted);
  const size_t count = restraints_.size(), at = static_cast<size_t>(pose) * count;
  if (distances_.size() < at + count) distances_.resize(at + count, NAN);
  std::copy_n(distances.begin(), std::min(count, distances.size()), distances_.begin() + static_cast<long>(at));
}

void RunReport::clusters(const std::vector<PoseCluster>& clusters) {
  if (active()) clusters_ = clusters;
}

void RunReport::written(int pose, const std::string& path) {
  if (active()) written_.emplace_back(pose, path);
}

void RunReport::finish(const DockingRun& run, const Molecule& target, const char* target_file,
                       const char* ligand_file) {
  if (!active()) return;
  accepted_.resize(static_cast<size_t>(run.pose_count), pose_undecided);
  distances_.resize(static_cast<size_t>(run.pose_count) * restraints_.size(), NAN);
  std::error_code error;
  View view{.options = options_,
            .run = run,
            .marks = accepted_,
            .restraints = restraints_,
            .distances = distances_,
            .clusters = clusters_,
            .written = written_,
            .target_file = target_file,
            .ligand_file = ligand_file,
            .folder = fs::absolute(options_.report_file, error).lexically_normal().parent_path().string(),
            .script_path = script_->path(),
            .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count()};
  // The same measures as the geometric criterion's, for every pose: under -d the logs hold none.
  view.z_tor.resize(static_cast<size_t>(run.pose_count));
  view.z_off.resize(static_cast<size_t>(run.pose_count));
  view.file_of.assign(static_cast<size_t>(run.pose_count), -1);
  for (size_t k = 0; k < written_.size(); ++k) {
    view.file_of[static_cast<size_t>(written_[k].first)] = static_cast<int>(k);
    view.ranked.push_back(written_[k].first);
  }
  if (options_.cluster_given) {
    view.ranked.clear();
    for (const PoseCluster& c : clusters_)
      if (view.file_of[static_cast<size_t>(c.centre)] >= 0) view.ranked.push_back(c.centre);
  } else {
    sort_by_score(run, view.ranked);
  }
  view.rank_of.assign(static_cast<size_t>(run.pose_count), 0);
  for (size_t k = 0; k < view.ranked.size(); ++k)
    view.rank_of[static_cast<size_t>(view.ranked[k])] = static_cast<int>(k + 1);
  for (int i = 0; i < run.pose_count; ++i) {
    view.z_tor[static_cast<size_t>(i)] = pose_z_tilt(run, i);
    view.z_off[static_cast<size_t>(i)] = pose_z_off(run, i);
    if (accepted_[static_cast<size_t>(i)] == pose_accepted) ++view.accepted_count;
  }
  write_whole(*page_, page(view, options_.report_file));
  write_whole(*script_, pymol_script(view, target));
}

std::string RunReport::summary() const {
  if (!active()) return "";
  return format_message("; report in %s", options_.report_file);
}

}  // namespace ruvo
