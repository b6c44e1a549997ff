#!/usr/bin/python3
"""Run reports of real runs opened in headless Chromium: the numbers of the page against the logs,
nothing requested outside the file, and a screenshot that is neither blank nor cut.

Usage: report_in_browser.py RUVO EXAMPLES TEST_DATA BUILD_DIR

Runs the bundled example (membrane geometry with clusters; restraints with whole complexes) and
the 54,000 poses of zdock-1kxq under TEST_DATA. Keeps the bundled example's screenshot as
BUILD_DIR/report-example.png. Needs Debian's chromium and python3-pil: `make deps` installs both.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from html.parser import HTMLParser
from urllib.parse import unquote

CHROMIUM = "/usr/bin/chromium"
PAGE_LIMIT = 2 * 1024 * 1024
ACCEPTED_RGB = (0x00, 0x72, 0xB2)
REJECTED_RGB = (0xE6, 0x9F, 0x00)
failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def stop(message):
    print("FAIL: " + message)
    sys.exit(1)


# A small DOM of the dumped page: enough to find elements by tag, id and class.
class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children, self.text = [], []

    def classes(self):
        return (self.attrs.get("class") or "").split()

    def all_text(self):
        return "".join(part if isinstance(part, str) else part.all_text() for part in self.text)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find(self, tag=None, cls=None, id=None):
        return [n for n in self.walk() if (tag is None or n.tag == tag) and (cls is None or cls in n.classes())
                and (id is None or n.attrs.get("id") == id)]


VOID = {"meta", "link", "br", "hr", "img", "input", "source", "area", "base", "col", "embed", "param", "track", "wbr"}


class DomBuilder(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        self.current.text.append(node)
        if tag not in VOID:
            self.current = node

    def handle_startendtag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        self.current.text.append(node)

    def handle_endtag(self, tag):
        node = self.current
        while node is not None and node.tag != tag:
            node = node.parent
        if node is not None and node.parent is not None:
            self.current = node.parent

    def handle_data(self, data):
        self.current.text.append(data)


def chromium(args, timeout=120):
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=scratch)
    # Nothing may leave the machine: every name fails to resolve and every connection goes to a
    # closed local port.
    command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--host-resolver-rules=MAP * ~NOTFOUND",
               "--proxy-server=127.0.0.1:9", "--hide-scrollbars"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    started = time.monotonic()
    result = subprocess.run(command + args, capture_output=True, text=True, timeout=timeout)
    seconds = time.monotonic() - started
    shutil.rmtree(profile, ignore_errors=True)
    if result.returncode != 0:
        stop("chromium %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr[-2000:]))
    return result.stdout, seconds


def page_requests(net_log):
    """The URLs the page itself asked the network for, from a net log: browser housekeeping has
    no page origin, a file page's own requests carry the file origin."""
    with open(net_log) as f:
        log = json.load(f)
    names = {number: name for name, number in log["constants"]["logEventTypes"].items()}
    urls = []
    for event in log["events"]:
        params = event.get("params") or {}
        if names.get(event["type"]) != "URL_REQUEST_START_JOB" or "url" not in params:
            continue
        initiator = str(params.get("initiator", ""))
        isolation = str(params.get("network_isolation_key", ""))
        if initiator == "null" or initiator.startswith("file:") or isolation.startswith("file:"):
            urls.append(params["url"])
    return urls


def open_page(path):
    """The page's DOM as Chromium built it, the time that took, and what the page requested."""
    net_log = path + ".netlog.json"
    dom, seconds = chromium(["--log-net-log=" + net_log, "--dump-dom", "file://" + path])
    builder = DomBuilder()
    builder.feed(dom)
    return builder.root, seconds, page_requests(net_log)


def external_references(root, folder):
    """Everything in the page that would make a browser fetch or link outside the file."""
    found = []
    for node in root.walk():
        if node.tag in ("script", "link", "iframe", "img", "object", "embed", "image", "use", "video", "audio",
                        "source", "frame"):
            found.append("<%s>" % node.tag)
        for name, value in node.attrs.items():
            value = value or ""
            if name in ("src", "srcset", "xlink:href", "poster", "data", "action", "background"):
                found.append("%s=%s" % (name, value))
            if name == "style" and ("url(" in value or "@import" in value):
                found.append("style=" + value)
            if name == "href":
                if "://" in value or value.startswith("//") or value.startswith("data:"):
                    found.append("href=" + value)
                elif not value.startswith("#") and not os.path.exists(os.path.join(folder, unquote(value))):
                    found.append("href to a missing file: " + value)
        if node.tag == "style" and ("url(" in node.all_text() or "@import" in node.all_text()):
            found.append("<style> with url() or @import")
    return found


def number(text):
    return int(text.replace(",", "").strip())


def read_log(path):
    """Lines of an -acce or -reje log after the header, split in fields, and the header lines."""
    with open(path) as f:
        lines = f.read().splitlines()
    header = [line for line in lines if line.startswith("#")]
    return [line.split() for line in lines if line and not line.startswith("#")], header


def screenshot_is_whole(png, keep_as=None, figure_kind="scatter"):
    """Checks a screenshot taken in a window taller than the page; returns the page's height and
    its number of distinct figure colours, and keeps a copy cut to the page."""
    from PIL import Image
    image = Image.open(png).convert("RGB")
    width, height = image.size
    pixels = image.load()
    background = pixels[width - 1, height - 1]
    # Not cut: the page ends inside the window, so its last rows are bare background, and
    # nothing runs into the right edge.
    page_end = next((y for y in range(height - 1, -1, -1)
                     if any(pixels[x, y] != background for x in range(0, width, 2))), 0) + 1
    right = {pixels[x, y] for y in range(0, height, 3) for x in range(width - 8, width)}
    check(page_end < height - 40, "%s: the page runs past the bottom of a 1280 x %d window" % (png, height))
    check(right == {background}, "%s: something runs into the right edge at 1280 px" % png)
    check(page_end > 600, "%s: the page is %d px high: blank?" % (png, page_end))
    # Not blank: the figures are there, in their colours.
    saturated, near_accepted, near_rejected = set(), 0, 0
    for y in range(0, min(page_end, 2200), 2):
        for x in range(0, width, 2):
            r, g, b = pixels[x, y]
            if max(r, g, b) - min(r, g, b) > 60:
                saturated.add((r, g, b))
            if abs(r - ACCEPTED_RGB[0]) + abs(g - ACCEPTED_RGB[1]) + abs(b - ACCEPTED_RGB[2]) < 40:
                near_accepted += 1
            if abs(r - REJECTED_RGB[0]) + abs(g - REJECTED_RGB[1]) + abs(b - REJECTED_RGB[2]) < 40:
                near_rejected += 1
    wanted = 60 if figure_kind == "density" else 25
    check(len(saturated) >= wanted, "%s: %d distinct colours in the figures, fewer than %d: blank?"
          % (png, len(saturated), wanted))
    check(near_accepted >= 50, "%s: hardly any pixel in the accepted colour (%d)" % (png, near_accepted))
    check(near_rejected >= 50, "%s: hardly any pixel in the rejected colour (%d)" % (png, near_rejected))
    if keep_as:
        image.crop((0, 0, width, min(height, page_end + 24))).save(keep_as)
    return page_end, len(saturated)


def check_slab(name, folder, base, root, accepted, half_thickness, slab_min):
    """The membrane slab's section against BASE-slab.log: h, each group's share bars (poses
    without interface left out) and the --slab-min line."""
    with open(os.path.join(folder, base + "-slab.log")) as f:
        logged = {int(r[0]): r for r in (line.split() for line in f if not line.startswith("#"))}
    accepted_poses = {int(row[1]) for row in accepted}
    sections = root.find("section", id="slab")
    if not check(sections, name + ": no membrane slab section"):
        return
    h = root.find(id="slab-h")
    check(h and h[0].all_text().strip() == "%.2f" % half_thickness, "%s: h shown as %s" % (
        name, h[0].all_text() if h else None))
    for group, wanted in (("slab-accepted", True), ("slab-rejected", False)):
        expected = {}
        for pose, row in logged.items():
            if (pose in accepted_poses) == wanted and int(row[2]) > 0:
                k = min(19, int(int(row[3]) / int(row[2]) * 20 + 1e-9))
                expected[k] = expected.get(k, 0) + 1
        bars = root.find("g", cls=group)
        shown = {int(r.attrs["data-bin"]): int(r.attrs["data-n"]) for r in bars[0].find("rect")} if bars else {}
        check(shown == expected, "%s: %s bars %s, log %s" % (name, group, shown, expected))
    lines = root.find("line", cls="slab-min")
    check(len(lines) == (1 if slab_min is not None else 0), "%s: %d --slab-min lines" % (name, len(lines)))
    if slab_min is not None:
        failing = sum(1 for row in logged.values() if not (int(row[2]) > 0 and int(row[3]) / int(row[2]) >= slab_min))
        shown = root.find(id="slab-failing")
        check(shown and number(shown[0].all_text()) == failing, "%s: %s poses below --slab-min, log %d" % (
            name, shown[0].all_text() if shown else None, failing))
        check(not any(int(logged[p][2]) == 0 for p in accepted_poses), name + ": a pose without interface accepted")


def check_report(name, folder, base, page, inputs, logs_with_distances=False, clusters=False, window_height=9000,
                 keep_as=None, slab=None):
    path = os.path.join(folder, page)
    size = os.path.getsize(path)
    root, seconds, requests = open_page(path)
    print("%s: %s, %d bytes, loaded and dumped by headless Chromium in %.2f s" % (name, page, size, seconds))
    check(not requests, "%s: the page requested %s" % (name, requests))
    refs = external_references(root, folder)
    check(not refs, "%s: references outside the page: %s" % (name, refs[:10]))

    accepted, accepted_header = read_log(os.path.join(folder, base + "-acce.log"))
    rejected, _ = read_log(os.path.join(folder, base + "-reje.log"))
    total = len(accepted) + len(rejected)

    def tile(id):
        nodes = root.find(id=id)
        return number(nodes[0].all_text()) if check(nodes, "%s: no #%s" % (name, id)) else None

    check(tile("poses-read") == total, "%s: poses read %s, logs %d" % (name, tile("poses-read"), total))
    check(tile("poses-accepted") == len(accepted), "%s: accepted %s, log %d" % (name, tile("poses-accepted"),
                                                                                len(accepted)))
    check(tile("poses-rejected") == len(rejected), "%s: rejected %s, log %d" % (name, tile("poses-rejected"),
                                                                                len(rejected)))

    # The map of every pose: one dot per pose, or bins whose counts add up to the poses.
    figure = root.find("figure", id="geometry")
    svg = figure[0].find("svg")[0] if check(figure, name + ": no z-off/z-tor figure") else None
    kind = svg.attrs.get("data-mode") if svg else None
    if kind == "scatter":
        dots_accepted = len(svg.find("g", cls="poses-accepted")[0].find("circle"))
        dots_rejected = len(svg.find("g", cls="poses-rejected")[0].find("circle"))
        check(dots_accepted == len(accepted) and dots_rejected == len(rejected),
              "%s: %d + %d dots for %d + %d poses" % (name, dots_accepted, dots_rejected, len(accepted),
                                                      len(rejected)))
        check(total <= 5000, "%s: dots for %d poses, more than 5,000" % (name, total))
    elif kind == "density":
        bins = svg.find("rect", cls="bin")
        binned = sum(int(b.attrs["data-n"]) for b in bins)
        binned_accepted = sum(int(b.attrs["data-accepted"]) for b in bins)
        check(binned == total, "%s: bins hold %d poses, logs %d" % (name, binned, total))
        check(binned_accepted == len(accepted), "%s: bins hold %d accepted, log %d" % (name, binned_accepted,
                                                                                       len(accepted)))
        check(total > 5000, "%s: a density for %d poses" % (name, total))
        if not logs_with_distances:
            # The accepted region hatched over the bins with a pattern of the page's own.
            region = svg.find("rect", cls="accepted-region")
            fill = region[0].attrs.get("fill", "") if region else ""
            check(fill.startswith("url(#") and bool(svg.find("pattern", id=fill[5:-1])),
                  "%s: the accepted region is not hatched (fill %r)" % (name, fill))
    else:
        fail("%s: the z-off/z-tor figure is neither dots nor bins (%s)" % (name, kind))
    if svg is not None:
        check(int(svg.attrs.get("data-poses-drawn", -1)) == total, "%s: %s poses drawn of %d"
              % (name, svg.attrs.get("data-poses-drawn"), total))
        check(bool(svg.find("text", cls="axis-title")) and bool(svg.find("g", cls="legend")),
              name + ": the map has no axis titles or no legend")
        # Threshold lines belong to the geometry, not to restraints.
        check(bool(svg.find("line", cls="threshold")) != logs_with_distances,
              "%s: threshold lines %s" % (name, "drawn under -d" if logs_with_distances else "missing"))

    # Scores: each group's bars add up to its log.
    for group, rows in (("scores-accepted", accepted), ("scores-rejected", rejected)):
        bars = root.find("g", cls=group)
        counted = sum(int(r.attrs["data-n"]) for r in bars[0].find("rect")) if bars else -1
        check(counted == len(rows), "%s: %s bars hold %d poses, log %d" % (name, group, counted, len(rows)))

    if logs_with_distances:
        # Per restraint, the poses that break it and those that break only it, from the logs.
        limits = [float(x) for x in accepted_header[-1].split()[4:]]
        broken = [0] * len(limits)
        alone = [0] * len(limits)
        for row in accepted + rejected:
            failing = [k for k, limit in enumerate(limits) if not float(row[3 + k]) < limit]
            for k in failing:
                broken[k] += 1
            if len(failing) == 1:
                alone[failing[0]] += 1
        rows = root.find("tr", cls="restraint")
        check(len(rows) == len(limits), "%s: %d restraint rows for %d restraints" % (name, len(rows), len(limits)))
        for k, row in enumerate(rows):
            check(int(row.attrs["data-fails"]) == broken[k] and int(row.attrs["data-fails-alone"]) == alone[k],
                  "%s: restraint %d fails %s (alone %s), logs %d (alone %d)" % (
                      name, k + 1, row.attrs["data-fails"], row.attrs["data-fails-alone"], broken[k], alone[k]))
        check(len(root.find("svg", cls="restraint")) == len(limits), name + ": a figure per restraint")

    if clusters:
        with open(os.path.join(folder, base + "-clusters.log")) as f:
            logged = [line.split() for line in f if not line.startswith("#")]
        rows = root.find("tr", cls="cluster")
        check(tile("clusters-count") == len(logged), "%s: %s clusters, log %d" % (name, tile("clusters-count"),
                                                                                 len(logged)))
        check(len(rows) == min(len(logged), 1000), "%s: %d cluster rows, log %d" % (name, len(rows), len(logged)))
        for row, line in zip(rows, logged):
            cells = [td.all_text().strip() for td in row.find("td")]
            # Log: rank, centre, size, score, z-tor, z-off, members; table: rank, size, centre, ...
            expected = [line[0], line[2], line[1], line[3], line[4], line[5]]
            if not check(cells[:6] == expected, "%s: cluster row %s, log %s" % (name, cells[:6], expected)):
                break
        bars = root.find("svg", cls="cluster-sizes")
        sizes = [int(r.attrs["data-n"]) for r in bars[0].find("rect") if "data-n" in r.attrs] if bars else []
        check(sizes == [int(line[2]) for line in logged][:500], name + ": cluster size bars against the log")

    if slab is not None:
        check_slab(name, folder, base, root, accepted, *slab)

    # The run itself: its inputs by size, the command line, the version.
    text = root.all_text()
    check("0.1a" in text, name + ": no version")
    check("--report" in text, name + ": the command line is not shown")
    for input in inputs:
        shown = "{:,} bytes".format(os.path.getsize(input))
        check(input in text and shown in text, "%s: %s not shown with its size (%s)" % (name, input, shown))
    png = path + ".png"
    chromium(["--screenshot=" + png, "--window-size=1280,%d" % window_height, "file://" + path])
    page_height, colours = screenshot_is_whole(png, keep_as, kind or "scatter")
    print("%s: the page is 1280 x %d px, with %d distinct colours in its figures" % (name, page_height, colours))
    return size, seconds


def write_native(receptor, ligand, out):
    """The two inputs of a run that sit in their bound arrangement, as one complex of chains A and B."""
    with open(out, "w") as to:
        for path, chain in ((receptor, "A"), (ligand, "B")):
            with open(path) as f:
                for line in f:
                    if line.startswith(("ATOM", "HETATM")):
                        to.write(line[:21] + chain + line[22:])
            to.write("TER\n")
        to.write("END\n")


def check_native(name, folder, base, page, clusters):
    """The section on the known complex against the run's logs: the counts of each ordering, the
    figures' marks, the thresholds' sweep and the cluster table's DockQ cells."""
    root, _, _ = open_page(os.path.join(folder, page))
    rows, _ = read_log(os.path.join(folder, base + "-native.log"))
    good = {int(r[0]) for r in rows if r[8] != "incorrect"}
    dockq = {int(r[0]): float(r[2]) for r in rows}
    accepted, _ = read_log(os.path.join(folder, base + "-acce.log"))
    by_score = lambda poses: sorted(poses, key=lambda p: (-float(rows[p - 1][1]), p))  # noqa: E731
    orderings = {"ordering-score": by_score([int(r[0]) for r in rows]),
                 "ordering-accepted": by_score([int(r[1]) for r in accepted])}
    logged = []
    if clusters:
        with open(os.path.join(folder, base + "-clusters.log")) as f:
            logged = [line.split() for line in f if not line.startswith("#")]
        orderings["ordering-clusters"] = [int(line[1]) for line in logged]
    section = root.find("section", id="native")
    if not check(section, name + ": no section on the known complex"):
        return
    section = section[0]
    check(number(section.find(id="native-good")[0].all_text()) == len(good),
          "%s: %s good poses shown, log %d" % (name, section.find(id="native-good")[0].all_text(), len(good)))
    for id, order in orderings.items():
        row = section.find("tr", id=id)
        if not check(row, "%s: no row %s" % (name, id)):
            continue
        cells = [td.all_text().strip() for td in row[0].find("td")]
        first = next((k + 1 for k, p in enumerate(order) if p in good), None)
        expected = ["{:,}".format(len(order))] + [str(sum(p in good for p in order[:top])) for top in (1, 5, 10, 100)]
        expected.append("{:,}".format(first) if first else "none")
        check(cells == expected, "%s: %s shows %s, logs %s" % (name, id, cells, expected))
    for id in ("native-dockq", "native-geometry"):
        figure = section.find("figure", id=id)
        if check(figure, "%s: no figure %s" % (name, id)):
            svg = figure[0].find("svg")[0]
            marked = len(svg.find("g", cls="good-poses")[0].find("circle"))
            check(int(svg.attrs["data-marked"]) == min(len(good), 2000) and marked <= len(good) and marked > 0,
                  "%s: %s marks %d of %d good poses" % (name, id, marked, len(good)))
    cells = section.find("td", cls="sweep-cell")
    check(len(cells) == 150, "%s: %d cells in the sweep of thresholds" % (name, len(cells)))
    own = section.find(id="native-own")[0]
    check(int(own.attrs["data-kept"]) == len(accepted) and
          int(own.attrs["data-good"]) == sum(int(r[1]) in good for r in accepted),
          "%s: the run's own thresholds keep %s (%s good), log %d" % (name, own.attrs["data-kept"],
                                                                   own.attrs["data-good"], len(accepted)))
    for cell in cells:
        # Each count no more than at looser thresholds, and the good among the kept.
        check(int(cell.attrs["data-good"]) <= int(cell.attrs["data-kept"]), name + ": more good poses than kept")
    if clusters:
        for row, line in zip(root.find("tr", cls="cluster"), logged):
            best = max(dockq[int(m)] for m in line[6:])
            shown_best = float(row.find("td", cls="best-dockq")[0].all_text())
            shown_centre = float(row.find("td", cls="centre-dockq")[0].all_text())
            if not check(abs(shown_best - best) <= 0.0011 and abs(shown_centre - dockq[int(line[1])]) <= 0.0011,
                         "%s: cluster %s DockQ %s / %s, log %s / %s" % (name, line[0], shown_best, shown_centre, best,
                                                                       dockq[int(line[1])])):
                break
    print("%s: the known complex's section agrees with %s-native.log (%d good poses)" % (name, base, len(good)))


def run(folder, args):
    result = subprocess.run([ruvo] + args, cwd=folder, capture_output=True, text=True)
    if result.returncode != 0:
        stop("ruvo %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr))


def detector_catches_a_fetch():
    """The request check must see a page that does fetch, or its silence would prove nothing."""
    control = os.path.join(scratch, "fetching.html")
    with open(control, "w") as f:
        f.write('<!DOCTYPE html><html><head><link rel="stylesheet" href="http://example.invalid/a.css">'
                '</head><body><img src="http://192.0.2.1/a.png"></body></html>')
    root, _, requests = open_page(control)
    check(len(requests) >= 1, "the net log shows no request of a page that fetches two: the check is blind")
    check(len(external_references(root, scratch)) >= 2, "the DOM check misses a page's external references")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        stop(__doc__)
    ruvo, examples, data, build = (os.path.abspath(a) for a in sys.argv[1:])
    if not os.access(CHROMIUM, os.X_OK):
        stop(CHROMIUM + " is missing: `make deps` installs the chromium package")
    try:
        import PIL  # noqa: F401
    except ImportError:
        stop("python3-pil is missing for " + sys.executable + ": `make deps` installs the python3-pil package")
    large = os.path.join(data, "zdock-1kxq")
    if not os.path.exists(os.path.join(large, "1KXQ.zd3.0.2.fg.fixed.out")):
        stop("%s holds no 1KXQ.zd3.0.2.fg.fixed.out: the 54,000-pose run is part of the repository" % large)
    scratch = tempfile.mkdtemp(prefix="report-in-browser-", dir=os.environ.get("TEST_TMPDIR") or None)

    detector_catches_a_fetch()

    example = os.path.join(scratch, "example")
    os.makedirs(example)
    E = lambda name: os.path.join(examples, name)  # noqa: E731
    run(example, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "2nwl",
                  "--cluster", "3", "--report", "2nwl-report.html"])
    check_report("example", example, "2nwl", "2nwl-report.html", [E("2nwl_AB.zd.out"), E("2nwl_A.pdb")],
                 clusters=True, keep_as=os.path.join(build, "report-example.png"))

    restraints = os.path.join(scratch, "restraints")
    os.makedirs(os.path.join(restraints, "pages"))
    run(restraints, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "xl",
                     "-d", E("2nwl_AB.dist"), "--cluster", "3", "--complex", "--report", "pages/xl.html"])
    # The page sits in a folder of its own: its links climb out of it.
    check_report("restraints", os.path.join(restraints, "pages"), "../xl", "xl.html",
                 [E("2nwl_B.pdb"), E("2nwl_AB.dist")], logs_with_distances=True, clusters=True)

    # The membrane slab on the example, h given and a least share asked for.
    slab = os.path.join(scratch, "slab")
    os.makedirs(slab)
    run(slab, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "m",
               "--slab=13.4", "--slab-min", "0.5", "--report", "m.html"])
    check_report("slab", slab, "m", "m.html", [E("2nwl_AB.zd.out"), E("2nwl_A.pdb")], slab=(13.4, 0.5))

    kxq = os.path.join(scratch, "1kxq")
    os.makedirs(kxq)
    D = lambda name: os.path.join(large, name)  # noqa: E731
    run(kxq, ["-z", D("1KXQ.zd3.0.2.fg.fixed.out"), "-t", D("1KXQ_r_u.pdb.ms"), "-l", D("1KXQ_l_u.pdb.ms"),
              "-s", "k", "--cluster", "4", "--report", "k.html"])
    size, seconds = check_report("1KXQ", kxq, "k", "k.html", [D("1KXQ.zd3.0.2.fg.fixed.out"), D("1KXQ_r_u.pdb.ms")],
                                 clusters=True)
    check(size < PAGE_LIMIT, "1KXQ: the page of 54,000 poses is %d bytes, not under 2 MB" % size)

    # The same run against its own inputs, which sit in the bound arrangement, as the known complex.
    write_native(D("1KXQ_r_u.pdb.ms"), D("1KXQ_l_u.pdb.ms"), os.path.join(kxq, "native.pdb"))
    run(kxq, ["-z", D("1KXQ.zd3.0.2.fg.fixed.out"), "-t", D("1KXQ_r_u.pdb.ms"), "-l", D("1KXQ_l_u.pdb.ms"),
              "-s", "kn", "--cluster", "4", "--native", "native.pdb", "--report", "kn.html"])
    size, _ = check_report("1KXQ known complex", kxq, "kn", "kn.html", [D("1KXQ_r_u.pdb.ms")],
                           clusters=True)
    check(size < PAGE_LIMIT, "1KXQ known complex: the page is %d bytes, not under 2 MB" % size)
    check_native("1KXQ known complex", kxq, "kn", "kn.html", clusters=True)
    write_native(E("2nwl_A.pdb"), E("2nwl_B.pdb"), os.path.join(example, "native.pdb"))
    run(example, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "n",
                  "--native", "native.pdb", "--report", "n.html"])
    check_native("example known complex", example, "n", "n.html", clusters=False)
    empty = os.path.join(scratch, "empty.html")
    with open(empty, "w") as f:
        f.write("<!DOCTYPE html><title>empty</title>")
    _, baseline = chromium(["--dump-dom", "file://" + empty])
    print("1KXQ: %.2f s to load the page of 54,000 poses, %.2f s for an empty page" % (seconds, baseline))

    if failures:
        sys.exit(1)
    shutil.rmtree(scratch, ignore_errors=True)
    print("screenshot of the bundled example: " + os.path.join(build, "report-example.png"))
