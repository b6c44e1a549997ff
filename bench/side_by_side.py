#!/usr/bin/python3
"""The side-by-side table of bench/README.md: Ruvo, the write floor and the peers of
../shared/bench on the inputs of its generator, each the median of several hyperfine runs.

Usage: side_by_side.py RUVO SCRATCH [--before OLD_RUVO] [--bench-build DIR] [--shared DIR]
                       [--runs N] [--peer-runs N]

SCRATCH needs about 7 GB free. Every run starts after a sync, with its outputs removed; the
floor of a run is ../shared/bench/wfloor on the files that run wrote (one open, write and close
per file). A peer whose Python module is missing is left out. Needs hyperfine, gcc and
Debian's python3-gemmi, python3-biopython and python3-numpy (called as /usr/bin/python3).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

PY = "/usr/bin/python3"


def sh(command, cwd):
    subprocess.run(command, cwd=cwd, shell=True, check=True, stdout=subprocess.DEVNULL)


def median_seconds(command, cwd, runs, prepare, shell=True):
    out = os.path.join(cwd, "hyperfine.json")
    subprocess.run(["hyperfine", "--style", "none", "--warmup", "1" if runs > 1 else "0", "--runs", str(runs),
                    "--prepare", prepare, "--export-json", out] + ([] if shell else ["-N"]) + [command],
                   cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        return json.load(f)["results"][0]["median"]


def floor_seconds(wfloor, source, cwd):
    # The first pass writes into a cold folder; the median of the four after it is the floor.
    lines = subprocess.run([wfloor, source, os.path.join(cwd, "floor"), "5"], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    return statistics.median(float(line.split()[0]) for line in lines[1:] if line.strip())


def has_module(name):
    return subprocess.run([PY, "-c", "import " + name], capture_output=True).returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ruvo")
    ap.add_argument("scratch")
    ap.add_argument("--before", help="a Ruvo binary to measure beside (e.g. one built from main)")
    ap.add_argument("--shared", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                     "shared", "bench"))
    ap.add_argument("--bench-build", help="a build tree made with -DRUVO_BUILD_BENCH=ON, for the read_pdb row")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--peer-runs", type=int, default=3)
    a = ap.parse_args()
    ruvo = os.path.abspath(a.ruvo)
    before = os.path.abspath(a.before) if a.before else None
    shared = os.path.abspath(a.shared)
    scratch = os.path.abspath(a.scratch)
    data = os.path.join(scratch, "data")
    work = os.path.join(data, "out")
    if not os.path.exists(os.path.join(data, "rec200k.pdb")):
        subprocess.run([PY, os.path.join(shared, "gen.py"), "suite", "--dir", data, "--big"], check=True)
    # The bilayer and the 200,000-atom file of the Google benchmarks.
    inputs = os.path.join(scratch, "inputs")
    membrane = os.path.join(inputs, "membrane.pdb")
    if not os.path.exists(membrane):
        subprocess.run([PY, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_inputs.py"), inputs],
                       check=True, stdout=subprocess.DEVNULL)
    wfloor = os.path.join(scratch, "wfloor")
    subprocess.run(["gcc", "-O2", "-o", wfloor, os.path.join(shared, "wfloor.c")], check=True)
    prepare = "rm -rf %s accepted.log rejected.log && mkdir %s && sync" % (work, work)

    versions = [("ruvo", ruvo, "")]
    if before:
        versions.append(("before", before, ""))
    versions.append(("threads1", ruvo, " --threads 1"))
    z_peers = [("gemmi", "gemmi", "peer_gemmi.py"), ("Biopython", "Bio", "peer_biopython.py")]
    jobs = [
        ("-z light", "rec5k-lig5k-54000.zd -t rec5k.pdb -l lig5k.pdb -s out/z", z_peers, "rec5k-lig5k-54000.zd -s out/z"),
        ("-z heavy", "rec5k-lig5k-54000-memb10.zd -t rec5k.pdb -l lig5k.pdb -s out/z", z_peers,
         "rec5k-lig5k-54000-memb10.zd -s out/z"),
    ]
    rows = []
    for name, args, peers, peer_args in jobs:
        row = {"job": name}
        for key, binary, extra in versions:
            row[key] = median_seconds("%s -z %s%s" % (binary, args, extra), data, a.runs, prepare)
        files = [f for f in os.listdir(work)]
        row["files"] = sum(f.endswith(".pdb") for f in files)
        row["bytes"] = sum(os.path.getsize(os.path.join(work, f)) for f in files)
        row["floor"] = floor_seconds(wfloor, work, scratch)
        for peer, module, script in peers:
            if has_module(module):
                row[peer] = median_seconds("%s %s %s" % (PY, os.path.join(shared, script), peer_args), data,
                                           a.peer_runs, prepare)
        rows.append(row)

    row = {"job": "-x"}
    x_args = "-x out/e.xyz -z rec5k-lig5k-54000.zd -t rec5k.pdb -l lig5k.pdb"
    for key, binary, extra in versions:
        row[key] = median_seconds("%s %s%s" % (binary, x_args, extra), data, a.runs, prepare)
    row["bytes"] = os.path.getsize(os.path.join(work, "e.xyz"))
    row["floor"] = floor_seconds(wfloor, work, scratch)
    if has_module("numpy") and has_module("gemmi"):
        row["numpy"] = median_seconds("%s %s rec5k-lig5k-54000.zd -x out/e.xyz" % (
            PY, os.path.join(shared, "peer_export.py")), data, a.peer_runs, prepare)
    rows.append(row)

    row = {"job": "-p"}
    p_args = "-p list1000.txt -t rec5k.pdb -d dist4-complex.txt"
    for key, binary, extra in versions:
        row[key] = median_seconds("%s %s%s" % (binary, p_args, extra), data, a.runs, prepare)
    if has_module("gemmi"):
        row["gemmi"] = median_seconds("%s %s list1000.txt -t rec5k.pdb -d dist4-complex.txt" % (
            PY, os.path.join(shared, "peer_gemmi_p.py")), data, a.peer_runs, prepare)
    rows.append(row)

    # -i on the bilayer of make_inputs.py, one plane per leaflet; it writes testpread where it
    # runs: in out/, beside the -m file. (The gemmi peer picks atoms by name alone: both of its
    # planes go through every phosphorus, which costs it the same.)
    row = {"job": "-i"}
    i_args = "-i %s -m level.pdb -1 '/MEMB/1+([0-9])/P' -2 '/MEMB/2+([0-9])/P'" % membrane
    for key, binary, extra in versions:
        row[key] = median_seconds("cd out && %s %s%s" % (binary, i_args, extra), data, a.runs, prepare)
    row["floor"] = floor_seconds(wfloor, work, scratch)
    if has_module("gemmi"):
        row["gemmi"] = median_seconds("cd out && %s %s %s -m level.pdb -1 MEMB:P -2 MEMB:P" % (
            PY, os.path.join(shared, "peer_gemmi_i.py"), membrane), data, a.peer_runs, prepare)
    rows.append(row)

    # Reading alone: read_pdb of bench_pdb_io (when a bench build is given) against cat.
    row = {"job": "read 200,000 atoms"}
    large = os.path.join(inputs, "large.pdb")
    row["cat"] = median_seconds("cat %s" % large, data, a.runs, "true", shell=False)
    if a.bench_build:
        out = os.path.join(scratch, "read_pdb.json")
        subprocess.run([os.path.join(a.bench_build, "bench", "bench_pdb_io"), inputs, os.path.join(scratch, "bench"),
                        "--benchmark_filter=BM_read_pdb", "--benchmark_repetitions=5",
                        "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True,
                       stdout=subprocess.DEVNULL)
        # BM_read_pdb (one thread) and BM_read_pdb_threads; the filter also runs the reference reader.
        keys = {"BM_read_pdb": "read_pdb", "BM_read_pdb_threads": "read_pdb_threads"}
        with open(out) as f:
            for b in json.load(f)["benchmarks"]:
                key = keys.get(b.get("run_name", "").split("/")[0])
                if key and b.get("aggregate_name") == "median":
                    row[key] = b["real_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[b["time_unit"]]
    rows.append(row)

    shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(rows, indent=1))
    print()
    print("| job | Ruvo | --threads 1 | before | floor | Ruvo / floor | peers |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        if "cat" in r:
            for key, label in (("read_pdb", ""), ("read_pdb_threads", ", on every core")):
                if key not in r and key == "read_pdb_threads":
                    continue
                print("| %s%s | %s | | | cat %.4f s | %s | |" % (
                    r["job"], label, "%.4f s" % r[key] if key in r else "–", r["cat"],
                    "%.1f" % (r[key] / r["cat"]) if key in r else "–"))
            continue
        peers = ", ".join("%s %.2f s (%.1f×)" % (p, r[p], r[p] / r["ruvo"])
                          for p in ("gemmi", "Biopython", "numpy") if p in r)
        print("| %s | %.3f s | %.3f s | %s | %s | %s | %s |" % (
            r["job"], r["ruvo"], r["threads1"], "%.3f s" % r["before"] if "before" in r else "–",
            "%.3f s" % r["floor"] if "floor" in r else "–",
            "%.2f" % (r["ruvo"] / r["floor"]) if "floor" in r else "–", peers or "–"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
