#!/usr/bin/python3
"""What one run of the workflow needs: peak memory and time of `ruvo -z` with the workflow's
settings (--cluster 4 --top 5 --complex --report) over generated runs of 54,000 to 1,000,000
poses and 1,000 to 50,000 atoms, with one pose in a hundred accepted or every pose accepted,
and the least-squares line memory = a + b*poses + c*atoms through the figures. The workflow's
resources (workflow/Snakefile, workflow/README.md) are set from what this prints.

Usage: workflow_resources.py RUVO_BINARY SCRATCH_DIR [--threads N]
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import time

import numpy


def write_structure(path, atoms, chain, rng):
    """A compact chain of residues of eight atoms, CA second, in a ball of protein density."""
    radius = (atoms * 3 / (4 * math.pi * 0.0085)) ** (1 / 3) / 10
    with open(path, "w") as out:
        for i in range(atoms):
            while True:
                x, y, z = (rng.uniform(-1, 1) for _ in range(3))
                if x * x + y * y + z * z <= 1:
                    break
            name = " CA " if i % 8 == 1 else " C  "
            out.write("ATOM  %5d %s ALA %s%4d    %8.3f%8.3f%8.3f  1.00 20.00           C\n"
                      % (i % 100000, name, chain, (i // 8) % 10000, x * radius * 10, y * radius * 10,
                         z * radius * 10))


def write_docking(path, poses, accepted, rng):
    """Poses of random orientation and shift; a share `accepted` of them level with the
    membrane (the starting angles undone, no z shift), which the default thresholds accept."""
    with open(path, "w") as out:
        out.write("128\t1.2\n0.1\t0.2\t0.3\nrec.pdb\t0.000\t0.000\t0.000\nlig.pdb\t0.000\t0.000\t0.000\n")
        for _ in range(poses):
            level = rng.random() < accepted
            out.write("%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n" % (
                rng.uniform(-math.pi, math.pi), -0.2 if level else rng.uniform(1.0, 3.0),
                -0.3 if level else rng.uniform(-math.pi, math.pi), rng.randrange(128), rng.randrange(128),
                0 if level else rng.randrange(128), rng.uniform(500, 1800)))


def measure(args, cwd):
    start = time.monotonic()
    child = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    err = child.stderr.read().decode(errors="replace")
    if status != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(args), status, err))
    return usage.ru_maxrss / 1024.0, seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ruvo")
    parser.add_argument("scratch")
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    ruvo, scratch = os.path.abspath(args.ruvo), os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    rng = random.Random(20261225)
    structures = {}
    for atoms in (1000, 5000, 20000, 50000):
        for chain in "AB":
            path = os.path.join(scratch, "%s%d.pdb" % (chain, atoms))
            if not os.path.exists(path):
                write_structure(path, atoms, chain, rng)
            structures[chain, atoms] = path
    rows = []
    print("%9s %8s %8s %9s %10s %9s" % ("poses", "receptor", "ligand", "accepted", "peak MiB", "seconds"))
    for poses in (54000, 250000, 1000000):
        for accepted in (0.01, 1.0):
            docking = os.path.join(scratch, "dock%d_%g.out" % (poses, accepted))
            if not os.path.exists(docking):
                write_docking(docking, poses, accepted, random.Random(poses))
            for receptor, ligand in ((5000, 1000), (5000, 5000), (20000, 5000), (5000, 20000), (50000, 50000)):
                if accepted == 1.0 and poses == 1000000 and ligand > 5000:
                    continue   # a million accepted poses of a large ligand: hours, and no study does it
                run = os.path.join(scratch, "run")
                shutil.rmtree(run, ignore_errors=True)
                os.makedirs(run)
                mib, seconds = measure([ruvo, "-z", docking, "-t", structures["A", receptor],
                                        "-l", structures["B", ligand], "-s", "r", "--cluster", "4", "--top", "5",
                                        "--complex", "--report", "r.html", "--threads", str(args.threads)], run)
                rows.append((poses, receptor + ligand, accepted, mib, seconds))
                print("%9d %8d %8d %9g %10.1f %9.2f" % (poses, receptor, ligand, accepted, mib, seconds),
                      flush=True)
    shutil.rmtree(os.path.join(scratch, "run"), ignore_errors=True)
    x = numpy.array([[1.0, p, a] for p, a, _, _, _ in rows])
    for column, name in ((3, "peak MiB"), (4, "seconds")):
        y = numpy.array([r[column] for r in rows])
        (a, b, c), *_ = numpy.linalg.lstsq(x, y, rcond=None)
        worst = max(r[column] - (a + b * r[0] + c * r[1]) for r in rows)
        print("%s = %.1f + %.3g*poses + %.3g*atoms (largest excess over the line: %.1f)" % (name, a, b, c, worst))


if __name__ == "__main__":
    main()
