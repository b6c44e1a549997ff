#!/usr/bin/python3
"""The PyMOL script beside a run report, run in headless PyMOL (`pymol -cq`) from its own folder:
the objects it loads and their atoms, one colour per rank, the receptor as cartoon, z up. Then
files with names that PyMOL's commands would split, evaluate or expand: the script loads them
all and runs nothing else.

Usage: report_in_pymol.py RUVO EXAMPLES

Needs Debian's pymol, which runs on Debian's own Python: it is run with /usr/bin first on PATH.
`make deps` installs it.
"""
import ast
import json
import os
import re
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


# Run inside PyMOL after the script of a --slab run: its objects and groups, the planes' extents,
# and a picture of the scene written to the path given in PICTURE.
SLAB_PROBE = r'''
import json
from pymol import cmd
names = cmd.get_names("all")
scene = {"names": names, "types": {n: cmd.get_type(n) for n in names},
         "groups": cmd.get_names("group_objects"),
         # Each object's group, from the session's names: entry [0] the name, [6] its group.
         "members": {g: [e[0] for e in cmd.get_session("", 1, 1)["names"] if e and len(e) > 6 and e[6] == g]
                     for g in cmd.get_names("group_objects")},
         "extents": {n: cmd.get_extent(n) for n in ("membrane_upper", "membrane_lower") if n in names}}
cmd.viewport(320, 240)
cmd.png(PICTURE, width=320, height=240, ray=1)
cmd.hide("everything", "polymer or hetatm")
cmd.png(PLANES, width=320, height=240, ray=1)
print("SLAB " + json.dumps(scene))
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


def scene_of(script, with_output=False):
    """Runs `pymol -cq script probe` in the script's folder and returns the scene (and what
    PyMOL printed)."""
    environment = dict(os.environ, PATH="/usr/bin:" + os.environ.get("PATH", ""))
    result = subprocess.run([PYMOL, "-cq", os.path.basename(script), probe], cwd=os.path.dirname(script),
                            capture_output=True, text=True, env=environment, timeout=300)
    lines = [line for line in result.stdout.splitlines() if line.startswith("SCENE ")]
    if result.returncode != 0 or not lines:
        stop("pymol -cq %s failed (%d):\n%s%s" % (script, result.returncode, result.stdout[-3000:],
                                                  result.stderr[-3000:]))
    # Not the lines PyMOL echoes as it reads them, which hold the script's own "except OSError".
    echoed = re.compile(r"PyMOL>|\s*\d+:")
    errors = [line for line in result.stdout.splitlines()
              if ("Error" in line or "error:" in line) and not echoed.match(line)]
    check(not errors, "%s: PyMOL reported %s" % (script, errors[:5]))
    scene = json.loads(lines[-1][len("SCENE "):])
    return (scene, result.stdout + result.stderr) if with_output else scene


# Legal file names that would run code, or load another file, were they handed to PyMOL's
# `load` (split at ';' and ',', line breaks, Unicode line breaks), to cmd.load (a name in quotes
# is evaluated, $VARIABLES and ~ expanded), or to a shell. Each run tries one as the receptor and
# another as the folder of the pose files; the code they carry prints 424242 or makes a marker.
HOSTILE = [
    'a";print(424242);".pdb',
    "b';print(424242);'.pdb",
    'c, x; print(424242) .pdb',
    'd$(touch marker-shell)`touch marker-tick`.pdb',
    ' e  f ',
    'g\nprint(424242)\n.pdb',
    'h\npython end\nprint(424242)\npython\n.pdb',
    'python end',
    'i\\";print(424242);#\\',
    '"x"+[c for c in ().__class__.__base__.__subclasses__() if c.__name__ == "_wrap_close"][0]'
    '.__init__.__globals__["system"]("touch marker-eval").__class__.__name__+"y"',
    '~$HOME${HOME}.pdb',
    're\u0301cepteur\u00e9\u2028print(424242)\u0085\u2029.pdb',
    os.fsdecode(b'k\xff\xfe\x01\x7f.pdb'),
]

# The only commands the script may hold outside its Python block, each with names of its own.
SCRIPT_COMMAND = re.compile(r"(# .*|python|python end|hide everything|show cartoon|color grey70, receptor|"
                            r"set_color ruvo_rank_\d+, \[[0-9., ]+\]|color ruvo_rank_\d+, pose_\d+|"
                            r"(extract receptor,|remove) pose_\d+ and id 1-\d+|reset|turn x, -90|zoom all, 2, 0, 1)")


def script_loads(script):
    """The (path, object) of each load of the script, read by Python's own parser; the script
    must be printable ASCII, and hold nothing but one Python block of loads and known commands."""
    with open(script, "rb") as f:
        text = f.read()
    check(all(0x20 <= b < 0x7f or b == 0x0a for b in text), "%s: not printable ASCII" % script)
    lines = text.decode("ascii", "replace").split("\n")[:-1]
    start, end = lines.index("python"), lines.index("python end")
    for line in lines[:start] + lines[end:]:
        check(SCRIPT_COMMAND.fullmatch(line), "%s: an unexpected command %r" % (script, line))
    loads = []
    for node in ast.parse("\n".join(lines[start + 1:end])).body:
        if isinstance(node, ast.Expr) and isinstance(node.value, ast.Call):
            check(node.value.func.id == "ruvo_load", "%s: a call of %s" % (script, node.value.func.id))
            loads.append(tuple(ast.literal_eval(a) for a in node.value.args))
    return loads


def check_slab_scene(scratch, examples):
    """A --slab run's script: the two planes z = +-h in a group membrane, around the receptor,
    every pose object in a group poses; and a picture of it, not blank."""
    E = lambda name: os.path.join(examples, name)  # noqa: E731
    folder = os.path.join(scratch, "slab")
    os.makedirs(folder)
    run_ruvo(folder, ["-z", E("2nwl_AB.zd.out"), "-t", E("2nwl_A.pdb"), "-l", E("2nwl_B.pdb"), "-s", "s",
                      "--slab=13.4", "--top", "4", "--report", "s.html"])
    with open(os.path.join(folder, "s-acce.log")) as f:
        accepted = [(float(line.split()[2]), int(line.split()[1])) for line in f if not line.startswith("#")]
    best = ["pose_%d" % pose for _, pose in sorted(accepted, key=lambda p: (-p[0], p[1]))][:4]
    picture, planes = os.path.join(folder, "slab.png"), os.path.join(folder, "planes.png")
    probe = os.path.join(folder, "slab_probe.py")
    with open(probe, "w") as f:
        f.write("PICTURE = %r\nPLANES = %r\n" % (picture, planes) + SLAB_PROBE)
    environment = dict(os.environ, PATH="/usr/bin:" + os.environ.get("PATH", ""))
    result = subprocess.run([PYMOL, "-cq", "s.pml", probe], cwd=folder, capture_output=True, text=True,
                            env=environment, timeout=300)
    lines = [line for line in result.stdout.splitlines() if line.startswith("SLAB ")]
    if result.returncode != 0 or not lines:
        stop("pymol -cq s.pml failed (%d):\n%s%s" % (result.returncode, result.stdout[-3000:], result.stderr[-3000:]))
    scene = json.loads(lines[-1][len("SLAB "):])
    check(sorted(scene["groups"]) == ["membrane", "poses"], "slab: groups %s" % scene["groups"])
    check(sorted(scene["members"].get("membrane", [])) == ["membrane_lower", "membrane_upper"],
          "slab: the membrane group holds %s" % scene["members"].get("membrane"))
    check(sorted(scene["members"].get("poses", [])) == sorted(best),
          "slab: the poses group holds %s, expected %s" % (scene["members"].get("poses"), best))
    for name, z in (("membrane_upper", 13.4), ("membrane_lower", -13.4)):
        check(scene["types"].get(name) == "object:cgo", "slab: %s is %s" % (name, scene["types"].get(name)))
        extent = scene["extents"].get(name)
        if not check(extent is not None, "slab: no extent of " + name):
            continue
        (x0, y0, z0), (x1, y1, z1) = extent
        # A slab of 1 A about the plane, so that it shows edge on.
        check(abs((z0 + z1) / 2 - z) < 1e-3 and abs(z1 - z0 - 1) < 1e-3,
              "slab: %s spans z %g to %g, not about %g" % (name, z0, z1, z))
        # Around the receptor's atoms: 2NWL's chain A spans about x -39 to 34 and y -19 to 60.
        xs, ys = [], []
        with open(E("2nwl_A.pdb")) as f:
            for line in f:
                if line.startswith(("ATOM  ", "HETATM")):
                    xs.append(float(line[30:38]))
                    ys.append(float(line[38:46]))
        check(x0 < min(xs) and x1 > max(xs) and y0 < min(ys) and y1 > max(ys) and x1 - x0 < max(xs) - min(xs) + 40,
              "slab: %s spans x %g to %g, y %g to %g, not around the receptor" % (name, x0, x1, y0, y1))
    from PIL import Image
    image = Image.open(picture).convert("RGB")
    colours = image.getcolors(maxcolors=1 << 20) or []
    background = max(colours)[1] if colours else None
    drawn = sum(n for n, c in colours if c != background)
    check(len(colours) > 50 and drawn > 0.05 * image.width * image.height,
          "slab: the picture is nearly blank (%d colours, %d pixels drawn)" % (len(colours), drawn))
    # The planes alone, seen edge on with z up the screen: a band of the upper plane's colour
    # (more red than blue) above a band of the lower one's, each across much of the picture.
    image = Image.open(planes).convert("RGBA")
    bands = {"upper": [], "lower": []}
    for y in range(image.height):
        for x in range(image.width):
            r, g, b, a = image.getpixel((x, y))
            if a > 0 and abs(r - b) > 40:
                bands["upper" if r > b else "lower"].append((x, y))
    for name, pixels in bands.items():
        if check(pixels, "slab: no pixel of the %s plane" % name):
            xs = [x for x, _ in pixels]
            check(max(xs) - min(xs) > 0.3 * image.width, "slab: the %s plane spans %d pixels only"
                  % (name, max(xs) - min(xs)))
    if bands["upper"] and bands["lower"]:
        mean_row = {n: sum(y for _, y in p) / len(p) for n, p in bands.items()}
        check(mean_row["upper"] < mean_row["lower"] - 10, "slab: the upper plane is not above the lower: rows %s"
              % mean_row)


def every_file(folder):
    return sorted(os.path.join(d, f) for d, _, files in os.walk(folder) for f in files)


def check_hostile_names(scratch, examples):
    E = lambda name: os.path.join(examples, name)  # noqa: E731
    receptor_atoms, ligand_atoms = atom_records(E("2nwl_A.pdb")), atom_records(E("2nwl_B.pdb"))
    with open(E("2nwl_AB.zd.out")) as f:
        docking = f.readlines()
    for k, name in enumerate(HOSTILE):
        folder = os.path.join(scratch, "names", str(k))
        poses_folder = HOSTILE[(k + 1) % len(HOSTILE)]
        os.makedirs(os.path.join(folder, poses_folder))
        shutil.copyfile(E("2nwl_A.pdb"), os.path.join(folder, name))
        complexes = k % 3 == 2
        args = ["-l", E("2nwl_B.pdb"), "-s", os.path.join(poses_folder, "run"), "--report", "run.html",
                "--top", "3"] + (["--complex", "--cluster", "3"] if complexes else [])
        if any(c.isspace() for c in name):  # a header name ends at a blank
            args += ["-z", E("2nwl_AB.zd.out"), "-t", name]
        else:
            # The receptor named by the docking output's header, as the docking program writes it.
            with open(os.path.join(folder, "dock.out"), "wb") as f:
                f.write("".join(docking[:2]).encode())
                f.write(os.fsencode(name) + b"\t" + docking[2].split("\t", 1)[1].encode())
                f.write("".join(docking[3:]).encode())
            args += ["-z", "dock.out"]
        run_ruvo(folder, args)
        log = "run-clusters.log" if complexes else "run-acce.log"
        with open(os.path.join(folder, poses_folder, log), errors="surrogateescape") as f:
            rows = [line.split() for line in f if not line.startswith("#")]
        if complexes:
            ranked = [int(r[1]) for r in rows][:3]
        else:
            # The base name in the first column may hold blanks and line breaks: the pose and its
            # score are read from the end of the line that ends the entry.
            rows = [r[-4:] for r in rows if len(r) >= 5 and all(re.fullmatch(r"[-+.0-9eE]+", x) for x in r[-4:])]
            ranked = [pose for _, pose in sorted((-float(r[1]), int(r[0])) for r in rows)][:3]
        expected = [(os.fsencode(os.path.join(poses_folder, "run-%d.pdb" % p)), "pose_%d" % p) for p in ranked]
        if not complexes:
            expected.insert(0, (os.fsencode(name), "receptor"))
        script = os.path.join(folder, "run.pml")
        loads = script_loads(script)
        check(loads == expected, "names %d: the script loads %s, expected %s" % (k, loads, expected))

        before = every_file(scratch)
        scene, output = scene_of(script, with_output=True)
        check("424242" not in output.split(), "names %d: the code in a name ran:\n%s" % (k, output[-2000:]))
        check(every_file(scratch) == before, "names %d: PyMOL made %s" % (k, set(every_file(scratch)) - set(before)))
        check_scene("names %d (%r)" % (k, name), scene, receptor_atoms, ranked, ligand_atoms)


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
    if len(poses) > 1 and all(colours):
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

    check_slab_scene(scratch, examples)
    check_hostile_names(scratch, examples)

    if failures:
        sys.exit(1)
    shutil.rmtree(scratch, ignore_errors=True)
    print("PyMOL loaded both scenes, and every file of a hostile name and nothing else, as expected")
