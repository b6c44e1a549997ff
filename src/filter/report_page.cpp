// The run report's page: its facts, tables and sections around the figures, and its CSS.
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "base/fatal.hpp"
#include "filter/report_view.hpp"

namespace ruvo::report {

namespace {

// Puts the layout of the docking output's header into words for the run table. The ring case is
// taken first because its sentence also needs the symmetry order, passed once for each %d: an
// order of 3 reads "3 copies of the monomer (C3)". The result is plain text, which run_section
// escapes.
std::string layout_text(const DockingRun& run) {
  if (run.layout == layout_ring)
    return format_message("three-line header: a symmetric ring of %d copies of the monomer (C%d), written in the "
                          "monomer's frame",
                          run.symmetry_order, run.symmetry_order);
  // A layout without a case of its own gets the default sentence, so a new layout value needs a
  // case here or the page will describe it as the four-line header.
  switch (run.layout) {
    case layout_receptor_rotated:
      return "five-line header: the docking program turned both structures before docking";
    case layout_rotated_switched:
      return "five-line header, switched: the docking program moved the receptor, the larger structure being "
             "the ligand";
    default:
      return "four-line header: the receptor kept fixed";
  }
}

// Per restraint: its distance over all poses against its limit; how many fail it, and how many
// fail it and no other.
std::string restraint_section(const View& v) {
  const size_t count = v.restraints.size();
  const int n = v.run.pose_count;
  // Both tallies are filled in one pass over the poses. A pose that fails two restraints adds one
  // to each of their entries in fails, and nothing to fails_alone.
  std::vector<long> fails(count, 0), fails_alone(count, 0);
  for (int i = 0; i < n; ++i) {
    int failed = 0;
    size_t which = 0;
    // The test is a negated strict less-than: a distance equal to the limit fails, and so does
    // NaN. With a limit of 8.0, 7.999 holds and 8.0 does not, as the paragraph above the table
    // tells the reader.
    for (size_t k = 0; k < count; ++k)
      if (!(v.distance(i, k) < v.restraints[k].limit)) {
        ++fails[k];
        ++failed;
        // Holds the last restraint that failed. It is read only when exactly one did, and then the
        // last is also the only one.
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
  // Rows and figures come from the same loop, but the figures are collected apart because they go
  // into a grid after the table is closed.
  std::string figures;
  for (size_t k = 0; k < count; ++k) {
    const double median = median_of(static_cast<size_t>(n), [&v, k](size_t i) { return v.distance(int(i), k); });
    const double limit = v.restraints[k].limit;
    // The data attributes carry bare digits, while the cells pass the same counts through
    // thousands(). The text from share() serves twice, as the printed percentage and as the CSS
    // width of the meter's bar, so it has to stay a valid CSS length such as "12.5%".
    out += "<tr class=\"restraint\" data-fails=\"" + std::to_string(fails[k]) + "\" data-fails-alone=\"" +
           std::to_string(fails_alone[k]) + "\"><td>" + std::to_string(k + 1) + "</td><td>" +
           escape_html(v.restraints[k].target_atom) + "</td><td>" + escape_html(v.restraints[k].ligand_atom) +
           "</td><td>" + fixed3(limit) + "</td><td>" + fixed3(median) + "</td><td>" + thousands(fails[k]) + " (" +
           share(fails[k], n) + ")<span class=\"meter\"><span style=\"width:" + share(fails[k], n) +
           "\"></span></span></td><td>" + thousands(fails_alone[k]) + "</td></tr>\n";
    // A figure each for the first restraints only: the table holds them all.
    if (k < charted_restraint_limit) figures += restraint_figure(v, k, fails[k], fails_alone[k]);
  }
  out += "</tbody></table>\n";
  // The note appears only when restraints were left without a figure; a count equal to the limit
  // needs none.
  if (count > charted_restraint_limit)
    out += "<p class=\"note\">Figures for the first " + thousands(long(charted_restraint_limit)) + " of " +
           thousands(long(count)) + " restraints.</p>\n";
  out += "<div class=\"grid small\">\n" + figures + "</div></section>\n";
  return out;
}
// Shows the clusters as a size figure beside a table of their centres. The two DockQ columns
// depend on native_dockq being filled, and header and rows make the same test: change one without
// the other and the cells no longer sit under their headings.
std::string cluster_section(const View& v) {
  const size_t count = v.clusters.size();
  std::string out = "<section id=\"clusters\"><h2>Clusters</h2>\n<p>" + thousands(long(count)) +
                    " clusters of the accepted poses: in score order, a pose joins the first cluster centre whose "
                    "ligand RMSD to it is under " +
                    format_message("%g", double(v.options.cluster_radius)) +
                    " Å. Members of each cluster are listed in " +
                    escape_html(std::string(v.options.output_basename) + "-clusters.log") + ".</p>\n";
  out += "<div class=\"grid top\">";
  // With no cluster there is nothing to draw, but the table's head is still written.
  if (count > 0) out += cluster_size_figure(v);
  out +=
      "<div class=\"table-card\"><table class=\"clusters\"><thead><tr><th>Rank</th><th>Size</th><th>Centre "
      "pose</th><th>Score</th>"
      "<th>z-tor (rad)</th><th>z-off (Å)</th>" +
      std::string(v.result.native_dockq.empty() ? "" : "<th>Best DockQ</th><th>Centre's DockQ</th>") +
      "<th>Pose file</th></tr></thead><tbody>\n";
  // Clusters are listed in the order they are stored, and the rank is simply that position plus
  // one. The loop stops at the end of the list or at the limit, whichever comes first.
  for (size_t k = 0; k < count && k < listed_cluster_limit; ++k) {
    // A pose index counted from 0: it indexes scores as it is, and is printed plus one, so index 0
    // appears as pose 1.
    const int centre = v.clusters[k].centre;
    // native_cluster_cells has to supply the two cells that the header announces. The style sheet
    // right-aligns columns 2 to 6 of this table by position, so a column added before z-off needs
    // that rule changed too.
    out += "<tr class=\"cluster\"><td><span class=\"swatch\" style=\"background:" + v.colour_of(centre) + "\"></span>" +
           std::to_string(k + 1) + "</td><td>" + std::to_string(v.clusters[k].members.size()) + "</td><td>" +
           std::to_string(centre + 1) + "</td><td>" + fixed3(v.run.scores[centre]) + "</td><td>" +
           fixed3(v.z_tor(centre)) + "</td><td>" + fixed3(v.z_off(centre)) + "</td>" +
           (v.result.native_dockq.empty() ? std::string() : native_cluster_cells(v, v.clusters[k])) + "<td>" +
           written_link(v, centre) + "</td></tr>\n";
  }
  out += "</tbody></table></div></div>\n";
  if (count > listed_cluster_limit)
    out += "<p class=\"note\">The first " + thousands(long(listed_cluster_limit)) + " of " + thousands(long(count)) +
           " clusters; all of them are in the clusters log.</p>\n";
  return out + "</section>\n";
}

// Without clusters: the best-scoring accepted poses.
std::string best_pose_section(const View& v) {
  // The best so far, trimmed now and then: a list of every accepted pose would cost as much as
  // the run's own measures.
  std::vector<int> poses;
  for (int i = 0; i < v.run.pose_count; ++i) {
    // Rejected poses never enter the list, so its size counts accepted poses only.
    if (!v.accepted(i)) continue;
    poses.push_back(i);
    // A trim keeps the best best_pose_count of the list. A pose dropped here already has that many
    // ahead of it, so it could not return to the final list. If the count were 20, the list would
    // grow to 160, be cut to 20, and be sorted again after 140 more. Testing for equality is
    // enough because the list grows by one at a time.
    if (poses.size() == 8 * best_pose_count) {
      sort_by_score(v.run, poses);
      poses.resize(best_pose_count);
    }
  }
  // Poses added since the last trim are still in pose order, so a last sort is needed even when
  // the list is short.
  sort_by_score(v.run, poses);
  // Only ever cut down: resizing a shorter list up to the count would fill it with zeros, which
  // would be shown as pose 1.
  if (poses.size() > best_pose_count) poses.resize(best_pose_count);
  std::string out = "<section id=\"best\"><h2>Best-scoring accepted poses</h2>\n";
  // This early return closes the section itself, as the return at the end does.
  if (poses.empty()) return out + "<p>No pose was accepted.</p></section>\n";
  out +=
      "<table class=\"best\"><thead><tr><th>Rank</th><th>Pose</th><th>Score</th><th>z-tor (rad)</th>"
      "<th>z-off (Å)</th><th>Pose file</th></tr></thead><tbody>\n";
  // As in the cluster table, poses are printed counted from 1 and the style sheet aligns columns
  // by position, here 2 to 5.
  for (size_t k = 0; k < poses.size(); ++k) {
    const int pose = poses[k];
    out += "<tr class=\"pose\"><td>" + std::to_string(k + 1) + "</td><td>" + std::to_string(pose + 1) + "</td><td>" +
           fixed3(v.run.scores[pose]) + "</td><td>" + fixed3(v.z_tor(pose)) + "</td><td>" + fixed3(v.z_off(pose)) +
           "</td><td>" + written_link(v, pose) + "</td></tr>\n";
  }
  return out + "</tbody></table></section>\n";
}

// Lists what the run wrote: logs, PyMOL script, this page and pose files. The log names are
// rebuilt here from the basename and the options, not read from the folder, so they must match the
// names the logs are written under.
std::string files_section(const View& v, const std::string& report_path) {
  const std::string base = v.options.output_basename;
  std::vector<std::string> logs = {base + "-acce.log", base + "-reje.log"};
  // These logs are listed only when their option was given; the accepted and rejected logs above
  // are listed for every run.
  if (v.options.cluster_given) logs.push_back(base + "-clusters.log");
  if (v.options.air_given) logs.push_back(base + "-air.log");
  if (v.options.slab_given) logs.push_back(base + "-slab.log");
  if (v.options.native_given) logs.push_back(base + "-native.log");
  std::string out = "<section id=\"files\"><h2>Files written</h2>\n<table class=\"files\"><tbody>\n";
  for (const std::string& log : logs)
    out += "<tr><td>" + file_link(v, log) + "</td><td>" + size_text(log) + "</td></tr>\n";
  // pymol_command keeps only the file name of the script and drops its folder, which is why the
  // text says to run it in this folder. The command may contain quotes, hence the escaping.
  out += "<tr><td>" + file_link(v, v.script_path) +
         "</td><td>PyMOL script of the receptor and the pose files, coloured by rank: run <code>" +
         escape_html(pymol_command(v.script_path)) + "</code> in this folder</td></tr>\n";
  // No size is given for the page: it is still a string being built when this row is made.
  out += "<tr><td>" + file_link(v, report_path) + "</td><td>this page</td></tr>\n</tbody></table>\n";
  const size_t count = v.written.size();
  // The wording follows the count: 1 gives "file", any other number "files", and the sentence ends
  // in a colon only when a list of links comes after it.
  out +=
      "<p><span id=\"files-written\">" + thousands(long(count)) + "</span> pose " + (count == 1 ? "file" : "files") +
      " written as " + escape_html(base) + "-&lt;pose&gt;.pdb" +
      (v.options.complex_given ? ", each the whole complex (receptor, TER, posed ligand)" : ", each the posed ligand") +
      (count > 0 ? ":" : ".") + "</p>\n";
  if (count > 0) {
    out += "<p class=\"file-list\">";
    // Links stop at listed_file_limit and the rest are only counted: three files over the limit
    // end the list with "and 3 more."
    for (size_t k = 0; k < count && k < listed_file_limit; ++k) out += file_link(v, v.written_file(k)) + " ";
    if (count > listed_file_limit) out += "and " + thousands(long(count - listed_file_limit)) + " more.";
    out += "</p>\n";
  }
  return out + "</section>\n";
}

// Builds the table of facts about the run: command, folder, inputs, acceptance rule, what was
// written, and the counts. Rows gather in one string through the row helper and are wrapped in the
// table at the end.
std::string run_section(const View& v, const std::string& finished_at) {
  const RunOptions& o = v.options;
  std::string rows;
  // Both arguments go in as HTML, unescaped, so that values may hold tags. Each caller therefore
  // escapes text that comes from the command line or from files before passing it.
  auto row = [&rows](const std::string& name, const std::string& html) {
    rows += "<tr><th>" + name + "</th><td>" + html + "</td></tr>\n";
  };
  row("Command line", "<code>" + escape_html(o.command_line) + "</code>");
  // getcwd returns null when the path does not fit the buffer or the folder cannot be read; the
  // row is then left out and the report goes on.
  char folder[4096];
  if (getcwd(folder, sizeof folder) != nullptr) row("Run in", "<code>" + escape_html(folder) + "</code>");
  std::string inputs = "<table class=\"inputs\"><tbody>";
  // Unlike row, this helper escapes the path itself, so it takes the plain name. Its rows form a
  // small table nested inside one cell of the facts table.
  auto input = [&](const char* role, const std::string& path) {
    inputs += "<tr><td>" + std::string(role) + "</td><td><code>" + escape_html(path) + "</code></td><td>" +
              size_text(path) + "</td></tr>";
  };
  input("docking output", o.input_file);
  input("receptor", v.target_file);
  input("ligand", v.ligand_file);
  // Optional inputs are listed only when their option was given.
  if (o.distance_given) input("restraints", o.distance_file);
  if (o.native_given) input("known complex", o.native_file);
  if (o.air_given) input("ambiguous restraints", o.air_file);
  row("Input files", inputs + "</tbody></table>");
  row("Docking output", escape_html(layout_text(v.run)) + "; grid " + std::to_string(v.run.grid_size) +
                            ", spacing " + format_message("%g", double(v.run.spacing)) + " Å");
  // Distance restraints replace the two angle and offset limits, they do not add to them, so only
  // one of the two rules is shown. The less-than signs are written as entities because row takes
  // HTML.
  if (o.distance_given)
    row("Accepted when", "every one of the " + std::to_string(v.restraints.size()) +
                             " restraints holds (<code>-d</code>; <code>-a</code> and <code>-o</code> do not apply)");
  else
    row("Accepted when", "z-tor &lt; " + format_message("%g", double(o.max_angle)) +
                             " rad (<code>-a</code>) and z-off &lt; " + format_message("%g", double(o.max_offset)) +
                             " Å (<code>-o</code>)");
  // The ambiguous restraints come on top of the rule above, as a minimum number that must hold:
  // with 3 needed of 10 the row reads "at least 3 of the 10 restraints".
  if (o.air_given)
    row("And when", "at least " + std::to_string(v.result.air_min_held) + " of the " +
                        std::to_string(v.result.air_lower.size()) + " restraints of <code>--air</code> hold");
  // The ring layout is tested before --complex, so a ring run is described as whole rings even
  // when that option is given.
  std::string written = v.run.layout == layout_ring ? "whole rings" : o.complex_given ? "whole complexes" : "posed ligands";
  // The sentence grows in steps. With --cluster at radius 4 and --top 10 it names the centres of
  // clusters under 4 Å and then "the best 10". "Every accepted pose" is added only when neither
  // option narrows the output.
  if (o.cluster_given)
    written += ", the centres of clusters of ligand RMSD under " + format_message("%g", double(o.cluster_radius)) +
               " Å (<code>--cluster</code>, atoms " +
               escape_html(o.export_selection_given ? o.export_selection : "/*/*/CA") + ")";
  else
    written += o.top_given ? "" : ", every accepted pose";
  if (o.top_given) written += ", the best " + thousands(o.top_count) + " (<code>--top</code>)";
  row("Pose files", written);
  const long n = v.run.pose_count;
  // Rejected poses are worked out as the rest, so accepted and rejected add up to the number read.
  row("Poses", thousands(n) + " read, " + thousands(v.accepted_count()) + " accepted (" + share(v.accepted_count(), n) +
                   "), " + thousands(n - v.accepted_count()) + " rejected");
  row("Time taken", format_fixed(v.seconds, 2) + " s, finished " + escape_html(finished_at));
  row("Made by", "Ruvo " + std::string(ruvo_version));
  return "<section id=\"run\"><h2>The run</h2>\n<table class=\"facts\"><tbody>\n" + rows +
         "</tbody></table></section>\n";
}

// The style sheet goes into the page's head as it stands. Several rules pick table columns by
// number, so they must follow any change to the columns. The print block unpicks what only suits a
// screen, such as the scrolling table card, and print-color-adjust asks the browser to keep the
// backgrounds of swatches and meters, which carry meaning.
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
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(520px, 1fr)); gap: 16px; margin-top: 14px; }
.grid.small { grid-template-columns: repeat(auto-fill, minmax(360px, 1fr)); }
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
table.orderings td, table.sweep td, table.clusters td.best-dockq, table.clusters td.centre-dockq { text-align: right; }
table.sweep td, table.sweep th { padding: 2px 6px; font-size: 13px; white-space: nowrap; }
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

}  // namespace

// Builds the whole page in memory and returns it; writing it is left to the caller. Head, tiles
// and figures come first, then the sections that the run's options call for, then the run's facts
// and the files.
std::string page(const View& v, const std::string& report_path) {
  const RunOptions& o = v.options;
  const long n = v.run.pose_count;
  // Starts empty so that it is a valid string even when the local time cannot be had. The format
  // yields 19 characters, well within the buffer.
  char finished_at[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(finished_at, sizeof finished_at, "%Y-%m-%d %H:%M:%S", &local);
  const std::string title = "Ruvo run report: " + std::string(o.output_basename);
  // The charset has to be declared because the text holds characters such as Å directly. The title
  // is escaped, while the style sheet must not be, since its child selectors use ">".
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      escape_html(title) + "</title>\n<style>" + page_style + "</style></head>\n<body><main>\n";
  out += "<header><h1>Docking run report <small>" + escape_html(o.output_basename) +
         "</small></h1>\n<p class=\"lead\">" + escape_html(o.input_file) + " filtered by " +
         (o.distance_given ? "distance restraints" : "membrane geometry (z-tor and z-off)") +
         (o.air_given ? " and ambiguous restraints" : "") + "</p></header>\n";
  // Value and name are inserted as HTML without escaping; the callers below pass only formatted
  // numbers and fixed words. An empty class leaves just the plain tile style.
  auto tile = [](const char* cls, const char* id, const std::string& value, const std::string& name) {
    return std::string("<div class=\"tile ") + cls + "\"><b id=\"" + id + "\">" + value + "</b>" + name + "</div>";
  };
  const long accepted = v.accepted_count();
  // With 1,000 poses read and 37 accepted, the third tile shows the difference, 963.
  out += "<section class=\"tiles\">" + tile("", "poses-read", thousands(n), "poses read") +
         tile("accepted", "poses-accepted", thousands(accepted), "accepted (" + share(accepted, n) + ")") +
         tile("rejected", "poses-rejected", thousands(n - accepted), "rejected");
  if (o.cluster_given) out += tile("", "clusters-count", thousands(long(v.clusters.size())), "clusters");
  out += tile("", "pose-files", thousands(long(v.written.size())), "pose files written") + "</section>\n";
  out += "<section id=\"figures\"><h2>Figures</h2>\n<div class=\"grid\">\n" + pose_maps(v) + score_figure(v) +
         "</div></section>\n";
  if (o.distance_given) out += restraint_section(v);
  if (o.air_given) out += air_section(v);
  if (o.slab_given) out += slab_section(v);
  // Exactly one of the two is shown: clusters when clustering was asked for, otherwise the
  // best-scoring poses.
  out += o.cluster_given ? cluster_section(v) : best_pose_section(v);
  // Tests the results, not the option, and it is the same test that cluster_section uses for its
  // DockQ columns, so section and columns appear together.
  if (!v.result.native_dockq.empty()) out += native_section(v);
  out += run_section(v, finished_at);
  out += files_section(v, report_path);
  // The sentence binds later changes: styles must stay inline, and a linked image, font or script
  // would make it untrue.
  out += "<footer>Made by Ruvo " + std::string(ruvo_version) +
         ". This page is one file: it loads nothing else and needs no script.</footer>\n</main></body></html>\n";
  return out;
}

}  // namespace ruvo::report
