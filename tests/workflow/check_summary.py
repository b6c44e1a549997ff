#!/usr/bin/python3
"""Every row of the workflow's summary.tsv against the run's own files, and index.html against
summary.tsv: a whole page (every element closed, ending in </html>) with the style of the run
reports and the table of the runs, one row per run in the summary's order, its links leading to
files that are there.

usage: check_summary.py RESULTS SAMPLES
"""
import csv
import html.parser
import os
import sys

results, samples = sys.argv[1:3]
with open(samples) as f:
    runs = [r["run"] for r in csv.DictReader(f, delimiter="\t")]
with open(os.path.join(results, "summary.tsv")) as f:
    summary = list(csv.DictReader(f, delimiter="\t"))
rows = {r["run"]: r for r in summary}
problems = []
if sorted(rows) != sorted(runs):
    problems.append("runs %s in the summary, %s in the sheet" % (sorted(rows), sorted(runs)))


def poses(path):
    with open(path) as f:
        return sum(1 for line in f if not line.startswith("#"))


for run in runs:
    r = rows.get(run)
    if r is None:
        continue
    folder = os.path.join(results, run)
    status = open(os.path.join(folder, "status")).read().strip()
    if (status == "0") != (r["status"] == "ok"):
        problems.append("%s: status %s, summary says %s" % (run, status, r["status"]))
    if status != "0":
        err = open(os.path.join(folder, "ruvo.err")).read().strip()
        if err.strip() not in r["message"] or not r["message"].startswith("status " + status):
            problems.append("%s: message %r for %r" % (run, r["message"], err))
        continue
    accepted = poses(os.path.join(folder, run + "-acce.log"))
    rejected = poses(os.path.join(folder, run + "-reje.log"))
    if (int(r["accepted"]), int(r["rejected"]), int(r["poses"])) != (accepted, rejected, accepted + rejected):
        problems.append("%s: counts %s/%s/%s, logs %d/%d" % (run, r["poses"], r["accepted"], r["rejected"],
                                                             accepted, rejected))
    clusters = os.path.join(folder, run + "-clusters.log")
    if os.path.exists(clusters):
        lines = [line.split() for line in open(clusters) if not line.startswith("#")]
        if int(r["clusters"]) != len(lines):
            problems.append("%s: %s clusters, log has %d" % (run, r["clusters"], len(lines)))
        if lines and [r["best_centre"], r["best_size"], r["best_score"]] != lines[0][1:4]:
            problems.append("%s: best cluster %s, log's rank 1 %s" % (run, [r["best_centre"], r["best_size"],
                                                                             r["best_score"]], lines[0][1:4]))
    elif r["clusters"]:
        problems.append("%s: clusters without a cluster log" % run)


class Index(html.parser.HTMLParser):
    """The rows of the page's table of runs as cell texts and links, and the elements left open."""
    VOID = {"meta", "br", "img", "link", "input", "hr", "col", "wbr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.errors, self.rows, self.style = [], [], [], ""
        self.cell = None
        self.in_runs = False

    def handle_starttag(self, tag, attrs):
        if tag not in self.VOID:
            self.open.append(tag)
        if tag == "table":
            self.in_runs = "runs" in (dict(attrs).get("class") or "").split()
        if tag == "tr" and "tbody" in self.open and self.in_runs:
            self.rows.append({"cells": [], "links": []})
        elif tag == "td" and self.rows and self.in_runs:
            self.cell = ""
        elif tag == "a" and self.rows and self.cell is not None:
            self.rows[-1]["links"].append(dict(attrs).get("href", ""))

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.errors.append("</%s> closes %s" % (tag, self.open[-1] if self.open else "nothing"))
            return
        self.open.pop()
        if tag == "td" and self.cell is not None:
            self.rows[-1]["cells"].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        if self.open and self.open[-1] == "style":
            self.style += data


with open(os.path.join(results, "index.html")) as f:
    page = f.read()
index = Index()
index.feed(page)
index.close()
if not page.rstrip().endswith("</html>"):
    problems.append("index.html does not end in </html>")
problems += ["index.html: " + e for e in index.errors]
if index.open:
    problems.append("index.html leaves %s open" % index.open)
# The run reports' fonts, colours and table rule.
for rule in ("system-ui", "#f4f5f7", "#1c2330", "thead th { background: #eaedf1"):
    if rule not in index.style:
        problems.append("index.html's style lacks %r" % rule)
if [r["cells"][0] for r in index.rows if r["cells"]] != [r["run"] for r in summary]:
    problems.append("index.html lists %s, summary.tsv %s" % ([r["cells"][:1] for r in index.rows],
                                                             [r["run"] for r in summary]))
for shown, r in zip(index.rows, summary):
    expected = [r["run"], "ok" if r["status"] == "ok" else "failed: " + r["message"], r["poses"], r["accepted"],
                r["clusters"], r["best_centre"], r["best_size"], r["best_score"]]
    if shown["cells"][:8] != expected:
        problems.append("index.html row %s against summary.tsv %s" % (shown["cells"][:8], expected))
    for href in shown["links"]:
        if not os.path.isfile(os.path.join(results, href)):
            problems.append("index.html links %s, which is not there" % href)
    wanted = [r[k] for k in ("report", "accepted_log", "rejected_log", "clusters_log") if r[k]]
    if shown["links"] != wanted:
        problems.append("index.html links %s for %s, summary.tsv %s" % (shown["links"], r["run"], wanted))

for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
