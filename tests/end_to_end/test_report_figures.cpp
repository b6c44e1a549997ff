// The report's maps of z-off against z-tor as a reader sees them: bins that follow the docking
// program's sampling of tilts, thresholds on bin edges, the accepted region hatched over the
// bins and threshold labels that stay readable inside the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_ruvo.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace ruvo {

namespace {

const fs::path kxq = fs::path(RUVO_TEST_DATA) / "zdock-1kxq";
const fs::path examples = RUVO_EXAMPLES;

// The page of the 54,000 poses of 1KXQ (a four-line run, grid spacing 1.2 Å) with `more`, or
// of those poses under another header.
std::string kxq_page(const std::vector<std::string>& more,
                     const fs::path& docking = kxq / "1KXQ.zd3.0.2.fg.fixed.out") {
  const fs::path folder = fresh_folder("report_figures");
  // One pose file is enough: the page is the point.
  std::vector<std::string> args = {"-z", docking.string(), "-t", (kxq / "1KXQ_r_u.pdb.ms").string(),
                                   "-l", (kxq / "1KXQ_l_u.pdb.ms").string(), "-s", "k", "--top", "1",
                                   "--report", "k.html"};
  args.insert(args.end(), more.begin(), more.end());
  const RunOutcome o = run_ruvo_in(folder, args, folder.string() + ".stdout", folder.string() + ".stderr");
  EXPECT_EQ(o.status, 0) << o.err;
  return read_file((folder / "k.html").string());
}

// The bundled example (426 poses) with `more`, run in folder.
RunOutcome example_run(const fs::path& folder, const std::vector<std::string>& more) {
  std::vector<std::string> args = {"-z", (examples / "2nwl_AB.zd.out").string(), "-t",
                                   (examples / "2nwl_A.pdb").string(), "-l", (examples / "2nwl_B.pdb").string()};
  args.insert(args.end(), more.begin(), more.end());
  return run_ruvo_in(folder, args, folder.string() + ".stdout", folder.string() + ".stderr");
}

// The poses of 1KXQ under the five-line header of a real run: both structures turned, so that
// z-off no longer comes in grid steps.
fs::path five_line_run() {
  const fs::path path = fresh_folder("report_figures_five") / "five.out";
  std::ifstream header(fs::path(RUVO_TEST_DATA) / "zdock-libzdock-formats" / "6GWC.first3.zd.out");
  std::ifstream poses(kxq / "1KXQ.zd3.0.2.fg.fixed.out");
  std::ofstream out(path);
  std::string line;
  for (int k = 0; k < 5 && std::getline(header, line); ++k) out << line << "\n";
  for (int k = 0; std::getline(poses, line); ++k)
    if (k >= 4) out << line << "\n";
  return path;
}

// The figure of that id, from its opening tag to its end; "" when the page has none.
std::string figure_of(const std::string& page, const std::string& id) {
  const size_t start = page.find("<figure id=\"" + id + "\"");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</figure>", start) - start);
}

// The value of attribute `name` in the element that starts at `at`.
std::string attribute(const std::string& text, size_t at, const std::string& name) {
  const size_t end = text.find('>', at);
  const size_t found = text.find(" " + name + "=\"", at);
  if (found == std::string::npos || found > end) return "";
  const size_t value = found + name.size() + 3;
  return text.substr(value, text.find('"', value) - value);
}
double number_attribute(const std::string& text, size_t at, const std::string& name) {
  const std::string value = attribute(text, at, name);
  return value.empty() ? NAN : std::stod(value);
}

// The first element `<tag` whose opening tag holds `marker`, as its offset.
size_t element_with(const std::string& text, const std::string& tag, const std::string& marker, size_t from = 0) {
  for (size_t at = text.find("<" + tag + " ", from); at != std::string::npos; at = text.find("<" + tag + " ", at + 1))
    if (text.substr(at, text.find('>', at) - at).find(marker) != std::string::npos) return at;
  return std::string::npos;
}

struct Bin {
  double tilt_low, tilt_high, off_low, off_high;
  long poses, accepted;
};

// The bins of a density map, read from their hover titles and counts.
std::vector<Bin> bins_of(const std::string& figure) {
  std::vector<Bin> bins;
  for (size_t at = element_with(figure, "rect", "class=\"bin\""); at != std::string::npos;
       at = element_with(figure, "rect", "class=\"bin\"", at + 1)) {
    Bin b{};
    const size_t title = figure.find("<title>", at) + 7;
    // "z-tor A–B rad, z-off C–D Å: …", the dash an en dash.
    if (std::sscanf(figure.c_str() + title, "z-tor %lf\xe2\x80\x93%lf rad, z-off %lf\xe2\x80\x93%lf", &b.tilt_low,
                    &b.tilt_high, &b.off_low, &b.off_high) != 4)
      ADD_FAILURE() << "a bin title not read: " << figure.substr(title, 60);
    b.poses = std::stol(attribute(figure, at, "data-n"));
    b.accepted = std::stol(attribute(figure, at, "data-accepted"));
    bins.push_back(b);
  }
  return bins;
}

struct Frame {
  double left, top, right, bottom;
};
Frame frame_of(const std::string& figure) {
  const size_t at = element_with(figure, "rect", "class=\"frame\"");
  EXPECT_NE(at, std::string::npos);
  const double x = number_attribute(figure, at, "x"), y = number_attribute(figure, at, "y");
  return {x, y, x + number_attribute(figure, at, "width"), y + number_attribute(figure, at, "height")};
}

}  // namespace

// A docking program that samples rotations a few degrees apart reaches only some tilts, few near
// 0 and π; bins finer than the gaps between them showed empty columns between filled ones. In
// both maps of 1KXQ the filled columns now meet edge to edge.
TEST(ReportFigures, TiltBinsOfASampledRunLeaveNoEmptyColumnBetweenFilledOnes) {
  const std::string page = kxq_page({});
  for (const char* id : {"geometry", "geometry-near"}) {
    SCOPED_TRACE(id);
    const std::string figure = figure_of(page, id);
    ASSERT_NE(figure.find("data-mode=\"density\""), std::string::npos);
    std::set<std::pair<double, double>> columns;
    for (const Bin& b : bins_of(figure)) columns.insert({b.tilt_low, b.tilt_high});
    ASSERT_GE(columns.size(), 10u);
    double previous_high = columns.begin()->first;
    for (const auto& [low, high] : columns) {
      EXPECT_NEAR(low, previous_high, 1e-4) << "no filled bin in z-tor " << previous_high << "–" << low;
      previous_high = high;
    }
    EXPECT_NEAR(columns.begin()->first, 0, 1e-9) << "the first column is not the lowest tilts";
    EXPECT_NE(figure.find("sampled tilts up to"), std::string::npos) << "the caption does not say why";
  }
}

// No bin holds poses on both sides of a threshold: each bin lies inside the accepted rectangle,
// all of its poses accepted, or outside it with none accepted, for thresholds that fall between
// the grid steps of z-off and between round tilts; the threshold itself is an edge.
TEST(ReportFigures, ThresholdsFallOnBinEdges) {
  const fs::path five_line = five_line_run();
  const struct {
    const char* a;
    const char* o;
    bool five_line;
  } cases[] = {{"0.5", "5", false},  {"0.35", "3.3", false}, {"1", "7.5", false}, {"0.62", "2", false},
               {"2.2", "12.1", false}, {"0.5", "0.9", false}, {"0.5", "5", true},  {"0.35", "3.3", true}};
  for (const auto& c : cases) {
    const double a = std::stod(c.a), o = std::stod(c.o);
    const std::string page =
        c.five_line ? kxq_page({"-a", c.a, "-o", c.o}, five_line) : kxq_page({"-a", c.a, "-o", c.o});
    for (const char* id : {"geometry", "geometry-near"}) {
      SCOPED_TRACE(testing::Message() << "-a " << c.a << " -o " << c.o << (c.five_line ? ", five-line, " : ", ")
                                      << id);
      const std::string figure = figure_of(page, id);
      // Thresholds too large for a window of their own, or too few poses in it to bin.
      if (figure.find("data-mode=\"density\"") == std::string::npos) {
        EXPECT_STRNE(id, "geometry");
        continue;
      }
      const std::vector<Bin> bins = bins_of(figure);
      ASSERT_FALSE(bins.empty());
      bool tilt_edge = false, off_edge = false;
      long accepted = 0;
      for (const Bin& b : bins) {
        const bool inside = b.tilt_high <= a + 1e-4 && b.off_high <= o + 1e-4;
        const bool outside = b.tilt_low >= a - 1e-4 || b.off_low >= o - 1e-4;
        EXPECT_TRUE(inside != outside) << "bin z-tor " << b.tilt_low << "–" << b.tilt_high << ", z-off " << b.off_low
                                       << "–" << b.off_high << " straddles a threshold";
        EXPECT_EQ(b.accepted, inside ? b.poses : 0)
            << "bin z-tor " << b.tilt_low << "–" << b.tilt_high << ", z-off " << b.off_low << "–" << b.off_high;
        tilt_edge = tilt_edge || std::fabs(b.tilt_low - a) < 1e-4 || std::fabs(b.tilt_high - a) < 1e-4;
        off_edge = off_edge || std::fabs(b.off_low - o) < 1e-4 || std::fabs(b.off_high - o) < 1e-4;
        accepted += b.accepted;
      }
      EXPECT_TRUE(tilt_edge) << "-a is no bin edge";
      EXPECT_TRUE(off_edge) << "-o is no bin edge";
      EXPECT_GT(accepted, 0);
      // z-off bins of whole grid steps where z-off comes in them: no stripes of fewer steps.
      for (const Bin& b : bins) {
        if (b.off_low > 0 && !c.five_line) {
          EXPECT_NEAR(std::remainder(b.off_high - b.off_low, 1.2), 0, 1e-4) << b.off_low;
        }
      }
    }
  }
}

// Above the bins, the accepted rectangle is hatched from the plot's corner to the threshold
// lines, and the labels come last, over everything; the scatter of a small run keeps its tint,
// and a run decided by restraints has no rectangle to hatch.
TEST(ReportFigures, AcceptedRegionHatchedOverTheBins) {
  const std::string page = kxq_page({});
  for (const char* id : {"geometry", "geometry-near"}) {
    SCOPED_TRACE(id);
    const std::string figure = figure_of(page, id);
    const size_t region = element_with(figure, "rect", "class=\"accepted-region\"");
    ASSERT_NE(region, std::string::npos);
    const std::string fill = attribute(figure, region, "fill");
    ASSERT_EQ(fill, "url(#" + std::string(id) + "-hatch)");
    EXPECT_NE(element_with(figure, "pattern", "id=\"" + std::string(id) + "-hatch\""), std::string::npos);
    EXPECT_GT(region, figure.rfind("class=\"bin\"")) << "the hatch is under the bins";
    const size_t vertical = element_with(figure, "line", "class=\"threshold\"");
    const size_t horizontal = element_with(figure, "line", "class=\"threshold\"", vertical + 1);
    ASSERT_NE(horizontal, std::string::npos);
    const Frame frame = frame_of(figure);
    const double x = number_attribute(figure, region, "x"), y = number_attribute(figure, region, "y");
    EXPECT_NEAR(x, frame.left, 0.11);
    EXPECT_NEAR(x + number_attribute(figure, region, "width"), number_attribute(figure, vertical, "x1"), 0.11);
    EXPECT_NEAR(y, number_attribute(figure, horizontal, "y1"), 0.11);
    EXPECT_NEAR(y + number_attribute(figure, region, "height"), frame.bottom, 0.11);
    EXPECT_GT(figure.find("class=\"threshold-label\""), region) << "a label under the hatch";
    // The legend shows the hatch as it is drawn.
    EXPECT_NE(figure.find("fill=\"url(#" + std::string(id) + "-hatch)\" stroke="), std::string::npos);
  }

  const fs::path folder = fresh_folder("report_figures_small");
  const RunOutcome o = example_run(folder, {"--report", "page.html"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string scatter = figure_of(read_file((folder / "page.html").string()), "geometry");
  const size_t tint = element_with(scatter, "rect", "class=\"accepted-region\"");
  ASSERT_NE(tint, std::string::npos);
  EXPECT_EQ(attribute(scatter, tint, "fill"), "#0072b2");
  EXPECT_LT(tint, scatter.find("<circle")) << "the tint over the dots";

  std::ofstream(folder / "r.dist") << "/*/1/CA:/*/1/CA:40.0\n";
  const std::string restraints = figure_of(kxq_page({"-d", (folder / "r.dist").string()}), "geometry");
  EXPECT_NE(restraints.find("class=\"accepted-outline\""), std::string::npos);
  EXPECT_EQ(restraints.find("accepted-region"), std::string::npos);
  EXPECT_EQ(restraints.find("<pattern"), std::string::npos);
}

// A restraint's limit is a bar edge too: kept distances (under the limit) lie left of its line
// and broken ones right of it, never in one bar.
TEST(ReportFigures, RestraintLimitsFallOnBarEdges) {
  const fs::path folder = fresh_folder("report_figures_restraints");
  // The bundled restraints (limits of 24 and 10 Å), and limits off any round bar width.
  std::ofstream(folder / "odd.dist") << "/A/196/CA:/B/175/CA:23.3\n/A/56/CA:/B/140/CA:7.7\n/A/178/CA:/B/178/CA:21.7\n";
  for (const std::string& dist : {(examples / "2nwl_AB.dist").string(), (folder / "odd.dist").string()}) {
    SCOPED_TRACE(dist);
    const RunOutcome o = example_run(folder, {"-d", dist, "--report", "page.html"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string page = read_file((folder / "page.html").string());
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      const std::string figure = figure_of(page, "restraint-" + std::to_string(k));
      const size_t line = element_with(figure, "line", "class=\"limit\"");
      ASSERT_NE(line, std::string::npos);
      const double limit_x = number_attribute(figure, line, "x1");
      int kept = 0, broken = 0;
      const size_t group = figure.find("<g class=\"distances\">");
      for (size_t at = figure.find("<rect ", group); at != std::string::npos && at < figure.find("</g>", group);
           at = figure.find("<rect ", at + 1)) {
        const double x0 = number_attribute(figure, at, "x"), x1 = x0 + number_attribute(figure, at, "width");
        if (attribute(figure, at, "fill") == "#0072b2") {
          ++kept;
          EXPECT_LE(x1, limit_x + 0.11) << "a kept bar right of the limit";
        } else {
          ++broken;
          EXPECT_GE(x0, limit_x - 0.11) << "a broken bar left of the limit";
        }
      }
      EXPECT_GT(kept, 0);
      EXPECT_GT(broken, 0);
    }
  }
}

// Each threshold label has a halo under its glyphs and stays inside the plot: right of the -a
// line or, near the right edge, left of it.
TEST(ReportFigures, ThresholdLabelsStayInsideThePlotOverAHalo) {
  const struct {
    const char* a;
    const char* o;
    const char* a_anchor;  // of the -a label in the whole map
  } cases[] = {{"0.5", "5", "start"}, {"3.1", "5", "end"}, {"3.05", "29", "end"}, {"0.05", "0.5", "start"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "-a " << c.a << " -o " << c.o);
    const std::string figure = figure_of(kxq_page({"-a", c.a, "-o", c.o}), "geometry");
    const Frame frame = frame_of(figure);
    int labels = 0;
    for (size_t at = element_with(figure, "text", "class=\"threshold-label\""); at != std::string::npos;
         at = element_with(figure, "text", "class=\"threshold-label\"", at + 1)) {
      ++labels;
      const size_t text = figure.find('>', at) + 1;
      const std::string label = figure.substr(text, figure.find("</text>", text) - text);
      EXPECT_EQ(attribute(figure, at, "paint-order"), "stroke") << label;
      EXPECT_EQ(attribute(figure, at, "stroke"), "#fff") << label;
      // Bold glyphs of the 12-unit size are at most about 7.2 units wide; "Å" is one glyph.
      const double width = 7.2 * double(label.size() - (label.find("Å") != std::string::npos ? 1 : 0));
      const double x = number_attribute(figure, at, "x"), y = number_attribute(figure, at, "y");
      const std::string anchor = attribute(figure, at, "text-anchor");
      const double left = anchor == "start" ? x : x - width, right = anchor == "start" ? x + width : x;
      EXPECT_GE(left, frame.left) << label;
      EXPECT_LE(right, frame.right) << label;
      EXPECT_GE(y - 12, frame.top) << label;
      EXPECT_LE(y, frame.bottom) << label;
      if (label.rfind("-a ", 0) == 0) {
        EXPECT_EQ(anchor, c.a_anchor);
      }
    }
    EXPECT_EQ(labels, 2);
  }
}

}  // namespace ruvo
