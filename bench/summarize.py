#!/usr/bin/env python3
"""Reads the JSON results of the benchmark programs and prints the figures the README quotes."""

import json
import os
import sys

PROGRAMS = ("bench_pdb_io", "bench_selection", "bench_pose", "bench_docking_filter", "bench_export",
            "bench_membrane", "bench_clusters", "bench_native")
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
            key = name_of(b)
            if key in runs and b.get("run_type") != "aggregate":
                continue
            runs[key] = b
    return runs


def name_of(b):
    """The benchmark's name and its argument label, without the settings that Google Benchmark
    appends (iterations:3, manual_time, real_time, repeats:5)."""
    parts = b.get("run_name", b["name"]).split("/")
    return "/".join(p for p in parts if ":" not in p and not p.endswith("_time"))


def seconds(b):
    return b["real_time"] * SECONDS[b["time_unit"]]


def rate(value, unit):
    for factor, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= factor:
            return "%.2f %s%s" % (value / factor, prefix, unit)
    if value == 0:
        return "-"
    return "%.2f %s" % (value, unit.lstrip())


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

    ratio("BM_read_pdb", "BM_read_pdb_reference", "read_pdb atoms/s over its sscanf reference")
    if "BM_read_pdb" in runs and "BM_read_cat" in runs:
        print("%-56s %6.1fx" % ("read_pdb time over reading the file in-process (BM_read_cat)",
                                seconds(runs["BM_read_pdb"]) / seconds(runs["BM_read_cat"])))
    ratio("BM_write_pdb", "BM_write_fprintf", "write_pdb atoms/s over fprintf of the same records")
    ratio("BM_write_fwrite", "BM_write_pdb", "one fwrite of the same bytes (the floor) over write_pdb")
    ratio("BM_format_put_atom_record", "BM_format_snprintf", "formatting alone: put_atom_record over snprintf")
    ratio("BM_x_run", "BM_x_fprintf", "-x export lines/s over fprintf of the same lines")
    ratio("BM_x_fwrite_floor", "BM_x_run", "the same bytes, one fwrite per MB (the floor), over -x")
    ratio("BM_cluster_poses_1kxq", "BM_cluster_atom_by_atom_1kxq", "1KXQ clusters: cluster_poses over atom by atom")

    def whole(key, what, unit, count=None):
        if key not in runs:
            return
        b = runs[key]
        extra = ""
        if count:
            extra = ", " + ", ".join("%s %g" % (c, b[c]) for c in count if c in b)
        print("%-56s %7.3f s  %s%s" % (what, seconds(b), rate(b["items_per_second"], unit), extra))

    whole("BM_z_run", "whole -z run, 54,000 poses", " poses/s", ("accepted", "files", "GB_per_run"))
    whole("BM_z_run_fwrite_floor", "  its files, one fwrite each", " poses/s")
    whole("BM_z_distance_run", "whole -z -d run, 5 restraints", " poses/s", ("accepted", "files", "GB_per_run"))
    whole("BM_x_run", "whole -x run, 600 atoms per pose", " lines/s", ("MB_per_run",))
    whole("BM_x_fprintf", "  fprintf of the same lines", " lines/s")
    whole("BM_p_run", "whole -p run, 1,000 structures", " structures/s", ("accepted",))
    whole("BM_i_run", "whole -i run, 200,000 atoms", " atoms/s", ("tilt_before", "tilt_after"))
    whole("BM_cluster_poses_1kxq", "cluster_poses, the 54,000 poses of 1KXQ at 4 A", " poses/s", ("clusters",))
    whole("BM_cluster_atom_by_atom_1kxq", "  atom-by-atom greedy of the same poses", " poses/s",
          ("clusters", "same_clusters", "pairs_near_R"))
    whole("BM_z_cluster_run_1kxq", "whole -z --cluster 4 run of 1KXQ, every pose", " poses/s", ("clusters", "files"))
    whole("BM_z_cluster_run_1kxq_top10", "  the same with --top 10", " poses/s", ("clusters", "files"))
    for r in ("0.01", "1e-7"):
        whole("BM_cluster_poses_1kxq_radius/" + r, "cluster_poses of 1KXQ at %s A, no pair within" % r, " poses/s",
              ("clusters",))
    for r in ("0.01", "1e-7"):
        whole("BM_z_cluster_run_1kxq_top10_radius/" + r, "whole -z --cluster %s --top 10 run of 1KXQ" % r, " poses/s",
              ("clusters", "files"))
    if "BM_z_run" in runs and "BM_z_run_fwrite_floor" in runs:
        z, floor = runs["BM_z_run"], runs["BM_z_run_fwrite_floor"]
        print("%-56s %6.0f%%" % ("-z: the fwrite floor as a share of the run", 100.0 * seconds(floor) / seconds(z)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
