#!/usr/bin/python3
"""Whole complexes written by `ruvo -z --complex`, read back by two PDB libraries.

usage: complex_read_back.py RUVO DATA_DIR EXAMPLES_DIR CASE...

CASE is `example` (the bundled 2NWL chains A and B), `1kxq` (a blank receptor chain beside ligand
chain H), `1efn` (receptor and ligand both chain A) or `capitals` (a made receptor of chains A to Z
beside a ligand of chain A, which must take a small letter). Each case runs the filter twice, with and
without --complex, on the two best poses. gemmi and Biopython must then read each complex as the
receptor's chains and the ligand's, no chain holding atoms of both, with every atom: the
receptor's as its input file holds them, the ligand's as the ligand-only pose file holds them,
under the chain names the complex's REMARK lines announce.
"""
import os
import re
import subprocess
import sys
import tempfile

import gemmi
from Bio.PDB import PDBParser

ruvo, data, examples = (os.path.abspath(p) for p in sys.argv[1:4])

CASES = {
    "example": (os.path.join(examples, "2nwl_AB.zd.out"), os.path.join(examples, "2nwl_A.pdb"),
                os.path.join(examples, "2nwl_B.pdb")),
    "1kxq": (os.path.join(data, "zdock-1kxq", "1KXQ.first5.out"), os.path.join(data, "zdock-1kxq", "1KXQ_r_u.pdb.ms"),
             os.path.join(data, "zdock-1kxq", "1KXQ_l_u.pdb.ms")),
    "1efn": (os.path.join(data, "zdock-1efn", "1EFN.first5.out"), os.path.join(data, "zdock-1efn", "1EFN_r_u.pdb.ms"),
             os.path.join(data, "zdock-1efn", "1EFN_l_u.pdb.ms")),
}

failures = []


def capitals_case(folder):
    """A receptor of one residue in each chain A-Z and a ligand of chain A, three unturned poses."""
    os.makedirs(folder)

    def atoms(chains, x):
        lines = []
        for k, chain in enumerate(chains):
            for j, name in enumerate(("N", "CA", "C")):
                lines.append("ATOM  %5d  %-3s ALA %c%4d    %8.3f%8.3f%8.3f  1.00 10.00           %s\n"
                             % (3 * k + j + 1, name, chain, k + 1, x + 1.5 * j, 4.0 * k, 0.5 * j, name[0]))
        return "".join(lines)

    paths = [os.path.join(folder, name) for name in ("capitals.out", "receptor.pdb", "ligand.pdb")]
    with open(paths[1], "w") as f:
        f.write(atoms("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0.0))
    with open(paths[2], "w") as f:
        f.write(atoms("AAA", 30.0))
    with open(paths[0], "w") as f:
        f.write("128\t1.2\n0\t0\t0\nreceptor.pdb\t1.000\t50.000\t0.250\nligand.pdb\t31.500\t4.000\t0.250\n"
                "0\t0\t0\t0\t0\t0\t30.5\n0\t0\t0\t3\t0\t0\t20.5\n0\t0\t0\t0\t5\t0\t10.5\n")
    return paths



def fail(message):
    failures.append(message)
    print("FAIL:", message)


def records(path):
    """(chain, residue number, atom name, rounded x y z) of each atom record, from its columns."""
    out = []
    with open(path) as f:
        for line in f:
            if line.startswith(("ATOM", "HETATM")):
                out.append((line[21], int(line[22:26]), line[12:16].strip(),
                            tuple(round(float(line[30 + 8 * i:38 + 8 * i]), 3) for i in range(3))))
    return out


def blank(chain):
    return chain if chain.strip() else " "


def gemmi_chains(path):
    structure = gemmi.read_pdb(path)
    return [(c.name, [(r.seqid.num, a.name, tuple(round(v, 3) for v in (a.pos.x, a.pos.y, a.pos.z)))
                      for r in c for a in r]) for c in structure[0]]


def biopython_chains(path):
    structure = PDBParser(QUIET=True).get_structure("s", path)
    return [(c.id, [(r.id[1], a.get_name(), tuple(round(float(v), 3) for v in a.get_coord()))
                    for r in c for a in r.get_unpacked_list()]) for c in structure[0]]


def check_library(label, chains, receptor, ligand):
    """Every atom read once, each chain all receptor or all ligand, and their chain names apart."""
    wanted = {"receptor": sorted(receptor), "ligand": sorted(ligand)}
    found = {"receptor": [], "ligand": []}
    names = {"receptor": set(), "ligand": set()}
    receptor_keys, ligand_keys = set(receptor), set(ligand)
    for name, atoms in chains:
        name = blank(name)  # a blank chain, whatever the library makes of it
        keyed = [(name,) + a for a in atoms]
        sides = {"receptor" if k in receptor_keys else "ligand" if k in ligand_keys else "neither" for k in keyed}
        if len(sides) != 1 or "neither" in sides:
            fail("%s: chain %r holds atoms of %s" % (label, name, " and ".join(sorted(sides))))
            return
        side = sides.pop()
        found[side] += keyed
        names[side].add(name)
    for side in ("receptor", "ligand"):
        if sorted(found[side]) != wanted[side]:
            fail("%s: %d %s atoms read, %d written" % (label, len(found[side]), side, len(wanted[side])))
    if names["receptor"] & names["ligand"]:
        fail("%s: receptor and ligand share chain %s" % (label, sorted(names["receptor"] & names["ligand"])))


def check_case(case, scratch):
    folder = os.path.join(scratch, case)
    if case == "capitals":
        docking, receptor_file, ligand_file = capitals_case(os.path.join(folder, "inputs"))
    else:
        docking, receptor_file, ligand_file = CASES[case]
    for variant in ("complex", "ligand"):
        os.makedirs(os.path.join(folder, variant))
        args = [ruvo, "-z", docking, "-t", receptor_file, "-l", ligand_file, "-a", "4", "-o", "1e9", "--top", "2",
                "-s", "c"] + (["--complex"] if variant == "complex" else [])
        run = subprocess.run(args, cwd=os.path.join(folder, variant), capture_output=True, text=True)
        if run.returncode != 0:
            fail("%s: ruvo %s exited with %d: %s" % (case, variant, run.returncode, run.stderr))
            return
    poses = sorted(n for n in os.listdir(os.path.join(folder, "complex")) if n.endswith(".pdb"))
    if len(poses) != 2:
        fail("%s: %d complex files written" % (case, len(poses)))
    receptor = [(blank(c), n, a, xyz) for c, n, a, xyz in records(receptor_file)]
    for pose in poses:
        complex_path = os.path.join(folder, "complex", pose)
        with open(complex_path) as f:
            renamed = {old: new for new, old in re.findall(r"^REMARK   1 LIGAND CHAIN (.) WAS (.)$", f.read(), re.M)}
        if case == "capitals" and renamed != {"A": "a"}:
            fail("%s %s: ligand chains renamed %r, not A to a" % (case, pose, renamed))
        ligand = [(renamed.get(blank(c), blank(c)), n, a, xyz)
                  for c, n, a, xyz in records(os.path.join(folder, "ligand", pose))]
        for library, read in (("gemmi", gemmi_chains), ("Biopython", biopython_chains)):
            label = "%s %s (%s)" % (case, pose, library)
            try:
                chains = read(complex_path)
            except Exception as e:  # a reader that refuses the file is the failure to report
                fail("%s: not read: %s" % (label, e))
                continue
            check_library(label, chains, receptor, ligand)


with tempfile.TemporaryDirectory() as scratch:
    for case in sys.argv[4:]:
        check_case(case, scratch)

if failures:
    sys.exit(1)
print("every complex read back as two sets of chains, every atom in place")
