#!/usr/bin/env python3
"""Reads the JSON results of the benchmark programs and prints the figures the README quotes."""

import json
import os
import sys

PROGRAMS = ("bench_pdb_io", "bench_pose", "bench_docking_filter")
SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(folder):
    runs = {}
    for program in PROGRAMS:
        name = program + ".json"
        if not os.path.exists(os.path.join(folder, name)):
            continue
        with open(os.path.join(folder, name)) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            # With repetitions, the median stands for the benchmark.
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("error_occurred"):
                print("%s: skipped: %s" % (b["name"], b.get("error_message", "")))
                continue
            key = b.get("run_name", b["name"]).split("/")[0]
            if key in runs and b.get("run_type") != "aggregate":
                continue
            runs[key] = b
    return runs


def seconds(b):
    return b["real_time"] * SECONDS[b["time_unit"]]


def rate(value, unit):
    for factor, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= factor:
            return "%.2f %s%s" % (value / factor, prefix, unit)
    if value == 0:
        return "-"
    return "%.2f %s" % (value, unit)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    runs = load(folder)
    print("%-28s %12s %18s %14s" % ("benchmark", "time", "items/s", "bytes/s"))
    for key, b in runs.items():
        print("%-28s %9.3f ms %18s %14s" % (key, seconds(b) * 1e3, rate(b.get("items_per_second", 0), "/s"),
                                             rate(b.get("bytes_per_second", 0), "B/s")))
    print()

    def ratio(fast, slow, what):
        if fast in runs and slow in runs:
            print("%-56s %6.1fx" % (what, runs[fast]["items_per_second"] / runs[slow]["items_per_second"]))

    ratio("BM_write_pdb", "BM_write_fprintf", "write_pdb atoms/s over fprintf of the same records")
    ratio("BM_write_fwrite", "BM_write_pdb", "one fwrite of the same bytes (the floor) over write_pdb")
    ratio("BM_format_put_atom_record", "BM_format_snprintf", "formatting alone: put_atom_record over snprintf")
    if "BM_z_run" in runs:
        z = runs["BM_z_run"]
        print("%-56s %7.2f s" % ("whole -z run, wall time per run", seconds(z)))
        print("%-56s %s" % ("whole -z run, poses/s", rate(z["items_per_second"], " poses/s")))
        print("%-56s %d files, %.2f GB" % ("written per run", z["files"], z["GB_per_run"]))
        if "BM_z_run_fwrite_floor" in runs:
            floor = runs["BM_z_run_fwrite_floor"]
            print("%-56s %7.2f s (%.0f%% of the run)" % ("the same bytes, one fwrite per file", seconds(floor),
                                                         100.0 * seconds(floor) / seconds(z)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
