#!/usr/bin/python3
"""The PyMOL script beside a run report, run in headless PyMOL (`pymol -cq`) from its own folder:
the objects it loads and their atoms, one colour per rank, the receptor as cartoon, z up.

Usage: report_in_pymol.py RUVO EXAMPLES

Needs Debian's pymol, which runs on Debian's own Python: it is run with /usr/bin first on PATH.
`make deps` installs it.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

PYMOL = "/usr/bin/pymol"
failures = []

# Run inside PyMOL after the script: what the scene holds, as one line of JSON.
SCENE_PROBE = r'''
import json
from pymol import cmd
scene = {"objects": {}, "colours": {}, "cartoon": {}}
for name in cmd.get_names("objects"):
    scene["objects"][name] = cmd.count_atoms(name)
    seen = set()
    cmd.iterate(name, "seen.add(color)", space={"seen": seen})
    scene["colours"][name] = sorted(tuple(round(c, 3) for c in cmd.get_color_tuple(i)) for i in seen)
    scene["cartoon"][name] = cmd.count_atoms("%s and rep cartoon" % name)
scene["view"] = list(cmd.get_view()[:9])
print("SCENE " + json.dumps(scene))
'''


def check(condition, message):
    if not condition:
        print("FAIL: " + message)
        failures.append(message)
    return condition


def stop(message):
    print("FAIL: " + message)
    sys.exit(1)


def atom_records(path):
    with open(path) as f:
        return sum(1 for line in f if line.startswith(("ATOM  ", "HETATM")))


def run_ruvo(folder, args):
    result = subprocess.run([ruvo] + args, cwd=folder, capture_output=True, text=True)
    if result.returncode != 0:
        stop("ruvo %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr))


def scene_of(script):
    """Runs `pymol -cq script probe` in the script's folder and returns the scene."""
    environment = dict(os.environ, PATH="/usr/bin:" + os.environ.get("PATH", ""))
    result = subprocess.run([PYMOL, "-cq", os.path.basename(script), probe], cwd=os.path.dirname(script),
                            capture_output=True, text=True, env=environment, timeout=300)
    lines = [line for line in result.stdout.splitlines() if line.startswith("SCENE ")]
    if result.returncode != 0 or not lines:
        stop("pymol -cq %s failed (%d):\n%s%s" % (script, result.returncode, result.stdout[-3000:],
                                                  result.stderr[-3000:]))
    errors = [line for line in result.stdout.splitlines() if "Error" in line or "error:" in line]
    check(not errors, "%s: PyMOL reported %s" % (script, errors[:5]))
    return json.loads(lines[-1][len("SCENE "):])


def check_scene(name, scene, receptor_atoms, poses, ligand_atoms):
    """One receptor object, then one object per pose file in rank order, each of its own colour."""
    objects = scene["objects"]
    expected = {"receptor": receptor_atoms}
    expected.update({"pose_%d" % pose: ligand_atoms for pose in poses})
    check(objects == expected, "%s: objects and atoms %s, expected %s" % (name, objects, expected))
    check(sum(objects.values()) == receptor_atoms + len(poses) * ligand_atoms,
          "%s: %d atoms loaded" % (name, sum(objects.values())))
    colours = [tuple(map(tuple, scene["colours"].get("pose_%d" % pose, []))) for pose in poses]
    check(all(len(c) == 1 for c in colours), "%s: a pose of more than one colour: %s" % (name, colours))
    check(len(set(colours)) == len(poses), "%s: %d colours for %d ranks" % (name, len(set(colours)), len(poses)))
    if len(poses) > 1:
        first, last = colours[0][0], colours[-1][0]
        check(first[0] > first[2] and last[2] > last[0], "%s: rank 1 not red or the last not blue" % name)
    check(scene["cartoon"].get("receptor", 0) > 0, name + ": the receptor is not shown as cartoon")
    # The view matrix (column-major, model to camera): the model's z axis must point up the screen.
    view = scene["view"]
    model_z_on_screen = (view[6], view[7], view[8])
    check(model_z_on_screen[1] > 0.99, "%s: z is not up, the model's z goes to %s on screen"
          % (name, model_z_on_screen))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        stop(__doc__)
    ruvo, examples = (os.path.abspath(a) for a in sys.argv[1:])
    if not os.access(PYMOL, os.X_OK):
        stop(PYMOL + " is missing: `make deps` installs the pymol package")
    scratch = tempfile.mkdtemp(prefix="report-in-pymol-", dir=os.environ.get("TEST_TMPDIR") or None)
    probe = os.path.join(scratch, "scene_probe.py")
    with open(probe, "w") as f:
        f.write(SCENE_PROBE)
    E = lambda name: os.path.join(examples, name)  # noqa: E731
    receptor_atoms, ligand_atoms = atom_records(E("2nwl_A.pdb")), atom_records(E("2nwl_B.pdb"))

    # Every accepted pose as the posed ligand, the script beside the page in the run's folder.
    ligands = os.path.join(scratch, "ligands")
    os.makedirs(ligands)
    run_ruvo(ligands, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "2nwl",
                       "--report", "2nwl-report.html"])
    with open(os.path.join(ligands, "2nwl-acce.log")) as f:
        accepted = [(float(line.split()[2]), int(line.split()[1])) for line in f if not line.startswith("#")]
    by_score = [pose for _, pose in sorted(accepted, key=lambda p: (-p[0], p[1]))]
    scene = scene_of(os.path.join(ligands, "2nwl.pml"))
    check_scene("posed ligands", scene, receptor_atoms, by_score, ligand_atoms)

    # Whole complexes of the first five cluster centres, the page and script in a folder of their
    # own: the receptor is kept from one complex only, and the loads climb out of the folder.
    complexes = os.path.join(scratch, "complexes")
    os.makedirs(os.path.join(complexes, "report"))
    run_ruvo(complexes, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "c",
                         "--cluster", "3", "--top", "5", "--complex", "--report", "report/c.html"])
    with open(os.path.join(complexes, "c-clusters.log")) as f:
        centres = [int(line.split()[1]) for line in f if not line.startswith("#")][:5]
    scene = scene_of(os.path.join(complexes, "report", "c.pml"))
    check_scene("complexes", scene, receptor_atoms, centres, ligand_atoms)

    if failures:
        sys.exit(1)
    shutil.rmtree(scratch, ignore_errors=True)
    print("PyMOL loaded both scenes as expected")
