#!/usr/bin/python3
"""Rings built from a real membrane monomer, filtered by `ruvo -z` and read back by gemmi.

usage: ring_membrane_example.py RUVO DATA_DIR

Chain A of the OPM-oriented 2NWL trimer (membrane normal along z) is the monomer of a made
C3 run of three poses: a native-like ring (axis along the normal, through the trimer's own
axis), a tilted one and a staggered one (tilted less than -a, its subunits more than -o apart
across the membrane). With the default limits only the native-like ring is accepted. Its
monomers 1 and 2 must then lie on the real chains B and C (CA RMSD
under 1 Å; the grid's steps leave 0.3-0.4), and with every pose written, gemmi
must read each ring as three chains of the monomer's atoms, monomer 0 where the input has it.
z-tor and z-off in the logs are checked against the ring worked out here with numpy.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

import gemmi
import numpy as np

ruvo, data = (os.path.abspath(p) for p in sys.argv[1:3])
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def euler(a, b, c):
    """The docking program's three-angle rotation Rz(a)·Rx(b)·Rz(c)."""
    def z(t):
        return np.array([[math.cos(t), -math.sin(t), 0], [math.sin(t), math.cos(t), 0], [0, 0, 1]])

    def x(t):
        return np.array([[1, 0, 0], [0, math.cos(t), -math.sin(t)], [0, math.sin(t), math.cos(t)]])
    return z(a) @ x(b) @ z(c)


def ring_points(points, centre, n, grid, spacing, phi, theta, tx, ty):
    """Monomer k of a pose as the docking program builds it, turned back into the monomer's frame."""
    beta = 2 * math.pi / n
    alpha = (math.pi - beta) / 2
    f = 1 / (2 * math.cos(alpha))
    wrap = lambda t: t - grid if t >= grid // 2 else t
    r = euler(phi, theta, 0).T
    d = euler(0, 0, alpha).T @ np.array([spacing * f * wrap(tx), spacing * f * wrap(ty), 0])
    monomers = []
    for k in range(n):
        y = (euler(0, 0, k * beta).T @ (d + (points - centre) @ r.T).T).T
        monomers.append((y - d) @ r + centre)
    return monomers


structure = gemmi.read_structure(os.path.join(data, "opm-2nwl", "pdb2nwl-opm.pdb"))
model = structure[0]
folder = tempfile.mkdtemp(prefix="ring-membrane-", dir=os.environ.get("TEST_TMPDIR") or None)
with open(os.path.join(data, "opm-2nwl", "pdb2nwl-opm.pdb")) as f:
    monomer_lines = [l for l in f if l.startswith("ATOM") and l[21] == "A"]
with open(os.path.join(folder, "mono.pdb"), "w") as f:
    f.writelines(monomer_lines)
points = np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])] for l in monomer_lines])
centre = np.round(points.mean(axis=0), 3)


def ca_by_residue(chain):
    return {(r.seqid.num, r.seqid.icode): np.array(r["CA"][0].pos.tolist()) for r in model[chain] if r.find_atom("CA", "*")}


cas = {c: ca_by_residue(c) for c in "ABC"}
axis_point = np.mean([p for c in "ABC" for p in cas[c].values()], axis=0)

# Native-like: no tilt, and the shift that puts the axis through the trimer's own (to the
# grid's 0.7 Å steps); φ turns the shift towards the monomer.
n, grid, spacing = 3, 128, 1.2
alpha = (math.pi - 2 * math.pi / n) / 2
f = 1 / (2 * math.cos(alpha))
to_centre = centre[:2] - axis_point[:2]
tx = int(round(math.hypot(*to_centre) / (spacing * f)))
phi = math.atan2(to_centre[1], to_centre[0]) + alpha
poses = [("native-like", phi, 0.0, tx, 0), ("tilted", phi, 0.9, tx, 0), ("staggered", phi, 0.3, tx, 0)]
with open(os.path.join(folder, "ring.out"), "w") as out:
    out.write("%d\t%.1f\t%d\n0.000000\t0.000000\t0.000000\nmono.pdb\t%.3f\t%.3f\t%.3f\n" % (grid, spacing, n, *centre))
    for k, (_, p, t, x, y) in enumerate(poses):
        out.write("%.6f\t%.6f\t%d\t%d\t%.2f\n" % (p, t, x, y, 30.0 - k))
poses = [(name, float("%.6f" % p), float("%.6f" % t), x, y) for name, p, t, x, y in poses]

expected = []
for name, p, t, x, y in poses:
    ring = ring_points(np.array([centre]), centre, n, grid, spacing, p, t, x, y)
    axis = euler(p, t, 0) @ np.array([0, 0, 1])  # Rᵀ·z with R = M(φ, θ, 0)ᵀ
    z_tor = math.acos(min(1.0, abs(axis[2])))
    z_off = max(abs(m[0][2] - centre[2]) for m in ring[1:])
    expected.append((z_tor, z_off))
check(expected[0][0] < 1e-6 and expected[0][1] < 1e-3, "native-like ring not upright: %s" % (expected[0],))
check(expected[1][0] > 0.5, "tilted ring tilted too little: %s" % (expected[1],))
check(expected[2][0] < 0.5 and expected[2][1] > 5, "staggered ring not staggered: %s" % (expected[2],))

result = subprocess.run([ruvo, "-z", "ring.out"], cwd=folder, capture_output=True, text=True)
check(result.returncode == 0, "default run: status %d, %s" % (result.returncode, result.stderr))


def rows(log):
    with open(os.path.join(folder, log)) as f:
        return [l.split() for l in f if not l.startswith("#")]


accepted, rejected = rows("config-acce.log"), rows("config-reje.log")
check([r[1] for r in accepted] == ["1"], "accepted: %s" % accepted)
check(sorted(r[1] for r in rejected) == ["2", "3"], "rejected: %s" % rejected)
for row in accepted + rejected:
    z_tor, z_off = expected[int(row[1]) - 1]
    check(abs(float(row[3]) - z_tor) < 6e-4 and abs(float(row[4]) - z_off) < 6e-4,
          "pose %s: z-tor %s z-off %s, expected %.4f %.4f" % (row[1], row[3], row[4], z_tor, z_off))
check(not os.path.exists(os.path.join(folder, "config-2.pdb")), "a rejected ring was written")

# The native-like ring on the real trimer: its monomers 1 and 2 on chains B and C.
ring = gemmi.read_structure(os.path.join(folder, "config-1.pdb"))[0]
for k, chain in enumerate(ring):
    if k == 0:
        continue
    here = {(r.seqid.num, r.seqid.icode): np.array(r["CA"][0].pos.tolist()) for r in chain if r.find_atom("CA", "*")}
    best = min(math.sqrt(np.mean([np.sum((here[key] - cas[c][key]) ** 2) for key in here if key in cas[c]]))
               for c in "BC")
    print("monomer %d: CA RMSD %.2f Å to the nearer of chains B and C" % (k, best))
    check(best < 1.0, "monomer %d lies %.2f Å (CA RMSD) from both chains B and C" % (k, best))

# Every ring written, read back by gemmi: three chains of the monomer's atoms, as the file says.
result = subprocess.run([ruvo, "-z", "ring.out", "-a", "1.5", "-o", "1e9", "-s", "all"], cwd=folder,
                        capture_output=True, text=True)
check(result.returncode == 0, "run writing every ring: status %d, %s" % (result.returncode, result.stderr))
for k, (name, p, t, x, y) in enumerate(poses):
    path = os.path.join(folder, "all-%d.pdb" % (k + 1))
    written = gemmi.read_structure(path)[0]
    chains = [c.name for c in written]
    check(chains == ["A", "B", "C"], "%s: chains %s" % (name, chains))
    check([c.count_atom_sites() for c in written] == [len(points)] * n,
          "%s: atoms per chain %s" % (name, [c.count_atom_sites() for c in written]))
    built = ring_points(points, centre, n, grid, spacing, p, t, x, y)
    for m, chain in enumerate(written):
        got = np.array([a.pos.tolist() for r in chain for a in r])
        if len(got) == len(points):
            worst = np.max(np.abs(got - built[m]))
            check(worst < 0.0015, "%s: monomer %d off by %.4f Å" % (name, m, worst))
    with open(path) as f:
        remarks = [l.rstrip("\n") for l in f if l.startswith("REMARK")]
    check(remarks == ["REMARK   1 MONOMER %d CHAINS %s" % (m, "ABC"[m]) for m in range(n)], "%s: %s" % (name, remarks))

shutil.rmtree(folder)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ring membrane example: 3 rings, native-like accepted, read back by gemmi")
