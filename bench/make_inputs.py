#!/usr/bin/env python3
"""Seeded generator of the benchmark inputs: a large PDB file, a receptor, a ligand and a docking output."""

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


def f32(x):
    """x as the float that the program's %f reads from the printed text."""
    return struct.unpack("f", struct.pack("f", x))[0]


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

    def atom(self, record, name, alt_loc, residue, chain, number, xyz, occupancy, b, segment, element,
             charge=""):
        self.atoms += 1
        for k in range(3):
            self.xyz_sum[k] += round(xyz[k], 3)
        self.lines.append(pdb_line(record, self.atoms, name, alt_loc, residue, chain, number, xyz[0], xyz[1],
                                   xyz[2], occupancy, b, segment, element, charge))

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

    def waters_and_ions(self, chain, segment, count, origin, radius):
        """Fills exactly `count` atoms with HETATM waters and, for what is left, ions."""
        rng = self.rng
        number = 1
        left = count
        while left > 0:
            center = [o + rng.uniform(-radius, radius) for o in origin]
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
    return builder.text(title), builder.center()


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


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench", "inputs")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)

    large = large_structure(rng)
    receptor, receptor_center = small_structure(rng, "RECEPTOR, %d ATOMS" % RECEPTOR_ATOMS, "A", "PROA",
                                                RECEPTOR_ATOMS, (10.0, -5.0, 0.0))
    ligand, ligand_center = small_structure(rng, "LIGAND, %d ATOMS" % LIGAND_ATOMS, "B", "PROB",
                                            LIGAND_ATOMS, (38.0, 21.0, 18.6))
    docking, initial, rz, lz, poses = docking_output(rng, receptor_center, ligand_center)

    write(folder, "large.pdb", large)
    write(folder, "receptor.pdb", receptor)
    write(folder, "ligand.pdb", ligand)
    write(folder, "docking.out", docking)

    # The same test as the -z run, on the values as printed.
    count = sum(1 for p in poses if accepted(initial, rz, lz, p))
    print("inputs in %s" % os.path.abspath(folder))
    print("  large.pdb     %d atoms" % large.count("\nATOM  ") + " + %d HETATM" % large.count("\nHETATM"))
    print("  receptor.pdb  %d atoms" % RECEPTOR_ATOMS)
    print("  ligand.pdb    %d atoms" % LIGAND_ATOMS)
    print("  docking.out   %d poses, %d accepted by z-tor < %.1f and z-off < %.1f (%.2f%%)"
          % (POSES, count, MAX_ANGLE, MAX_OFFSET, 100.0 * count / POSES))
    if count != ACCEPTED:
        print("make_inputs.py: expected %d accepted poses, counted %d" % (ACCEPTED, count), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
