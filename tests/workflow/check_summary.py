#!/usr/bin/python3
"""Every row of the workflow's summary.tsv against the run's own files.

usage: check_summary.py RESULTS SAMPLES
"""
import csv
import os
import sys

results, samples = sys.argv[1:3]
with open(samples) as f:
    runs = [r["run"] for r in csv.DictReader(f, delimiter="\t")]
with open(os.path.join(results, "summary.tsv")) as f:
    rows = {r["run"]: r for r in csv.DictReader(f, delimiter="\t")}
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
for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
