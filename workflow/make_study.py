#!/usr/bin/python3
"""Writes a study for the workflow: a sample sheet and the docking runs it names.

usage: make_study.py FOLDER [--shared DATA] [--broken]

The runs: the bundled example with thresholds of their own, with and without restraints; a
few generated runs (a small receptor and ligand cut from the example, seeded random poses);
runs with a known complex (the example's two chains, which sit in their native arrangement),
whose native pose is first, seventh or fortieth by score or absent, one without clusters;
and, when DATA (a folder holding zdock-bm4-1KXQ/ and zdock-bm4-1EFN/) is given, the real 1KXQ
and 1EFN runs of 54,000 poses each. --broken adds two runs whose ligand file does not exist, one of them with a known complex.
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


def row(run, docking, receptor, ligand, restraints="", max_angle="", max_offset="", cluster="", top="3",
        native="", native_chains=""):
    rows.append([run, docking, receptor, ligand, restraints, str(max_angle), str(max_offset), str(cluster),
                 str(top), native, native_chains])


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

# Runs with a known complex: the example's receptor and ligand as they are, and 300 poses in
# a header that moves nothing (no starting rotation, one centre for both), so that a pose of no
# rotation and no shift is the native one. Besides it, poses level with the membrane and far off
# in the plane (accepted, each a cluster of its own, no contact: incorrect), and poses of any
# rotation 30 Å or more off (mostly rejected, no contact either). Scores fall with the pose
# number, so the pose number is the rank by score.
def write_if_changed(path, text):
    """A second call (as with --broken) leaves the files as they are, so their runs stay up to
    date."""
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as f:
        f.write(text)


native = os.path.join(folder, "native_2nwl.pdb")
records = []
for path in (receptor, ligand):
    with open(path) as f:
        records += [line for line in f if line.startswith(("ATOM  ", "HETATM"))]
write_if_changed(native, "".join(records))
with open(ligand) as f:
    xyz = [(float(line[30:38]), float(line[38:46]), float(line[46:54])) for line in f if line.startswith("ATOM  ")]
ligand_centre = [sum(c[k] for c in xyz) / len(xyz) for k in range(3)]


def native_run(name, native_rank, far_level, seed, native_shift=0):
    """native_rank: the native pose's rank by score, or None, and native_shift the grid steps it
    is moved by in x (4 steps, 4.8 Å: acceptable, not medium); far_level: the ranks (above it)
    given to level poses far off in the plane; every other rank a far pose of any rotation."""
    rng = random.Random(seed)
    path = os.path.join(folder, name + ".zd.out")
    lines = ["128\t1.2\n0.000000\t0.000000\t0.000000\n"]
    for structure in (receptor, ligand):
        lines.append("%s\t%.3f\t%.3f\t%.3f\n" % (structure, *ligand_centre))
    for rank in range(1, 301):
        if rank == native_rank:
            angles, shifts = (0.0, 0.0, 0.0), [native_shift, 0, 0]
        elif rank in far_level:
            # 5 grid steps (6 Å) apart, at least 30 grid steps (36 Å) off.
            k = far_level.index(rank)
            angles, shifts = (0.0, 0.0, 0.0), [30 + 5 * (k % 7), 30 + 5 * (k // 7), 0]
        else:
            angles = tuple(rng.uniform(-math.pi, math.pi) for _ in range(3))
            shifts = [rng.choice([rng.randrange(25, 50), rng.randrange(78, 103)]), rng.randrange(128),
                      rng.randrange(128)]
        lines.append("%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n" % (*angles, *shifts, 2000 - 5 * rank))
    write_if_changed(path, "".join(lines))
    return path


# The last one does not cluster: it has no place in the clusters' rates.
for name, native_rank, far_level, shift, cluster in (
        ("native_top1", 1, [5, 9], 0, 4), ("native_top10", 7, [], 0, 4), ("native_top100", 40, list(range(1, 40)), 0, 4),
        ("native_acceptable", 3, [], 4, 4), ("native_none", None, [2, 3], 0, 4), ("native_unclustered", 2, [1], 0, 0)):
    row(name, native_run(name, native_rank, far_level, len(rows), shift), receptor, ligand, max_angle=0.3,
        max_offset=3.0, cluster=cluster, top=2, native=native, native_chains="A:B")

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
    row("native_failing", os.path.join(folder, "native_top1.zd.out"), receptor,
        os.path.join(folder, "missing_ligand.pdb"), native=native)

with open(os.path.join(folder, "samples.tsv"), "w") as f:
    f.write("run\tdocking\treceptor\tligand\trestraints\tmax_angle\tmax_offset\tcluster\ttop\tnative\t"
            "native_chains\n")
    for r in rows:
        f.write("\t".join(r) + "\n")
print("%d runs in %s" % (len(rows), os.path.join(folder, "samples.tsv")))
