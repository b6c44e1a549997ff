#!/usr/bin/python3
"""The inputs of the whole runs of --native, --air and ring docking in side_by_side.py, made as
bench_native.cpp, bench_air.cpp and bench_rings.cpp make theirs (seeded; Python's generator in
place of the C++ one, so the same kinds of poses, not the same numbers).

Usage: make_run_inputs.py ONE_KXQ_FOLDER RESTRAINT_FOLDER OUT_FOLDER

Writes into OUT_FOLDER:
- native-1kxq.pdb: the receptor's records of the 1KXQ run as chain A, the ligand's as chain B
  (the run's inputs sit in the bound arrangement, so this is the known complex);
- e2a.pdb, hpr.pdb and air-54000.zd: the two segments of e2a-hpr_1GGR.pdb as partners, and a
  run of 54,000 poses whose pose of zero angles and shifts is the complex: two thirds near it,
  the rest anywhere;
- monomer3k.pdb and ring-c5.out: a one-chain monomer of 3,000 atoms in residues of ten, and a
  C5 run of 54,000 poses whose first 500 stand nearly upright, the others tilted past the
  default -a.
The docking outputs name their structures by absolute path.
"""
import os
import random
import sys


def native(kxq, out):
    with open(os.path.join(out, "native-1kxq.pdb"), "w") as f:
        for name, chain in (("1KXQ_r_u.pdb.ms", "A"), ("1KXQ_l_u.pdb.ms", "B")):
            with open(os.path.join(kxq, name)) as pdb:
                for line in pdb:
                    line = line.rstrip("\n")
                    if line.startswith(("ATOM", "HETATM")) and len(line) > 21:
                        f.write(line[:21] + chain + line[22:] + "\n")
            f.write("TER\n")


def air(restraints, out, poses=54000):
    # The segment identifier (columns 73-76) says which partner an atom belongs to.
    with open(os.path.join(restraints, "e2a-hpr_1GGR.pdb")) as complex_file, \
            open(os.path.join(out, "e2a.pdb"), "w") as a, open(os.path.join(out, "hpr.pdb"), "w") as b:
        for line in complex_file:
            line = line.rstrip("\n")
            if line.startswith("ATOM") and len(line) > 72:
                (a if line[72] == "A" else b).write(line + "\n")
    r = random.Random(22)
    with open(os.path.join(out, "air-54000.zd"), "w") as f:
        f.write("128\t1.2\n0.000000\t0.000000\t0.000000\n")
        f.write("%s\t10.000\t3.000\t-4.000\n%s\t10.000\t3.000\t-4.000\n" % (
            os.path.join(out, "e2a.pdb"), os.path.join(out, "hpr.pdb")))
        for k in range(poses):
            near = k % 3 != 0
            a1 = r.uniform(-3.1, 3.1)
            a2 = r.uniform(-0.12, 0.12) if near else r.uniform(-3.1, 3.1)
            a3 = -a1 + r.uniform(-0.12, 0.12) if near else r.uniform(-3.1, 3.1)
            shift = (lambda: (r.randint(-2, 2) + 128) % 128) if near else (lambda: r.randint(0, 127))
            f.write("%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.2f\n" % (a1, a2, a3, shift(), shift(), shift(), poses - k))


def ring(out, poses=54000, upright=500, order=5, atoms=3000):
    r = random.Random(2105)
    with open(os.path.join(out, "monomer3k.pdb"), "w") as f:
        for j in range(atoms):
            f.write("ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00      PROA C\n" % (
                j + 1, j // 10 + 1, 20 + r.uniform(-18, 18), -5 + r.uniform(-18, 18), r.uniform(-18, 18) / 2))
    with open(os.path.join(out, "ring-c5.out"), "w") as f:
        f.write("81\t1.2\t%d\n0.000000\t0.000000\t0.000000\n%s\t20.000\t-5.000\t0.000\n" % (
            order, os.path.join(out, "monomer3k.pdb")))
        for i in range(poses):
            up = i < upright
            theta = r.uniform(0, 0.05) if up else r.uniform(0.6, 2.5)
            phi = r.uniform(-3.1, 3.1)
            shift = (lambda: r.randint(0, 4)) if up else (lambda: r.randint(0, 80))
            f.write("%.6f\t%.6f\t%d\t%d\t%.2f\n" % (phi, theta, shift(), shift(), 100 - i * 0.001))


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    kxq, restraints, out = argv[1], argv[2], os.path.abspath(argv[3])
    os.makedirs(out, exist_ok=True)
    native(kxq, out)
    air(restraints, out)
    ring(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
