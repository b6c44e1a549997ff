"""The summary of every run of the workflow: summary.tsv, one row per run, and index.html.

Run by snakemake (the `summary` rule); reads what each run left in its folder: the status and
standard error ruvo gave, the accepted, rejected and cluster logs, and for a run with a known
complex its native log; from those, success.tsv, the study's success rates.
"""
import html
import math
import os

COLUMNS = ["run", "status", "message", "poses", "accepted", "rejected", "clusters", "best_centre",
           "best_size", "best_score", "folder", "report", "accepted_log", "rejected_log", "clusters_log",
           "native", "hits", "first_hit_score_rank", "first_hit_accepted_rank", "first_hit_cluster_rank"]

# The orderings of success.tsv, each with its summary column: every pose by score, the accepted
# poses by score, the clusters by rank (a cluster counting as a hit when its centre is one).
ORDERINGS = (("score", "first_hit_score_rank"), ("accepted", "first_hit_accepted_rank"),
             ("clusters", "first_hit_cluster_rank"))
TOPS = (1, 5, 10, 100)
SUCCESS_COLUMNS = ["ordering", "top", "runs_with_hit", "runs_evaluated", "rate"]


def pose_lines(path):
    """Lines of a log that are poses (not the '#' headers); None when there is no such log."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return [line for line in f if line.strip() and not line.startswith("#")]


def describe(name, results, native):
    folder = os.path.join(results, name)
    row = dict.fromkeys(COLUMNS, "")
    row["run"] = name
    row["folder"] = name
    row["native"] = native or "-"
    with open(os.path.join(folder, "status")) as f:
        status = f.read().strip()
    message = ""
    err = os.path.join(folder, "ruvo.err")
    if os.path.exists(err):
        with open(err, errors="replace") as f:
            message = " ".join(line.strip() for line in f if line.strip())
    if status != "0":
        row["status"] = "failed"
        row["message"] = "status %s: %s" % (status, message or "(no message)")
        return row
    row["status"] = "ok"
    accepted = pose_lines(os.path.join(folder, name + "-acce.log"))
    rejected = pose_lines(os.path.join(folder, name + "-reje.log"))
    row["accepted"] = len(accepted or [])
    row["rejected"] = len(rejected or [])
    row["poses"] = row["accepted"] + row["rejected"]
    row["accepted_log"] = os.path.join(name, name + "-acce.log")
    row["rejected_log"] = os.path.join(name, name + "-reje.log")
    clusters = pose_lines(os.path.join(folder, name + "-clusters.log"))
    if clusters is not None:
        row["clusters"] = len(clusters)
        row["clusters_log"] = os.path.join(name, name + "-clusters.log")
        if clusters:
            # Rank 1 is the best cluster: rank, centre, size, score, z-tor, z-off, members.
            fields = clusters[0].split()
            row["best_centre"], row["best_size"], row["best_score"] = fields[1], fields[2], fields[3]
    if os.path.exists(os.path.join(folder, name + ".html")):
        row["report"] = os.path.join(name, name + ".html")
    if native:
        first_hits(row, pose_lines(os.path.join(folder, name + "-native.log")), clusters)
    return row


def first_hits(row, native_lines, cluster_lines):
    """The hits (poses acceptable or better) of the native log and the rank of the first in each
    ordering; a rank stays empty when no pose of the ordering is a hit."""
    if native_lines is None:
        return
    # Pose, score, DockQ, fnat, fnonnat, iRMSD, LRMSD, clashes, class, verdict, cluster.
    poses = []
    hit = {}
    for line in native_lines:
        fields = line.split()
        score = float(fields[1])
        pose = int(fields[0])
        hit[pose] = fields[8] != "incorrect"
        poses.append((math.isnan(score), -score if not math.isnan(score) else 0.0, pose, fields[9] == "accepted"))
    # Best score first, equal scores by pose number, a NaN score after every number: the
    # order of ruvo's own ranking.
    poses.sort()
    row["hits"] = sum(hit.values())

    def first(ranked):
        return next((rank for rank, pose in enumerate(ranked, 1) if hit.get(pose)), "")

    row["first_hit_score_rank"] = first(p[2] for p in poses)
    row["first_hit_accepted_rank"] = first(p[2] for p in poses if p[3])
    if cluster_lines is not None:
        # Rank, centre, size, score, ...: the clusters in rank order.
        row["first_hit_cluster_rank"] = next(
            (int(line.split()[0]) for line in cluster_lines if hit.get(int(line.split()[1]))), "")


def success_rates(rows):
    """One row per ordering and N: of the runs that finished with a native (for the clusters,
    those that also clustered), how many have a hit in the first N."""
    out = []
    for ordering, column in ORDERINGS:
        evaluated = [r for r in rows if r["status"] == "ok" and r["native"] != "-"
                     and (ordering != "clusters" or r["clusters_log"])]
        for top in TOPS:
            with_hit = sum(1 for r in evaluated if r[column] != "" and int(r[column]) <= top)
            rate = "%.3f" % (with_hit / len(evaluated)) if evaluated else ""
            out.append({"ordering": ordering, "top": top, "runs_with_hit": with_hit,
                        "runs_evaluated": len(evaluated), "rate": rate})
    return out


def tsv_field(value):
    return str(value).replace("\t", " ").replace("\n", " ")


# The look of the run reports (their page style, cut to what this page uses), so that the index
# and the reports it links read as one set.
PAGE_STYLE = """
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #f4f5f7; color: #1c2330;
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
main { max-width: 1240px; margin: 0 auto; padding: 20px 28px 36px; }
h1 { font-size: 25px; margin: 0 0 2px; }
h2 { font-size: 19px; margin: 26px 0 10px; padding-bottom: 4px; border-bottom: 1px solid #d5dae2; }
p { margin: 6px 0; }
.lead { color: #444; margin-bottom: 14px; }
.tiles { display: grid; grid-template-columns: repeat(auto-fit, minmax(160px, 1fr)); gap: 12px; }
.tile { background: #fff; border: 1px solid #d5dae2; border-radius: 8px; padding: 8px 14px; }
.tile b { display: block; font-size: 27px; font-variant-numeric: tabular-nums; }
.tile.accepted b { color: #0072b2; } .tile.rejected b { color: #b26b00; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; background: #fff; }
th, td { text-align: left; padding: 4px 10px; border-bottom: 1px solid #e3e6eb; vertical-align: top; }
thead th { background: #eaedf1; font-weight: 600; }
td.n, th.n { text-align: right; }
tr.failed td { background: #fdf3e6; } tr.failed td.status { color: #b26b00; font-weight: 600; }
.table-card { overflow-x: auto; }
.table-card table { width: 100%; border: 1px solid #d5dae2; }
td.files { white-space: nowrap; } td.files a + a { margin-left: 4px; }
a { color: #005a8c; }
footer { margin-top: 28px; color: #666; font-size: 13px; }
figure { margin: 14px 0 0; background: #fff; border: 1px solid #d5dae2; border-radius: 8px; padding: 12px 14px;
  max-width: 760px; break-inside: avoid; }
figcaption { font-size: 13.5px; color: #3a4250; margin-top: 6px; }
svg { display: block; width: 100%; height: auto; }
svg text { fill: #1c2330; font-size: 12px; }
svg .axis-title { font-size: 13px; }
svg .bar.score { fill: #0072b2; } svg .bar.accepted { fill: #e69f00; } svg .bar.clusters { fill: #009e73; }
.table-card table.success { width: auto; min-width: 520px; }
@media print {
  @page { margin: 14mm; }
  body { background: #fff; font-size: 10pt; }
  main { max-width: none; padding: 0; }
  .tile { border-color: #bbb; }
  tr { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
  .table-card { overflow: visible; }
}
"""


ORDERING_NAMES = {"score": "all poses by score", "accepted": "accepted poses by score",
                  "clusters": "clusters by rank"}


def success_figure(success):
    """Grouped bars: the rate of each ordering at each N, on a 0 to 1 axis."""
    width, height, left, right, top, bottom = 680, 250, 52, 190, 14, 44
    plot_w, plot_h = width - left - right, height - top - bottom
    parts = ['<svg viewBox="0 0 %d %d" role="img" aria-label="success rates by ordering and N" class="success">'
             % (width, height)]
    for k in range(5):
        y = top + plot_h - plot_h * k / 4
        parts.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="%s"/>'
                     % (left, y, left + plot_w, y, "#777" if k == 0 else "#e3e6eb"))
        parts.append('<text x="%d" y="%.1f" text-anchor="end">%.2f</text>' % (left - 6, y + 4, k / 4))
    group = plot_w / len(TOPS)
    bar = group / (len(ORDERINGS) + 1)
    for g, n in enumerate(TOPS):
        parts.append('<text x="%.1f" y="%d" text-anchor="middle">top %d</text>'
                     % (left + group * (g + 0.5), top + plot_h + 18, n))
        for o, (ordering, _) in enumerate(ORDERINGS):
            row = next(r for r in success if r["ordering"] == ordering and r["top"] == n)
            if row["rate"] == "":
                continue
            h = plot_h * float(row["rate"])
            x = left + group * g + bar * (o + 0.5)
            parts.append('<rect class="bar %s" data-top="%d" data-rate="%s" x="%.1f" y="%.1f" width="%.1f" height="%.1f">'
                         '<title>%s, top %d: %d of %d runs</title></rect>'
                         % (ordering, n, row["rate"], x, top + plot_h - h, bar, h, ORDERING_NAMES[ordering], n,
                            row["runs_with_hit"], row["runs_evaluated"]))
    parts.append('<text class="axis-title" x="%.1f" y="%d" text-anchor="middle">a hit among the first N</text>'
                 % (left + plot_w / 2, height - 6))
    parts.append('<text class="axis-title" x="14" y="%.1f" text-anchor="middle" transform="rotate(-90 14 %.1f)">'
                 'share of runs</text>' % (top + plot_h / 2, top + plot_h / 2))
    for o, (ordering, _) in enumerate(ORDERINGS):
        y = top + 10 + 20 * o
        parts.append('<rect class="bar %s" x="%d" y="%d" width="12" height="12"/><text x="%d" y="%d">%s</text>'
                     % (ordering, width - right + 14, y - 10, width - right + 32, y, ORDERING_NAMES[ordering]))
    parts.append("</svg>")
    return "".join(parts)


def success_section(rows, success):
    with_native = [r for r in rows if r["native"] != "-"]
    evaluated = [r for r in with_native if r["status"] == "ok"]
    unclustered = [r for r in evaluated if not r["clusters_log"]]
    left_out = "%d failed, %d without a native" % (len(with_native) - len(evaluated), len(rows) - len(with_native))
    if unclustered:
        left_out += "; the clusters' rates leave out %d run%s without clusters" % (
            len(unclustered), "" if len(unclustered) == 1 else "s")
    out = ['<section id="success"><h2>Success rates</h2>',
           '<p class="lead">How many runs have a pose acceptable or better against their known complex among '
           'the first N of each ordering: %d run%s evaluated (finished, with a native); left out: %s.</p>'
           % (len(evaluated), "" if len(evaluated) == 1 else "s", html.escape(left_out)),
           '<div class="table-card"><table class="success"><thead><tr><th>Ordering</th><th class="n">Top</th>'
           '<th class="n">Runs with a hit</th><th class="n">Runs evaluated</th><th class="n">Rate</th>'
           "</tr></thead><tbody>"]
    for r in success:
        out.append('<tr><td>%s</td><td class="n">%d</td><td class="n">%d</td><td class="n">%d</td><td class="n">%s</td>'
                   "</tr>" % (r["ordering"], r["top"], r["runs_with_hit"], r["runs_evaluated"], r["rate"]))
    out.append("</tbody></table></div>")
    out.append("<figure>" + success_figure(success) + "<figcaption>The rate of each ordering for N = "
               + ", ".join(str(n) for n in TOPS) + " (success.tsv holds the same figures): all poses by their "
               "docking score, the poses the filter accepted by score, the clusters by rank.</figcaption></figure>")
    out.append("</section>")
    return "\n".join(out)


def write_index(rows, success, path):
    failed = sum(1 for r in rows if r["status"] != "ok")

    def tile(cls, value, name):
        return '<div class="tile %s"><b>%d</b>%s</div>' % (cls, value, name)

    out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
           '<meta name="viewport" content="width=device-width, initial-scale=1">',
           "<title>Docking runs</title>", "<style>" + PAGE_STYLE + "</style></head>", "<body><main>",
           '<header><h1>Docking runs</h1><p class="lead">One row per run of the sample sheet, in its order; '
           "each run's report and logs are linked.</p></header>",
           '<section class="tiles">' + tile("", len(rows), "runs") + tile("accepted", len(rows) - failed, "finished")
           + tile("rejected", failed, "failed") + "</section>",
           '<section id="runs"><h2>Runs</h2><div class="table-card"><table class="runs"><thead><tr>'
           '<th>Run</th><th>Status</th><th class="n">Poses</th><th class="n">Accepted</th><th class="n">Clusters</th>'
           '<th class="n">Best cluster</th><th class="n">its size</th><th class="n">its score</th><th>Files</th>'
           "</tr></thead><tbody>"]
    for r in rows:
        links = []
        for key, label in (("report", "report"), ("accepted_log", "accepted"), ("rejected_log", "rejected"),
                           ("clusters_log", "clusters")):
            if r[key]:
                links.append('<a href="%s">%s</a>' % (html.escape(r[key]), label))
        status = "ok" if r["status"] == "ok" else "failed: " + html.escape(r["message"])
        out.append('<tr class="%s"><td>%s</td><td class="status">%s</td><td class="n">%s</td><td class="n">%s</td>'
                   '<td class="n">%s</td><td class="n">%s</td><td class="n">%s</td><td class="n">%s</td><td class="files">%s</td></tr>'
                   % ("ok" if r["status"] == "ok" else "failed", html.escape(r["run"]), status, r["poses"],
                      r["accepted"], r["clusters"], r["best_centre"], r["best_size"], r["best_score"],
                      " ".join(links)))
    out.append("</tbody></table></div></section>")
    if any(r["native"] != "-" for r in rows):
        out.append(success_section(rows, success))
    out.append("<footer>Written by the workflow's summary step beside summary.tsv, which holds the same rows."
               "</footer>")
    out.append("</main></body></html>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_table(path, columns, rows):
    with open(path, "w") as f:
        f.write("\t".join(columns) + "\n")
        for r in rows:
            f.write("\t".join(tsv_field(r[c]) for c in columns) + "\n")


def main(runs, results, summary, success_path, index):
    rows = [describe(name, results, runs[name].get("native", "")) for name in runs]
    success = success_rates(rows)
    write_table(summary, COLUMNS, rows)
    write_table(success_path, SUCCESS_COLUMNS, success)
    write_index(rows, success, index)


main(snakemake.params.runs, snakemake.params.results, snakemake.output.summary,  # noqa: F821
     snakemake.output.success, snakemake.output.index)  # noqa: F821
