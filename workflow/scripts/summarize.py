"""The summary of every run of the workflow: summary.tsv, one row per run, and index.html.

Run by snakemake (the `summary` rule); reads what each run left in its folder: the status and
standard error ruvo gave, the accepted, rejected and cluster logs.
"""
import html
import os

COLUMNS = ["run", "status", "message", "poses", "accepted", "rejected", "clusters", "best_centre",
           "best_size", "best_score", "folder", "report", "accepted_log", "rejected_log", "clusters_log"]


def pose_lines(path):
    """Lines of a log that are poses (not the '#' headers); None when there is no such log."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return [line for line in f if line.strip() and not line.startswith("#")]


def describe(name, results):
    folder = os.path.join(results, name)
    row = dict.fromkeys(COLUMNS, "")
    row["run"] = name
    row["folder"] = name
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
    return row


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


def write_index(rows, path):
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
    out.append("<footer>Written by the workflow's summary step beside summary.tsv, which holds the same rows."
               "</footer>")
    out.append("</main></body></html>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main(runs, results, summary, index):
    rows = [describe(name, results) for name in runs]
    with open(summary, "w") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for r in rows:
            f.write("\t".join(tsv_field(r[c]) for c in COLUMNS) + "\n")
    write_index(rows, index)


main(snakemake.params.runs, snakemake.params.results, snakemake.output.summary,  # noqa: F821
     snakemake.output.index)  # noqa: F821
