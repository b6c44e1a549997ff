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


def write_index(rows, path):
    failed = sum(1 for r in rows if r["status"] != "ok")
    out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
           "<title>Docking runs</title>",
           "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
           "th,td{border:1px solid #bbb;padding:.3em .6em;text-align:right}td.t,th.t{text-align:left}"
           "tr.failed td{background:#fdd}</style></head><body>",
           "<h1>Docking runs</h1>",
           "<p>%d runs, %d finished, %d failed.</p>" % (len(rows), len(rows) - failed, failed),
           "<table><tr><th class=t>Run</th><th class=t>Status</th><th>Poses</th><th>Accepted</th>"
           "<th>Clusters</th><th>Best cluster: centre</th><th>size</th><th>score</th><th class=t>Files</th></tr>"]
    for r in rows:
        links = []
        for key, label in (("report", "report"), ("accepted_log", "accepted"), ("rejected_log", "rejected"),
                           ("clusters_log", "clusters")):
            if r[key]:
                links.append('<a href="%s">%s</a>' % (html.escape(r[key]), label))
        status = "ok" if r["status"] == "ok" else "failed: " + html.escape(r["message"])
        out.append("<tr class=%s><td class=t>%s</td><td class=t>%s</td><td>%s</td><td>%s</td><td>%s</td>"
                   "<td>%s</td><td>%s</td><td>%s</td><td class=t>%s</td></tr>"
                   % ("ok" if r["status"] == "ok" else "failed", html.escape(r["run"]), status, r["poses"],
                      r["accepted"], r["clusters"], r["best_centre"], r["best_size"], r["best_score"],
                      " ".join(links)))
    out.append("</table></body></html>")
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
