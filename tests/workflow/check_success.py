#!/usr/bin/python3
"""The study's success rates against a count of its own from the runs' files: each run's hits and
first-hit ranks in summary.tsv (from the native log's classes, the docking output's scores, the
accepted log and the clusters log), success.tsv line by line, and the success section of
index.html; with --chromium, the page as headless Chromium builds it (the table, one bar per
rate in proportion to it) and a screenshot in which the three orderings' colours show.

usage: check_success.py RESULTS SAMPLES [--chromium SCRATCH]
"""
import csv
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

results, samples = sys.argv[1:3]
chromium_scratch = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--chromium" else None
sheet_dir = os.path.dirname(os.path.abspath(samples))
with open(samples) as f:
    sheet = list(csv.DictReader(f, delimiter="\t"))
with open(os.path.join(results, "summary.tsv")) as f:
    summary = {r["run"]: r for r in csv.DictReader(f, delimiter="\t")}
problems = []


def records(path):
    with open(path) as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def first_hit(ranked_poses, hits):
    for rank, pose in enumerate(ranked_poses, 1):
        if pose in hits:
            return rank
    return None


evaluated = {"score": [], "accepted": [], "clusters": []}   # per ordering: each run's first-hit rank
with_native = finished_with_native = 0
for entry in sheet:
    run = entry["run"]
    row = summary[run]
    folder = os.path.join(results, run)
    native = entry.get("native", "")
    status = open(os.path.join(folder, "status")).read().strip()
    want = {"native": os.path.normpath(os.path.join(sheet_dir, native)) if native else "-", "hits": "",
            "first_hit_score_rank": "", "first_hit_accepted_rank": "", "first_hit_cluster_rank": ""}
    if native:
        with_native += 1
    if native and status == "0":
        finished_with_native += 1
        hits = {int(r[0]) for r in records(os.path.join(folder, run + "-native.log"))
                if r[8] in ("acceptable", "medium", "high")}
        # Pose k's score is the last field of the docking output's line 4 + k.
        with open(os.path.join(sheet_dir, entry["docking"])) as f:
            scores = [float(line.split()[6]) for line in f.readlines()[4:]]
        # A pose's rank by score: one more than the poses that score higher, or as high and
        # come first.
        def rank_among(pose, poses):
            s = scores[pose - 1]
            return 1 + sum(1 for q in poses if scores[q - 1] > s or (scores[q - 1] == s and q < pose))

        every = range(1, len(scores) + 1)
        accepted = [int(r[1]) for r in records(os.path.join(folder, run + "-acce.log"))]
        score_rank = min((rank_among(p, every) for p in hits), default=None)
        accepted_rank = min((rank_among(p, accepted) for p in hits if p in set(accepted)), default=None)
        clusters_log = os.path.join(folder, run + "-clusters.log")
        cluster_rank = None
        if os.path.exists(clusters_log):
            cluster_rank = first_hit([int(r[1]) for r in records(clusters_log)], hits)
        want.update({"hits": str(len(hits)), "first_hit_score_rank": str(score_rank or ""),
                     "first_hit_accepted_rank": str(accepted_rank or ""),
                     "first_hit_cluster_rank": str(cluster_rank or "")})
        evaluated["score"].append(score_rank)
        evaluated["accepted"].append(accepted_rank)
        if os.path.exists(clusters_log):
            evaluated["clusters"].append(cluster_rank)
    got = {k: row[k] for k in want}
    if got != want:
        problems.append("%s: summary.tsv %s, its files %s" % (run, got, want))

# What the study's native runs were made to be (make_study.py), so that a fault on both sides
# of the comparison above shows too: the native pose first, seventh or fortieth by score, and
# the level poses above it accepted and clustered apart; a pose 4.8 Å off the native (acceptable)
# third.
designed = {"native_top1": ("1", "1", "1"), "native_top10": ("7", "1", "1"), "native_top100": ("40", "40", "40"),
            "native_acceptable": ("3", "1", "1"), "native_none": ("", "", ""),
            "native_unclustered": ("2", "2", "")}
for run, ranks in designed.items():
    if run in summary:
        r = summary[run]
        got = (r["first_hit_score_rank"], r["first_hit_accepted_rank"], r["first_hit_cluster_rank"])
        if got != ranks or r["hits"] != ("0" if run == "native_none" else "1"):
            problems.append("%s: hits %s, first hits %s, made to be %s" % (run, r["hits"], got, ranks))

lines = ["ordering\ttop\truns_with_hit\truns_evaluated\trate"]
for ordering in ("score", "accepted", "clusters"):
    ranks = evaluated[ordering]
    for top in (1, 5, 10, 100):
        n = sum(1 for rank in ranks if rank is not None and rank <= top)
        lines.append("%s\t%d\t%d\t%d\t%s" % (ordering, top, n, len(ranks), "%.3f" % (n / len(ranks)) if ranks else ""))
with open(os.path.join(results, "success.tsv")) as f:
    written = f.read().splitlines()
if written != lines:
    problems.append("success.tsv:\n%s\nthe count from the files:\n%s" % ("\n".join(written), "\n".join(lines)))


class Section(html.parser.HTMLParser):
    """The success section: its lead text, its table's rows, its bars."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside, self.depth, self.lead, self.rows, self.bars, self.cell = False, 0, "", [], [], None
        self.in_lead = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "section" and attrs.get("id") == "success":
            self.inside = True
        if not self.inside:
            return
        if tag == "p" and "lead" in (attrs.get("class") or ""):
            self.in_lead = True
        elif tag == "tr" and self.cell is None:
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "rect" and "data-rate" in attrs:
            self.bars.append(attrs)

    def handle_endtag(self, tag):
        if tag == "section":
            self.inside = False
        elif tag == "p":
            self.in_lead = False
        elif tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.in_lead:
            self.lead += data
        if self.cell is not None:
            self.cell += data


def check_section(page, where):
    section = Section()
    section.feed(page)
    table = [r for r in section.rows if r]
    if table != [line.split("\t") for line in lines[1:]]:
        problems.append("%s: the success table %s, success.tsv %s" % (where, table, lines[1:]))
    left_out = "%d runs evaluated (finished, with a native); left out: %d failed, %d without a native" % (
        finished_with_native, with_native - finished_with_native, len(sheet) - with_native)
    unclustered = len(evaluated["score"]) - len(evaluated["clusters"])
    if unclustered:
        left_out += "; the clusters' rates leave out %d run%s without clusters" % (unclustered,
                                                                                 "" if unclustered == 1 else "s")
    if left_out + "." not in " ".join(section.lead.split()):
        problems.append("%s: the lead %r does not say %r" % (where, section.lead, left_out))
    rates = [line.split("\t") for line in lines[1:] if line.split("\t")[4]]
    bars = [(b["class"].split()[-1], b["data-top"], b["data-rate"]) for b in section.bars]
    if sorted(bars) != sorted((r[0], r[1], r[4]) for r in rates):
        problems.append("%s: bars %s for the rates %s" % (where, bars, rates))
    # Heights in proportion to the rates: each height over its rate the same.
    scale = [float(b["height"]) / float(b["data-rate"]) for b in section.bars if float(b["data-rate"]) > 0]
    if scale and max(scale) - min(scale) > 0.5:
        problems.append("%s: bar heights not in proportion to the rates: %s" % (where, scale))
    if not scale and any(float(r[4]) > 0 for r in rates):
        problems.append("%s: no bar shows a rate above 0" % where)


with open(os.path.join(results, "index.html")) as f:
    check_section(f.read(), "index.html")

if chromium_scratch:
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=chromium_scratch)
    # Nothing may leave the machine: every name fails to resolve, every connection goes to a
    # closed local port.
    command = ["/usr/bin/chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
               "--hide-scrollbars"] + (["--no-sandbox"] if os.geteuid() == 0 else [])
    page = "file://" + os.path.abspath(os.path.join(results, "index.html"))
    dom = subprocess.run(command + ["--dump-dom", page], capture_output=True, text=True, timeout=120)
    png = os.path.join(chromium_scratch, "index.png")
    shot = subprocess.run(command + ["--window-size=1300,2400", "--screenshot=" + png, page], capture_output=True,
                          text=True, timeout=120)
    shutil.rmtree(profile, ignore_errors=True)
    if dom.returncode != 0 or shot.returncode != 0 or not os.path.exists(png):
        problems.append("chromium failed: %s" % (dom.stderr + shot.stderr)[-2000:])
    else:
        check_section(dom.stdout, "index.html in Chromium")
        from PIL import Image
        image = Image.open(png).convert("RGB")
        counts = {rgb: n for n, rgb in image.getcolors(image.width * image.height)}
        # A bar or a legend key is hundreds of pixels of its colour; text in one is a few.
        for name, rgb in (("score", (0x00, 0x72, 0xB2)), ("accepted", (0xE6, 0x9F, 0x00)),
                          ("clusters", (0x00, 0x9E, 0x73))):
            if counts.get(rgb, 0) < 400:
                problems.append("the screenshot of index.html shows no %s bar: %d pixels of %s"
                                % (name, counts.get(rgb, 0), rgb))

for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
