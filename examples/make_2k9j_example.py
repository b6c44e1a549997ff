#!/usr/bin/python3
"""Build the bundled known-complex example: the unbound partners of the 2K9J transmembrane
heterodimer, its bound complex, and a generated docking output of 2,000 poses.

Writes, next to this script:
  2k9j_A.pdb      the unbound integrin alpha-IIb helix (receptor), copied from tests/data
  2k9j_B.pdb      the unbound integrin beta-3 helix (ligand), copied from tests/data
  2k9j_bound.pdb  the bound complex (chains A and B), copied from tests/data
  2k9j.zd.out     a generated fixed-receptor docking output (not a real run)

The unbound partners lie superposed on the bound complex, so a pose that turns the ligand by
nothing and shifts it by the difference of the two centres puts it back in its bound place. The
script draws 60 poses near that one (small turns, shifts of up to 2 grid steps) and 1,940 at
random around the receptor, seeded, and sorts them by a made-up score that favours the near ones
a little. Usage: python3 examples/make_2k9j_example.py
"""

import math
import os
import random
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data")
GRID, SPACING = 128, 1.2


def centroid(path):
    points = []
    with open(path) as f:
        for line in f:
            if line.startswith("ATOM"):
                points.append((float(line[30:38]), float(line[38:46]), float(line[46:54])))
    return [sum(p[k] for p in points) / len(points) for k in range(3)]


def main():
    shutil.copyfile(os.path.join(DATA, "memcplxdb-2k9j", "2k9j_unbound_A.pdb"), os.path.join(HERE, "2k9j_A.pdb"))
    shutil.copyfile(os.path.join(DATA, "memcplxdb-tm-dimers", "2k9j_unbound_B.pdb"), os.path.join(HERE, "2k9j_B.pdb"))
    shutil.copyfile(os.path.join(DATA, "memcplxdb-tm-dimers", "2k9j_bound.pdb"), os.path.join(HERE, "2k9j_bound.pdb"))
    rc = [round(v, 3) for v in centroid(os.path.join(HERE, "2k9j_A.pdb"))]
    lc = [round(v, 3) for v in centroid(os.path.join(HERE, "2k9j_B.pdb"))]
    rng = random.Random(2009)
    # No initial turn: the pose angles alone turn the ligand.
    poses = []
    # p' = P (p - lc) - t + rc: with P the identity, t = rc - lc puts the ligand back.
    native_shift = [round((rc[k] - lc[k]) / SPACING) for k in range(3)]
    for k in range(2000):
        near = k < 60
        if near:
            angles = [rng.uniform(-0.15, 0.15), rng.uniform(-0.15, 0.15), rng.uniform(-0.15, 0.15)]
            shift = [native_shift[i] + rng.randint(-2, 2) for i in range(3)]
            score = rng.gauss(1200, 150)
        else:
            angles = [rng.uniform(-math.pi, math.pi), math.acos(rng.uniform(-1, 1)), rng.uniform(-math.pi, math.pi)]
            shift = [native_shift[i] + rng.randint(-12, 12) for i in range(3)]
            score = rng.gauss(1000, 150)
        poses.append((score, angles, [s % GRID for s in shift]))
    poses.sort(key=lambda p: -p[0])
    with open(os.path.join(HERE, "2k9j.zd.out"), "w") as out:
        out.write("%d\t%.1f\n0.000000\t0.000000\t0.000000\n" % (GRID, SPACING))
        out.write("2k9j_A.pdb\t%.3f\t%.3f\t%.3f\n2k9j_B.pdb\t%.3f\t%.3f\t%.3f\n" % (*rc, *lc))
        for score, a, s in poses:
            out.write("%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n" % (a[0], a[1], a[2], s[0], s[1], s[2], score))


if __name__ == "__main__":
    main()
