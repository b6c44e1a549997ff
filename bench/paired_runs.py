#!/usr/bin/python3
"""Two builds of ruvo timed on the same whole run, one after the other in alternating order.

usage: paired_runs.py [--pairs N] [--scratch DIR] A_BINARY B_BINARY -- RUN ARGUMENTS...

Each pair runs A then B, the next pair B then A, in a folder of each build's own that is emptied
(and the disk synced) before every run, so that neither build inherits the other's files or
dirty pages. The first pair's outputs (every file written, standard output, the exit status)
must be the same byte for byte, or the script stops: a faster build that writes something else
is no figure. It prints each build's median wall time with its range, the median of the paired
ratios B/A with their range, and /proc/loadavg before and after.
"""
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time


def outputs(folder, stdout, status):
    digest = {"(stdout)": hashlib.sha256(stdout).hexdigest(), "(status)": str(status)}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digest


def run_once(binary, args, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()
    start = time.perf_counter()
    done = subprocess.run([binary] + args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds, done.stdout, done.returncode


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main(argv):
    pairs, scratch = 11, "/tmp/ruvo-paired-runs"
    while argv and argv[0].startswith("--") and argv[0] != "--":
        if argv[0] == "--pairs":
            pairs = int(argv[1])
        elif argv[0] == "--scratch":
            scratch = argv[1]
        else:
            sys.exit(__doc__)
        argv = argv[2:]
    if len(argv) < 3 or argv[2] != "--":
        sys.exit(__doc__)
    # Only the two folders it makes in the scratch folder are emptied and removed, never the
    # scratch folder's other files (a folder of inputs given as the scratch keeps them).
    made_scratch = not os.path.exists(scratch)
    builds = [os.path.abspath(argv[0]), os.path.abspath(argv[1])]
    args = argv[3:]
    folders = [os.path.join(scratch, "a"), os.path.join(scratch, "b")]
    for folder in folders:
        if os.path.exists(folder):
            sys.exit(f"{folder} exists already: give a scratch folder without a/ and b/ in it")
    times = [[], []]
    load_before = load()
    for pair in range(pairs):
        order = (0, 1) if pair % 2 == 0 else (1, 0)
        seen = {}
        for which in order:
            seconds, stdout, status = run_once(builds[which], args, folders[which])
            times[which].append(seconds)
            if pair == 0:
                seen[which] = outputs(folders[which], stdout, status)
        if pair == 0:
            if seen[0] != seen[1]:
                differing = sorted(k for k in set(seen[0]) | set(seen[1]) if seen[0].get(k) != seen[1].get(k))
                sys.exit("the two builds' outputs differ: " + ", ".join(differing[:10]))
            print(f"outputs identical ({len(seen[0]) - 2} files, exit status {seen[0]['(status)']})")
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)
    if made_scratch:
        try:
            os.rmdir(scratch)
        except OSError:
            pass
    ratios = [b / a for a, b in zip(times[0], times[1])]
    for label, t in zip(("A", "B"), times):
        print(f"{label}: median {statistics.median(t):.3f} s (min {min(t):.3f}, max {max(t):.3f})")
    print(f"B/A: median {statistics.median(ratios):.3f} (min {min(ratios):.3f}, max {max(ratios):.3f}), "
          f"{pairs} pairs")
    print(f"load before {load_before}, after {load()}")


if __name__ == "__main__":
    main(sys.argv[1:])
