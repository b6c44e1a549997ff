#!/usr/bin/env python3
"""Seeded generator of the benchmark inputs: a large PDB file, a receptor, a ligand and a docking output."""

import array
import math
import os
import random
import struct
import sys

SEED = 20261222
GRID = 128
SPACING = 1.2
POSES = 54000
ACCEPTED = 5400  # a tenth of the poses, placed at seeded positions
MAX_ANGLE = 0.5  # radians, the -z default
MAX_OFFSET = 5.0  # Angstrom, the -z default
# Drawn poses stay this far from both thresholds, so that the program's float arithmetic
# cannot move a pose across one and the count below is the program's count.
ANGLE_MARGIN = 1e-3
OFFSET_MARGIN = 1e-2

# Distance restraints of the -z -d run, and the -p run's models: MODELS distinct files, each
# listed LISTINGS times (every entry is read from disk all the same).
RESTRAINTS = 5
MODELS = 100
LISTINGS = 10
MODEL_RESTRAINTS = 3

# The -i run's system: two leaflets of LIPID_GRID x LIPID_GRID lipid sites (less the protein's),
# phosphorus at z = +-LEAFLET_Z, turned by MEMBRANE_TILT rad about an axis in the xy plane.
MEMBRANE_ATOMS = 200000
MEMBRANE_PROTEIN_ATOMS = 20000
LIPID_GRID = 20
LIPID_SPACING = 8.1
LEAFLET_Z = 20.0
MEMBRANE_TILT = 0.25
MEMBRANE_AXIS_DEGREES = 35.0

LARGE_ATOMS = 200000
RECEPTOR_ATOMS = 5000
LIGAND_ATOMS = 5000

# Atom names as force-field PDB files write them: hydrogens with 4-character names
# (HD21, HG11, HH12) start in column 13, the others in column 14.
RESIDUES = {
    "ALA": "N CA C O CB H HA HB1 HB2 HB3",
    "GLY": "N CA C O H HA1 HA2",
    "SER": "N CA C O CB OG H HA HB1 HB2 HG",
    "VAL": "N CA C O CB CG1 CG2 H HA HB HG11 HG12 HG13 HG21 HG22 HG23",
    "LEU": "N CA C O CB CG CD1 CD2 H HA HB1 HB2 HG HD11 HD12 HD13 HD21 HD22 HD23",
    "ILE": "N CA C O CB CG1 CG2 CD H HA HB HG21 HG22 HG23 HG11 HG12 HD1 HD2 HD3",
    "ASN": "N CA C O CB CG OD1 ND2 H HA HB1 HB2 HD21 HD22",
    "GLN": "N CA C O CB CG CD OE1 NE2 H HA HB1 HB2 HG1 HG2 HE21 HE22",
    "ARG": "N CA C O CB CG CD NE CZ NH1 NH2 H HA HB1 HB2 HG1 HG2 HD1 HD2 HE HH11 HH12 HH21 HH22",
    "LYS": "N CA C O CB CG CD CE NZ H HA HB1 HB2 HG1 HG2 HD1 HD2 HE1 HE2 HZ1 HZ2 HZ3",
    "PHE": "N CA C O CB CG CD1 CD2 CE1 CE2 CZ H HA HB1 HB2 HD1 HD2 HE1 HE2 HZ",
    "TRP": "N CA C O CB CG CD1 CD2 NE1 CE2 CE3 CZ2 CZ3 CH2 H HA HB1 HB2 HD1 HE1 HE3 HZ2 HZ3 HH2",
    "GLU": "N CA C O CB CG CD OE1 OE2 H HA HB1 HB2 HG1 HG2",
    "ASP": "N CA C O CB CG OD1 OD2 H HA HB1 HB2",
    "THR": "N CA C O CB OG1 CG2 H HA HB HG1 HG21 HG22 HG23",
    "MET": "N CA C O CB CG SD CE H HA HB1 HB2 HG1 HG2 HE1 HE2 HE3",
    "PRO": "N CA C O CB CG CD HA HB1 HB2 HG1 HG2 HD1 HD2",
    "TYR": "N CA C O CB CG CD1 CD2 CE1 CE2 CZ OH H HA HB1 HB2 HD1 HD2 HE1 HE2 HH",
}
RESIDUE_NAMES = sorted(RESIDUES)


_FLOAT = struct.Struct("f")


def f32(x):
    """x rounded to a float, as the program reads and stores it."""
    return _FLOAT.unpack(_FLOAT.pack(x))[0]


def element_of(name):
    for c in name:
        if c.isalpha():
            return c
    return "X"


def pdb_line(record, serial, name, alt_loc, residue, chain, number, x, y, z, occupancy, b, segment,
             element, charge=""):
    # Columns 13-16 hold a 4-character name, or an element of two letters (ions) from 13;
    # any other name starts in 14.
    if len(name) == 4 or (len(element) == 2 and name == element):
        name_field = "%-4s" % name
    else:
        name_field = " %-3s" % name
    return "%-6s%5d %s%1s%-3s %1s%4d    %8.3f%8.3f%8.3f%6.2f%6.2f      %-4s%2s%2s\n" % (
        record, serial % 100000, name_field, alt_loc, residue, chain, number % 10000, x, y, z,
        occupancy, b, segment, element, charge)


class Builder:
    """Collects the records of one file; serials count every atom, wrapping past 99999."""

    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.atoms = 0
        self.xyz_sum = [0.0, 0.0, 0.0]
        self.records = []  # (segment, residue number, atom name, x, y, z as printed)

    def atom(self, record, name, alt_loc, residue, chain, number, xyz, occupancy, b, segment, element,
             charge=""):
        self.atoms += 1
        for k in range(3):
            self.xyz_sum[k] += round(xyz[k], 3)
        line = pdb_line(record, self.atoms, name, alt_loc, residue, chain, number, xyz[0], xyz[1], xyz[2],
                        occupancy, b, segment, element, charge)
        self.lines.append(line)
        self.records.append((segment, number % 10000, name, float(line[30:38]), float(line[38:46]),
                             float(line[46:54])))

    def center(self):
        return [s / self.atoms for s in self.xyz_sum]

    def protein_chain(self, chain, segment, first_number, max_atoms, origin, radius):
        """A random walk of residues (3.8 A between alpha carbons) kept inside a sphere."""
        rng = self.rng
        position = list(origin)
        number = first_number
        start = self.atoms
        while self.atoms - start < max_atoms:
            residue = rng.choice(RESIDUE_NAMES)
            names = RESIDUES[residue].split()
            if self.atoms - start + len(names) > max_atoms:
                break
            step = [rng.gauss(0, 1) for _ in range(3)]
            norm = math.sqrt(sum(s * s for s in step)) or 1.0
            position = [p + 3.8 * s / norm for p, s in zip(position, step)]
            offset = [p - o for p, o in zip(position, origin)]
            distance = math.sqrt(sum(d * d for d in offset))
            if distance > radius:
                position = [o + d * radius / distance * 0.9 for o, d in zip(origin, offset)]
            # A few side chains were modelled in two conformations, as in crystal structures.
            alternates = rng.random() < 0.005 and self.atoms - start + 2 * len(names) <= max_atoms
            b = rng.uniform(8.0, 95.0)
            for name in names:
                xyz = [p + rng.gauss(0, 1.3) for p in position]
                bb = b + rng.uniform(-3.0, 3.0)
                side = name not in ("N", "CA", "C", "O", "H", "HA")
                if alternates and side:
                    self.atom("ATOM", name, "A", residue, chain, number, xyz, 0.5, bb, segment, element_of(name))
                    xyz = [c + rng.gauss(0, 0.4) for c in xyz]
                    self.atom("ATOM", name, "B", residue, chain, number, xyz, 0.5, bb, segment, element_of(name))
                else:
                    self.atom("ATOM", name, "", residue, chain, number, xyz, 1.0, bb, segment, element_of(name))
            number += 1
        self.lines.append("TER\n")
        return number

    def waters_and_ions(self, chain, segment, count, origin, radius, place=None):
        """Fills exactly `count` atoms with HETATM waters and, for what is left, ions; each molecule
        in a cube of half-side `radius` around `origin`, or where `place()` puts it."""
        rng = self.rng
        number = 1
        left = count
        while left > 0:
            center = place() if place else [o + rng.uniform(-radius, radius) for o in origin]
            b = rng.uniform(20.0, 60.0)
            if left >= 3 and rng.random() < 0.97:
                for name in ("O", "H1", "H2"):
                    xyz = [c + rng.gauss(0, 0.6) for c in center]
                    self.atom("HETATM", name, "", "HOH", chain, number, xyz, 1.0, b, segment, element_of(name))
                left -= 3
            else:
                ion, charge = rng.choice((("NA", "1+"), ("CL", "1-")))
                self.atom("HETATM", ion, "", ion, chain, number, center, 1.0, b, segment, ion, charge)
                left -= 1
            number += 1

    def text(self, title):
        header = [
            "REMARK   1 RUVO BENCHMARK INPUT: %s\n" % title,
            "REMARK   1 GENERATED BY bench/make_inputs.py, SEED %d\n" % SEED,
            "CRYST1  180.000  180.000  180.000  90.00  90.00  90.00 P 1           1\n",
        ]
        return "".join(header + self.lines + ["END\n"])


def small_structure(rng, title, chain, segment, atoms, origin):
    builder = Builder(rng)
    protein = atoms - 60  # a thin shell of solvent after the chain
    builder.protein_chain(chain, segment, 1, protein, origin, 22.0)
    builder.waters_and_ions("W", "SOLV", atoms - builder.atoms, origin, 26.0)
    return builder.text(title), builder.center(), builder.records


def large_structure(rng):
    builder = Builder(rng)
    chains = "ABCDEFGH"
    per_chain = (LARGE_ATOMS - 12000) // len(chains)
    for k, chain in enumerate(chains):
        angle = 2 * math.pi * k / len(chains)
        origin = (45.0 * math.cos(angle), 45.0 * math.sin(angle), rng.uniform(-10.0, 10.0))
        builder.protein_chain(chain, "PRO" + chain, 1 + 1000 * k, per_chain, origin, 28.0)
    builder.waters_and_ions("W", "SOLV", LARGE_ATOMS - builder.atoms, (0.0, 0.0, 0.0), 85.0)
    return builder.text("%d ATOMS IN 8 CHAINS WITH SOLVENT" % LARGE_ATOMS)


def wrapped(shift):
    return shift - GRID if shift >= GRID // 2 else shift


def z_tilt(initial, a2, a3):
    i0, i1 = f32(initial[0]), f32(initial[1])
    a2, a3 = f32(a2), f32(a3)
    c = math.cos(a2) * math.cos(i1) - math.sin(a2) * math.sin(i1) * math.cos(i0 + a3)
    return math.acos(max(-1.0, min(1.0, c)))


def z_offset(receptor_z, ligand_z, shift_z):
    rz, lz, spacing = f32(receptor_z), f32(ligand_z), f32(SPACING)
    return abs(abs(rz - lz) - abs(wrapped(shift_z)) * spacing)


def accepted(initial, receptor_z, ligand_z, pose, margin_angle=0.0, margin_offset=0.0):
    _, a2, a3, _, _, sz, _ = pose
    return (z_tilt(initial, a2, a3) < MAX_ANGLE - margin_angle
            and z_offset(receptor_z, ligand_z, sz) < MAX_OFFSET - margin_offset)


def docking_output(rng, receptor_center, ligand_center):
    initial = [round(rng.uniform(-math.pi, math.pi), 6), round(math.acos(rng.uniform(-1, 1)), 6),
               round(rng.uniform(-math.pi, math.pi), 6)]
    rz, lz = round(receptor_center[2], 3), round(ligand_center[2], 3)
    near_shifts = [s for s in range(GRID) if z_offset(rz, lz, s) < MAX_OFFSET - OFFSET_MARGIN]

    def random_rotation():
        # Uniform over rotations: cos of the middle Euler angle is uniform.
        return (round(rng.uniform(-math.pi, math.pi), 6), round(math.acos(rng.uniform(-1, 1)), 6),
                round(rng.uniform(-math.pi, math.pi), 6))

    chosen = set(rng.sample(range(POSES), ACCEPTED))
    poses = []
    for i in range(POSES):
        while True:
            a1, a2, a3 = random_rotation()
            if i in chosen:
                if z_tilt(initial, a2, a3) >= MAX_ANGLE - ANGLE_MARGIN:
                    continue
                sz = rng.choice(near_shifts)
                pose = (a1, a2, a3, rng.randrange(GRID), rng.randrange(GRID), sz)
                break
            pose = (a1, a2, a3, rng.randrange(GRID), rng.randrange(GRID), rng.randrange(GRID))
            # A rejected pose must fail a test by more than the margin.
            if not accepted(initial, rz, lz, pose + (0,), -ANGLE_MARGIN, -OFFSET_MARGIN):
                break
        poses.append(pose)
    # The docking program lists its poses best score first.
    scores = sorted((rng.uniform(600.0, 1900.0) for _ in range(POSES)), reverse=True)
    poses = [p + (round(s, 3),) for p, s in zip(poses, scores)]

    lines = ["%d\t%.1f\n" % (GRID, SPACING), "%.6f\t%.6f\t%.6f\n" % tuple(initial),
             "receptor.pdb\t%.3f\t%.3f\t%.3f\n" % tuple(receptor_center),
             "ligand.pdb\t%.3f\t%.3f\t%.3f\n" % tuple(ligand_center)]
    lines += ["%.6f\t%.6f\t%.6f\t%d\t%d\t%d\t%.3f\n" % p for p in poses]
    return "".join(lines), initial, rz, lz, poses


# Restraint distances with the program's arithmetic: each step in double from floats, stored as a
# float, in the program's order of operations. The counts printed below are then its counts.

def floats(values):
    """Each value rounded to a float, in one go."""
    return array.array("f", values).tolist()


def euler_matrix(a, b, c):
    a, b, c = floats((a, b, c))
    ca, sa = math.cos(a), math.sin(a)
    cb, sb = math.cos(b), math.sin(b)
    cc, sc = math.cos(c), math.sin(c)
    return floats((cc * ca - sc * (cb * sa), sc * (-ca) - cc * (cb * sa), sb * sa,
                   sc * (cb * ca) + cc * sa, cc * (cb * ca) + sc * (-sa), sb * (-ca),
                   sc * sb, cc * sb, cb))


def rotated(m, p):
    return floats([(m[3 * r] * p[0] + m[3 * r + 1] * p[1]) + m[3 * r + 2] * p[2] for r in range(3)])


def distance(p, q):
    return f32(math.sqrt((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2))


def printed(record):
    return floats(record[3:6])


def ca_atoms(records, segment):
    return [(i, r) for i, r in enumerate(records) if r[0] == segment and r[2] == "CA"]


def choose_limits(distances, offsets, goal, margin=1e-3):
    """Limits offset + t, t on a 0.1 A grid, for the t whose count of entries that keep every
    restraint comes nearest goal. No entry may lie within margin of a limit that decides it, so
    that float rounding cannot change the count."""
    n = len(offsets)
    worst = sorted(max(d[k] - offsets[k] for k in range(n)) for d in distances)
    t0 = round(worst[min(goal, len(worst) - 1)], 1)
    best = None
    for j in range(-5, 6):
        t = round(t0 + 0.1 * j, 1)
        texts = ["%.1f" % (o + t) for o in offsets]
        limits = [f32(float(x)) for x in texts]
        kept = fragile = 0
        for d in distances:
            if all(d[k] < limits[k] - margin for k in range(n)):
                kept += 1
            elif all(d[k] < limits[k] + margin for k in range(n)):
                fragile += 1
        if fragile == 0 and (best is None or abs(kept - goal) < abs(best[1] - goal)):
            best = (texts, kept)
    return best


def restraint_file(title, pairs, texts, kept, entries):
    lines = ["# %s\n" % title, "# expected: %d of %d accepted\n" % (kept, entries)]
    lines += ["%s:%s:%s\n" % (t, l, x) for (t, l), x in zip(pairs, texts)]
    return "".join(lines)


def docking_restraints(rng, receptor_records, ligand_records, receptor_center, ligand_center, initial, poses):
    """Five CA-CA restraints that a tenth of the poses keep, each limit a few A above a common one."""
    targets = rng.sample(ca_atoms(receptor_records, "PROA"), RESTRAINTS)
    ligands = rng.sample(ca_atoms(ligand_records, "PROB"), RESTRAINTS)
    rc = floats([float("%.3f" % c) for c in receptor_center])
    lc = floats([float("%.3f" % c) for c in ligand_center])
    spacing = f32(SPACING)
    start = euler_matrix(*initial)
    centred = [rotated(start, floats([p - c for p, c in zip(printed(r), lc)])) for _, r in ligands]
    target_points = [printed(r) for _, r in targets]
    distances = []
    for a1, a2, a3, sx, sy, sz, _ in poses:
        m = euler_matrix(a1, a2, a3)
        shift = [wrapped(s) * spacing for s in (sx, sy, sz)]
        # Every rotated point of the pose, then every moved point, each rounded as the program rounds it.
        v = floats([(m[3 * r] * u[0] + m[3 * r + 1] * u[1]) + m[3 * r + 2] * u[2] for u in centred for r in range(3)])
        moved = floats([(v[i] - shift[i % 3]) + rc[i % 3] for i in range(len(v))])
        distances.append([distance(moved[3 * k:3 * k + 3], t) for k, t in enumerate(target_points)])
    offsets = [round(rng.uniform(0.0, 8.0), 1) for _ in range(RESTRAINTS)]
    texts, kept = choose_limits(distances, offsets, POSES // 10)
    pairs = [("/PROA/%d/CA" % t[1][1], "/PROB/%d/CA" % l[1][1]) for t, l in zip(targets, ligands)]
    title = "%d CA-CA restraints between receptor.pdb and the posed ligand.pdb" % RESTRAINTS
    return restraint_file(title, pairs, texts, kept, POSES), kept


def rotation_matrix(axis, angle):
    x, y, z = axis
    c, s = math.cos(angle), math.sin(angle)
    t = 1 - c
    return ((t * x * x + c, t * x * y - s * z, t * x * z + s * y),
            (t * x * y + s * z, t * y * y + c, t * y * z - s * x),
            (t * x * z - s * y, t * y * z + s * x, t * z * z + c))


def structure_models(rng, ligand_text, ligand_records, ligand_center):
    """Copies of the ligand turned and shifted a little about its centre, every atom jittered, as
    refined or simulated models of one complex would be."""
    lines = ligand_text.splitlines(True)
    cx, cy, cz = ligand_center
    random = rng.random

    def jitter():
        # About 0.25 A: the sum of three uniforms stands in for a normal draw, and is far faster.
        return (random() + random() + random() - 1.5) * 0.5

    models = []
    for _ in range(MODELS):
        axis = [rng.gauss(0, 1) for _ in range(3)]
        norm = math.sqrt(sum(a * a for a in axis))
        (m00, m01, m02), (m10, m11, m12), (m20, m21, m22) = rotation_matrix([a / norm for a in axis],
                                                                            rng.uniform(0.0, 0.3))
        sx, sy, sz = (rng.gauss(0, 2.0) for _ in range(3))
        out, coordinates = [], []
        for line in lines:
            if line.startswith(("ATOM  ", "HETATM")):
                x, y, z = float(line[30:38]) - cx, float(line[38:46]) - cy, float(line[46:54]) - cz
                text = "%8.3f%8.3f%8.3f" % (m00 * x + m01 * y + m02 * z + cx + sx + jitter(),
                                            m10 * x + m11 * y + m12 * z + cy + sy + jitter(),
                                            m20 * x + m21 * y + m22 * z + cz + sz + jitter())
                coordinates.append(text)
                line = line[:30] + text + line[54:]
            out.append(line)
        models.append(("".join(out), coordinates))
    return models


def model_restraints(rng, receptor_records, ligand_records, models):
    """A few CA-CA restraints that about a third of the listed models keep."""
    targets = rng.sample(ca_atoms(receptor_records, "PROA"), MODEL_RESTRAINTS)
    ligands = rng.sample(ca_atoms(ligand_records, "PROB"), MODEL_RESTRAINTS)
    target_points = [printed(r) for _, r in targets]
    offsets = [round(distance(t, printed(l)), 1) for t, (_, l) in zip(target_points, ligands)]
    # Each model is listed LISTINGS times: the count over the list is LISTINGS times the count over the models.
    distances = [[distance(t, floats(float(coordinates[i][8 * k:8 * k + 8]) for k in range(3)))
                  for t, (i, _) in zip(target_points, ligands)]
                 for _, coordinates in models]
    texts, kept = choose_limits(distances, offsets, MODELS // 3)
    pairs = [("/PROA/%d/CA" % t[1][1], "/PROB/%d/CA" % l[1][1]) for t, l in zip(targets, ligands)]
    title = "%d CA-CA restraints between receptor.pdb and the listed models" % MODEL_RESTRAINTS
    return restraint_file(title, pairs, texts, kept * LISTINGS, MODELS * LISTINGS), kept * LISTINGS


# A lipid of 134 atoms in the layout of a phosphatidylcholine: the head group above the phosphorus,
# the glycerol below it, then two tails of 17 and 15 carbons. Each entry: name, height above P (A).
LIPID_HEAD = [("N", 4.6), ("C12", 3.6), ("H12A", 3.9), ("H12B", 3.2), ("C13", 5.4), ("H13A", 5.9),
              ("H13B", 5.9), ("H13C", 4.9), ("C14", 5.2), ("H14A", 5.6), ("H14B", 5.8), ("H14C", 4.6),
              ("C15", 4.2), ("H15A", 4.9), ("H15B", 3.8), ("H15C", 3.6), ("C11", 2.5), ("H11A", 2.8),
              ("H11B", 2.2), ("P", 0.0), ("O13", 0.8), ("O14", 0.6), ("O12", 1.2), ("O11", -1.0),
              ("C1", -2.0), ("HA", -1.7), ("HB", -2.3), ("C2", -3.0), ("HS", -2.7), ("O21", -3.6),
              ("C21", -4.2), ("O22", -3.9), ("C3", -3.4), ("HX", -3.1), ("HY", -3.8), ("O31", -4.1),
              ("C31", -4.8), ("O32", -4.5)]


def lipid_atoms():
    atoms = list(LIPID_HEAD)
    for tail, carbons, hydrogens in (("2", range(2, 19), "RS"), ("3", range(2, 17), "XY")):
        for n in carbons:
            depth = -4.2 - 0.95 * (n - 1)
            atoms.append(("C%s%d" % (tail, n), depth))
            atoms += [("H%d%s" % (n, h), depth + 0.3) for h in hydrogens]
    return atoms


LIPID = lipid_atoms()


class TiltedBuilder(Builder):
    """A Builder whose every atom is turned by one rotation about the origin before it is written."""

    def __init__(self, rng, rotation):
        super().__init__(rng)
        self.rotation = rotation

    def atom(self, record, name, alt_loc, residue, chain, number, xyz, occupancy, b, segment, element,
             charge=""):
        (m00, m01, m02), (m10, m11, m12), (m20, m21, m22) = self.rotation
        x, y, z = xyz
        xyz = (m00 * x + m01 * y + m02 * z, m10 * x + m11 * y + m12 * z, m20 * x + m21 * y + m22 * z)
        super().atom(record, name, alt_loc, residue, chain, number, xyz, occupancy, b, segment, element, charge)


def membrane_system(rng):
    """A bilayer of two leaflets (P at z = +-LEAFLET_Z) around a protein, water above and below,
    all tilted by MEMBRANE_TILT about MEMBRANE_AXIS. Upper leaflet lipids are residues 1001...,
    lower ones 2001..., of segment MEMB."""
    axis = (math.cos(math.radians(MEMBRANE_AXIS_DEGREES)), math.sin(math.radians(MEMBRANE_AXIS_DEGREES)), 0.0)
    builder = TiltedBuilder(rng, rotation_matrix(axis, MEMBRANE_TILT))
    builder.protein_chain("A", "PROA", 1, MEMBRANE_PROTEIN_ATOMS, (0.0, 0.0, 0.0), 24.0)
    half = (LIPID_GRID - 1) / 2.0
    counts = []
    for side, first in ((1.0, 1001), (-1.0, 2001)):
        number = first
        for i in range(LIPID_GRID):
            for j in range(LIPID_GRID):
                x, y = (i - half) * LIPID_SPACING, (j - half) * LIPID_SPACING
                if math.hypot(x, y) < 27.0:  # room for the protein
                    continue
                x, y = x + rng.gauss(0, 0.8), y + rng.gauss(0, 0.8)
                pz = side * LEAFLET_Z + rng.gauss(0, 0.8)
                b = rng.uniform(20.0, 80.0)
                for name, height in LIPID:
                    xyz = (x + rng.gauss(0, 0.6), y + rng.gauss(0, 0.6),
                           pz if name == "P" else pz + side * height + rng.gauss(0, 0.3))
                    builder.atom("ATOM", name, "", "POP", "M", number, xyz, 1.0, b, "MEMB", element_of(name))
                number += 1
        counts.append(number - first)
    builder.lines.append("TER\n")
    extent = half * LIPID_SPACING + LIPID_SPACING / 2

    def in_water():
        return (rng.uniform(-extent, extent), rng.uniform(-extent, extent),
                rng.choice((1.0, -1.0)) * rng.uniform(LEAFLET_Z + 6.0, LEAFLET_Z + 26.0))

    builder.waters_and_ions("W", "SOLV", MEMBRANE_ATOMS - builder.atoms, None, None, in_water)
    return builder.text("MEMBRANE SYSTEM, %d ATOMS, TILTED %.3f RAD" % (MEMBRANE_ATOMS, MEMBRANE_TILT)), counts


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        sys.stderr.write("usage: make_inputs.py [FOLDER]  (default: build/bench/inputs)\n")
        sys.exit(0 if sys.argv[1] in ("-h", "--help") else 2)
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench", "inputs")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)

    large = large_structure(rng)
    receptor, receptor_center, receptor_records = small_structure(
        rng, "RECEPTOR, %d ATOMS" % RECEPTOR_ATOMS, "A", "PROA", RECEPTOR_ATOMS, (10.0, -5.0, 0.0))
    ligand, ligand_center, ligand_records = small_structure(
        rng, "LIGAND, %d ATOMS" % LIGAND_ATOMS, "B", "PROB", LIGAND_ATOMS, (38.0, 21.0, 18.6))
    docking, initial, rz, lz, poses = docking_output(rng, receptor_center, ligand_center)
    # The inputs added later draw from their own streams, so that the ones above stay as they were.
    restraints, restraints_kept = docking_restraints(random.Random(SEED + 1), receptor_records, ligand_records,
                                                     receptor_center, ligand_center, initial, poses)
    models_rng = random.Random(SEED + 2)
    models = structure_models(models_rng, ligand, ligand_records, ligand_center)
    model_dist, models_kept = model_restraints(models_rng, receptor_records, ligand_records, models)
    membrane, leaflets = membrane_system(random.Random(SEED + 3))

    write(folder, "large.pdb", large)
    write(folder, "receptor.pdb", receptor)
    write(folder, "ligand.pdb", ligand)
    write(folder, "restraints.dist", restraints)
    os.makedirs(os.path.join(folder, "structures"), exist_ok=True)
    names = ["structures/model-%03d.pdb" % (i + 1) for i in range(MODELS)]
    for name, (text, _) in zip(names, models):
        write(folder, name, text)
    write(folder, "structures.list", "# %d models of ligand.pdb, listed %d times\n" % (MODELS, LISTINGS)
          + "".join(name + "\n" for _ in range(LISTINGS) for name in names))
    write(folder, "structures.dist", model_dist)
    write(folder, "membrane.pdb", membrane)
    # Last: run_benchmarks.sh compares the generator's time with this file's.
    write(folder, "docking.out", docking)

    # The same test as the -z run, on the values as printed.
    count = sum(1 for p in poses if accepted(initial, rz, lz, p))
    print("inputs in %s" % os.path.abspath(folder))
    print("  large.pdb     %d atoms" % large.count("\nATOM  ") + " + %d HETATM" % large.count("\nHETATM"))
    print("  receptor.pdb  %d atoms" % RECEPTOR_ATOMS)
    print("  ligand.pdb    %d atoms" % LIGAND_ATOMS)
    print("  docking.out   %d poses, %d accepted by z-tor < %.1f and z-off < %.1f (%.2f%%)"
          % (POSES, count, MAX_ANGLE, MAX_OFFSET, 100.0 * count / POSES))
    print("  restraints.dist  %d restraints, kept by %d poses (%.2f%%)"
          % (RESTRAINTS, restraints_kept, 100.0 * restraints_kept / POSES))
    print("  structures.list  %d entries: %d models of %d atoms, each listed %d times"
          % (MODELS * LISTINGS, MODELS, LIGAND_ATOMS, LISTINGS))
    print("  structures.dist  %d restraints, kept by %d entries" % (MODEL_RESTRAINTS, models_kept))
    print("  membrane.pdb  %d atoms, %d + %d lipids, tilted %.3f rad about %.0f degrees in the xy plane"
          % (MEMBRANE_ATOMS, leaflets[0], leaflets[1], MEMBRANE_TILT, MEMBRANE_AXIS_DEGREES))
    if count != ACCEPTED:
        print("make_inputs.py: expected %d accepted poses, counted %d" % (ACCEPTED, count), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
