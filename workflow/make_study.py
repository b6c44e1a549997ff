#!/usr/bin/python3
"""Writes a study for the workflow: a sample sheet and the docking runs it names.

usage: make_study.py FOLDER [--shared DATA] [--broken]

The runs: the bundled example with thresholds of their own, with and without restraints; a
few generated runs (a small receptor and ligand cut from the example, seeded random poses);
and, when DATA (a folder holding zdock-bm4-1KXQ/ and zdock-bm4-1EFN/) is given, the real 1KXQ
and 1EFN runs of 54,000 poses each. --broken adds a run whose ligand file does not exist.
Every run writes at most a few pose files (--top), so the study stays small.
"""
import argparse
import math
import os
import random
import shutil

here = os.path.dirname(os.path.abspath(__file__))
examples = os.path.join(here, "..", "examples")

parser = argparse.ArgumentParser()
parser.add_argument("folder")
parser.add_argument("--shared")
parser.add_argument("--broken", action="store_true")
args = parser.parse_args()
folder = os.path.abspath(args.folder)
os.makedirs(folder, exist_ok=True)

rows = []


def row(run, docking, receptor, ligand, restraints="", max_angle="", max_offset="", cluster="", top="3"):
    rows.append([run, docking, receptor, ligand, restraints, str(max_angle), str(max_offset), str(cluster),
                 str(top)])


def first_atoms(source, target, count):
    """The first `count` ATOM records of source, and their centroid."""
    lines, xyz = [], []
    with open(source) as f:
        for line in f:
            if line.startswith("ATOM  ") and len(lines) < count:
                lines.append(line)
                xyz.append((float(line[30:38]), float(line[38:46]), float(line[46:54])))
    with open(target, "w") as f:
        f.writelines(lines)
    return [sum(c[k] for c in xyz) / len(xyz) for k in range(3)]


# The bundled example, with thresholds of its own per run.
example_dock = os.path.join(examples, "2nwl_AB.zd.out")
receptor = os.path.join(examples, "2nwl_A.pdb")
ligand = os.path.join(examples, "2nwl_B.pdb")
row("example_default", example_dock, receptor, ligand, cluster=3)
row("example_strict", example_dock, receptor, ligand, max_angle=0.2, max_offset=2.0, cluster=3)
row("example_loose", example_dock, receptor, ligand, max_angle=0.9, max_offset=9.0, cluster=6, top=2)
row("example_restraints", example_dock, receptor, ligand, restraints=os.path.join(examples, "2nwl_AB.dist"),
    cluster=0)

# Generated runs: 300 atoms of each chain and 2,000 seeded poses, some of them membrane-plausible.
small_receptor = os.path.join(folder, "small_receptor.pdb")
small_ligand = os.path.join(folder, "small_ligand.pdb")
rc = first_atoms(receptor, small_receptor, 300)
lc = first_atoms(ligand, small_ligand, 300)
for k, (angle, offset) in enumerate([(0.5, 5.0), (0.3, 3.0), (1.0, 10.0)]):
    rng = random.Random(2026 + k)
    path = os.path.join(folder, "generated_%d.zd.out" % k)
    with open(path, "w") as f:
        f.write("128\t1.2\n0.000000\t0.000000\t0.000000\n")
        f.write("%s\t%.3f\t%.3f\t%.3f\n" % (small_receptor, *rc))
        f.write("%s\t%.3f\t%.3f\t%.3f\n" % (small_ligand, *lc))
        for p in range(2000):
            tilt = rng.uniform(0, 0.6) if p % 4 == 0 else rng.uniform(0, math.pi)
            shifts = [rng.randrange(128) for _ in range(3)]
            if p % 4 == 0:
                shifts[2] = rng.choice([0, 1, 2, 3, 125, 126, 127])
            f.write("%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n"
                    % (rng.uniform(-math.pi, math.pi), tilt, rng.uniform(-math.pi, math.pi), *shifts,
                       1500 - p * 0.5 + rng.uniform(-1, 1)))
    row("generated_%d" % k, path, small_receptor, small_ligand, max_angle=angle, max_offset=offset, cluster=4)

# Real runs, when the shared data is at hand.
if args.shared:
    for case in ("1KXQ", "1EFN"):
        base = os.path.join(args.shared, "zdock-bm4-" + case)
        if not os.path.isdir(base):
            continue
        row("zdock_" + case.lower(), os.path.join(base, case + ".zd3.0.2.fg.fixed.out"),
            os.path.join(base, case + "_r_u.pdb.ms"), os.path.join(base, case + "_l_u.pdb.ms"), cluster=4, top=2)

if args.broken:
    row("broken", example_dock, receptor, os.path.join(folder, "missing_ligand.pdb"))

with open(os.path.join(folder, "samples.tsv"), "w") as f:
    f.write("run\tdocking\treceptor\tligand\trestraints\tmax_angle\tmax_offset\tcluster\ttop\n")
    for r in rows:
        f.write("\t".join(r) + "\n")
print("%d runs in %s" % (len(rows), os.path.join(folder, "samples.tsv")))
