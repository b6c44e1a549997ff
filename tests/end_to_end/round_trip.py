#!/usr/bin/python3
"""What goes in comes out: structures written by ruvo, read back by two PDB libraries.

usage: round_trip.py RUVO DATA_DIR EXAMPLES_DIR

For each kind of input file, `ruvo -i` writes the structure as read ("testpread"); gemmi and
Biopython then read the input and the written file, and every atom must keep its name,
alternate location, residue name, number and insertion code, chain, occupancy, temperature
factor, element and charge. (Serials, record names and the segment columns of files without
segment ids may differ.) A file of more than 100,000 atoms is written, read back by both
libraries with its hybrid-36 serials, and read by ruvo again into the very same bytes.
"""
import os
import subprocess
import sys
import tempfile

import gemmi
from Bio.PDB import PDBParser

ruvo, data, examples = (os.path.abspath(p) for p in sys.argv[1:4])

# Label, file, and whether it is a PDB file past the coordinates: the surface-marked docking
# input holds the docking program's atom type and partial charge in columns 55-80 (a charge
# such as "-0.15", which gemmi refuses), so only Biopython reads it, and only up to z.
KINDS = [
    ("membrane-oriented protein, B-factors of 100 and more", os.path.join(data, "opm-2nwl", "pdb2nwl-opm.pdb"), True),
    ("RCSB style: chain in 22, element in 77-78", os.path.join(data, "memcplxdb-2k9j", "2k9j_unbound_A.pdb"), True),
    ("CHARMM-GUI bilayer: 4-letter residue names, segment ids", os.path.join(examples, "popc28_bilayer.pdb"), True),
    ("surface-marked docking input", os.path.join(data, "zdock-1kxq", "1KXQ_l_u.pdb.ms"), False),
    ("charges with signs", os.path.join(data, "memcplxdb-2hdi", "2hdi_unbound_A.first400.pdb"), True),
    ("alternate locations and insertion codes", os.path.join(data, "generated", "altloc_insertion.pdb"), True),
]

# The membrane marker atoms (DUM) of oriented files carry a 4-decimal z that runs into column
# 55; ruvo keeps that z whole, so their occupancy column is not what the input's reads.
MARKERS = "DUM"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def written_as_read(path, folder):
    """Runs ruvo -i on path in folder and returns the path of the structure as read."""
    subprocess.run([ruvo, "-i", os.path.abspath(path), "-m", "out.pdb", "-1", "/*/*/*"], cwd=folder,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(folder, "testpread")


def gemmi_atoms(path):
    structure = gemmi.read_pdb(path)
    return [(a.name, a.altloc, r.name, r.seqid.num, r.seqid.icode, c.name,
             None if r.name == MARKERS else round(a.occ, 2), round(a.b_iso, 2), a.element.name, a.charge)
            for c in structure[0] for r in c for a in r]


def biopython_atoms(path, whole=True):
    structure = PDBParser(QUIET=True).get_structure("s", path)
    atoms = []
    for chain in structure[0]:
        for residue in chain:
            for a in residue.get_unpacked_list():
                name = residue.get_resname()
                atoms.append((a.get_name(), a.get_altloc(), name, residue.id[1], residue.id[2], chain.id,
                              None if name == MARKERS else round(a.get_occupancy(), 2), round(a.get_bfactor(), 2),
                              a.element))
    return sorted(atoms if whole else [a[:6] for a in atoms], key=repr)


def compare(label, expected, found):
    if len(expected) != len(found):
        fail("%s: %d atoms read, %d written" % (label, len(expected), len(found)))
        return
    for k, (e, f) in enumerate(zip(expected, found)):
        if e != f:
            fail("%s: atom %d reads %r from the input and %r from the written file" % (label, k + 1, e, f))
            return


with tempfile.TemporaryDirectory() as scratch:
    for k, (label, path, by_gemmi) in enumerate(KINDS):
        folder = os.path.join(scratch, "kind%d" % k)
        os.mkdir(folder)
        out = written_as_read(path, folder)
        if by_gemmi:
            compare(label + " (gemmi)", gemmi_atoms(path), gemmi_atoms(out))
        # Biopython groups residues by chain and number, so both sides are compared as sets.
        compare(label + " (Biopython)", biopython_atoms(path, by_gemmi), biopython_atoms(out, by_gemmi))

    # More atoms than five decimal columns number: the serials go on in hybrid-36.
    big = os.path.join(scratch, "big.pdb")
    with open(big, "w") as f:
        for i in range(100500):
            f.write("HETATM%5d  OH2 TIP3 %4d    %8.3f%8.3f%8.3f  1.00%6.2f      W%03d O\n"
                    % (i % 100000, i // 3 % 10000, (i % 50) * 3.1, (i // 50 % 50) * 3.1, (i // 2500) * 3.1,
                       (i % 997) / 10.0, i // 30000))
    folder = os.path.join(scratch, "big")
    os.mkdir(folder)
    out = written_as_read(big, folder)
    with open(out) as f:
        lines = f.read().split("\n")
    records = [line for line in lines if line.startswith("ATOM")]
    if len(records) != 100500 or any(len(line) != 80 for line in records):
        fail("large file: %d records, widths %s" % (len(records), sorted({len(line) for line in records})))
    if records and (records[99998][6:11] != "99999" or records[99999][6:11] != "A0000"
                    or records[-1][6:11] != "A00DW"):
        fail("large file: serials %r %r %r" % (records[99998][6:11], records[99999][6:11], records[-1][6:11]))
    structure = gemmi.read_pdb(out)
    all_serials = [a.serial for c in structure[0] for r in c for a in r]
    if all_serials != list(range(1, 100501)):
        fail("large file: gemmi reads other serials than 1 .. 100500")
    compare("large file (gemmi)", gemmi_atoms(big), gemmi_atoms(out))
    again = os.path.join(scratch, "again")
    os.mkdir(again)
    with open(written_as_read(out, again)) as f:
        if f.read() != "\n".join(lines):
            fail("large file: ruvo does not read its own file back into the same bytes")

if failures:
    sys.exit(1)
print("every kind read back unchanged")
