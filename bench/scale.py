#!/usr/bin/env python3
"""Scale check: peak memory of `ruvo -z` over 250k to 1M poses and of `ruvo -p` over 2.5k to 10k
listed structures. Memory must grow linearly with the input: a run holds its inputs and one pose
at a time, never the poses it has written.

Usage: scale.py RUVO_BINARY SCRATCH_DIR
"""
import math
import os
import random
import subprocess
import sys

LIGAND = "".join(
    "ATOM  %5d  CA  ALA B%4d    %8.3f%8.3f%8.3f  1.00 20.00      LIGB C\n" % (i + 1, i + 1, 10 + i * 0.5, -1.0, 0.5)
    for i in range(200))
RECEPTOR = "".join(
    "ATOM  %5d  CA  GLY A%4d    %8.3f%8.3f%8.3f  1.00 20.00      RECA C\n" % (i + 1, i + 1, i * 0.5, 2.0, 0.5)
    for i in range(200))


def write_docking(path, poses, rng):
    with open(path, "w") as out:
        out.write("128\t1.2\n0.1\t0.2\t0.3\nrec.pdb\t1.000\t2.000\t0.500\nlig.pdb\t10.000\t-1.000\t0.500\n")
        for _ in range(poses):
            # Mostly tilted poses; about one in a thousand is level and accepted.
            level = rng.random() < 0.001
            a2 = -0.2 if level else rng.uniform(1.0, 3.0)
            out.write("%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n" % (
                rng.uniform(-math.pi, math.pi), a2, -0.3 if level else rng.uniform(-math.pi, math.pi),
                rng.randrange(128), rng.randrange(128), 0 if level else rng.randrange(128), rng.uniform(500, 1800)))


def peak_rss_kib(args, cwd):
    child = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    err = child.stderr.read().decode(errors="replace")
    if status != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(args), status, err))
    return usage.ru_maxrss  # KiB on Linux


def main():
    binary, scratch = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    rng = random.Random(20261222)
    for name, text in (("lig.pdb", LIGAND), ("rec.pdb", RECEPTOR)):
        with open(os.path.join(scratch, name), "w") as out:
            out.write(text)
    print("%-34s %12s %14s %12s" % ("run", "input", "peak RSS", "per item"))
    rows = []
    for poses in (250000, 500000, 1000000):
        path = os.path.join(scratch, "dock%d.out" % poses)
        if not os.path.exists(path):
            write_docking(path, poses, random.Random(poses))
        kib = peak_rss_kib([binary, "-z", os.path.basename(path), "-s", "scale"], scratch)
        rows.append(("-z", poses, kib))
        for f in os.listdir(scratch):
            if f.startswith("scale-") and f.endswith(".pdb"):
                os.remove(os.path.join(scratch, f))
    with open(os.path.join(scratch, "d.txt"), "w") as out:
        out.write("/RECA/10/CA:/LIGB/20/CA:50\n/RECA/100/CA:/LIGB/150/CA:80\n")
    for entries in (2500, 5000, 10000):
        path = os.path.join(scratch, "list%d" % entries)
        with open(path, "w") as out:
            out.write("lig.pdb\n" * entries)
        kib = peak_rss_kib([binary, "-p", os.path.basename(path), "-t", "rec.pdb", "-d", "d.txt"], scratch)
        rows.append(("-p", entries, kib))
    for mode, size, kib in rows:
        label = "-z, %d poses" % size if mode == "-z" else "-p, %d listed structures" % size
        print("%-34s %12d %11.1f MiB %9.0f B" % (label, size, kib / 1024.0, kib * 1024.0 / size))
    # Growth between the smallest and the largest input, per added item.
    for mode in ("-z", "-p"):
        pts = [(s, k) for m, s, k in rows if m == mode]
        (s0, k0), (s1, k1) = pts[0], pts[-1]
        print("%s: %.0f bytes of peak memory per added %s" % (
            mode, (k1 - k0) * 1024.0 / (s1 - s0), "pose" if mode == "-z" else "listed structure"))


if __name__ == "__main__":
    main()
