#!/usr/bin/python3
"""The side-by-side table of bench/README.md: Ruvo, the write floor and the peers of
../shared/bench on the inputs of its generator, each the median of several timed runs with
their range, and the machine's load average as each job started and as the script ended.

Usage: side_by_side.py RUVO SCRATCH [--before OLD_RUVO] [--bench-build DIR] [--shared DIR]
                        [--shared-data DIR] [--runs N] [--peer-runs N] [--tmpfs DIR] [--only TEXT]...

SCRATCH needs about 7 GB free. Every run starts after a sync, with its outputs removed; the
floor of a run is ../shared/bench/wfloor on the files that run wrote (one open, write and close
per file). A peer whose Python module is missing is left out. Needs gcc and Debian's
python3-gemmi, python3-biopython and python3-numpy (called as /usr/bin/python3). `--only "option
jobs"` times the runs of --native, --air, --slab and ring docking alone (the real 1KXQ run from
--shared-data, ../shared/data by default).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

PY = "/usr/bin/python3"


def sh(command, cwd):
    subprocess.run(command, cwd=cwd, shell=True, check=True, stdout=subprocess.DEVNULL)


# The medians and ranges of every timing, by job and column, for the table.
RANGES = {}


def shell_start_seconds(cwd):
    """What starting a shell costs, taken off every timing of a command run through one."""
    times = []
    for _ in range(20):
        start = time.perf_counter()
        subprocess.run("true", cwd=cwd, shell=True, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def median_seconds(command, cwd, runs, prepare, shell=True, key=None):
    """The median wall time of `runs` runs of command after one warm-up run, `prepare` run before
    each and not timed; the range goes into RANGES under key."""
    overhead = shell_start_seconds(cwd) if shell else 0.0
    argv = command if shell else command.split()
    times = []
    for k in range(runs + (1 if runs > 1 else 0)):
        subprocess.run(prepare, cwd=cwd, shell=True, check=True)
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, shell=shell, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start - overhead
        if runs == 1 or k > 0:
            times.append(elapsed)
    if key is not None:
        RANGES[key] = (min(times), max(times))
    return statistics.median(times)


def interleaved_medians(commands, cwd, runs, prepare):
    """The median wall times of several commands (a dict of key -> (command, RANGES key)) timed in
    rounds, each round running every command once in an order turned by one each round, after one
    warm-up run of each: a machine that is slower early or late in a job then slows every
    command alike, not the first one measured."""
    overhead = shell_start_seconds(cwd)
    keys = list(commands)
    times = {key: [] for key in keys}
    for k in range(runs + (1 if runs > 1 else 0)):
        turned = keys[k % len(keys):] + keys[:k % len(keys)]
        for key in turned:
            subprocess.run(prepare, cwd=cwd, shell=True, check=True)
            start = time.perf_counter()
            subprocess.run(commands[key][0], cwd=cwd, shell=True, check=True, stdout=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start - overhead
            if runs == 1 or k > 0:
                times[key].append(elapsed)
    medians = {}
    for key in keys:
        RANGES[commands[key][1]] = (min(times[key]), max(times[key]))
        medians[key] = statistics.median(times[key])
    return medians


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def timed(value, key):
    """A median with its range: 0.044 s (0.041-0.052)."""
    low, high = RANGES.get(key, (value, value))
    digits = 4 if value < 0.01 else 3 if value < 10 else 1
    return "%.*f s (%.*f-%.*f)" % (digits, value, digits, low, digits, high)


def floor_seconds(wfloor, source, cwd):
    # The first pass writes into a cold folder; the median of the four after it is the floor.
    lines = subprocess.run([wfloor, source, os.path.join(cwd, "floor"), "5"], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    return statistics.median(float(line.split()[0]) for line in lines[1:] if line.strip())


def has_module(name):
    return subprocess.run([PY, "-c", "import " + name], capture_output=True).returncode == 0


def shared_data(a):
    return os.path.abspath(a.shared_data or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                         "shared", "data"))


def print_table(rows, before):
    print(json.dumps({"rows": rows, "ranges": {"%s/%s" % k: v for k, v in RANGES.items()},
                      "load_at_end": load_average(), "cores": os.cpu_count()}, indent=1))
    print()
    print("Load average (1, 5, 15 min) at the end: %s, on %d cores." % (load_average(), os.cpu_count()))
    print()
    # The "before" column only when a binary to compare with was given.
    b = "before | " if before else ""
    if not any("ruvo" in r or "cat" in r for r in rows):
        print_option_jobs(rows)
        return
    print("| job | load at its start | Ruvo | Ruvo `--threads 1` | %sfloor | Ruvo / floor | peers (median, peer / Ruvo) |" % b)
    print("| --- | --- | --- | --- | %s--- | --- | --- |" % ("--- | " if before else ""))
    for r in rows:
        if "ruvo" not in r and "cat" not in r:
            continue
        if "cat" in r:
            for key, label in (("read_pdb", " (`BM_read_pdb`)"), ("read_pdb_threads", " on every core (`BM_read_pdb_threads`)"),
                               ("read_pdb_reference", " by fgets and sscanf (`BM_read_pdb_reference`)")):
                if key not in r and key != "read_pdb":
                    continue
                print("| %s%s | %s | %s | | %s`cat` %s | %s | |" % (
                    r["job"], label, r["load"], timed(r[key], ("read", key)) if key in r else "–", "| " if before else "",
                    timed(r["cat"], ("read", "cat")),
                    "%.1f" % (r[key] / r["cat"]) if key in r else "–"))
            continue
        job = r["job"]
        peers = ", ".join("%s %s (%.1f×)" % (p, timed(r[p], (job, p)), r[p] / r["ruvo"])
                          for p in ("gemmi", "Biopython", "numpy") if p in r)
        print("| %s | %s | %s | %s | %s%s | %s | %s |" % (
            job, r["load"], timed(r["ruvo"], (job, "ruvo")), timed(r["threads1"], (job, "threads1")),
            timed(r["before"], (job, "before")) + " | " if before else "",
            "%.3f s" % r["floor"] if "floor" in r else "–",
            "%.2f" % (r["ruvo"] / r["floor"]) if "floor" in r else "–", peers or "–"))
    print_option_jobs(rows)
    threads = [r for r in rows if "threads4" in r]
    if threads:
        print()
        print("| job | load at its start | `--threads 4` | `--threads 8` | 4 / 8 |")
        print("| --- | --- | --- | --- | --- |")
        for r in threads:
            print("| %s | %s | %s | %s | %.2f |" % (r["job"], r["load"], timed(r["threads4"], (r["job"], "threads4")),
                                                 timed(r["threads8"], (r["job"], "threads8")),
                                                 r["threads4"] / r["threads8"]))


def benchmark_seconds(program, inputs, scratch, pattern, out):
    """The median real time (and the counters) of each benchmark of program matching pattern,
    by name, from 3 repetitions; their range goes into RANGES under ("bench", name)."""
    subprocess.run([program, inputs, scratch, "--benchmark_filter=" + pattern, "--benchmark_repetitions=3",
                    "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    found = {}
    with open(out) as f:
        for b in json.load(f)["benchmarks"]:
            name = b.get("run_name", b["name"])
            seconds = b["real_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[b["time_unit"]]
            if b.get("aggregate_name") == "median":
                found[name] = (seconds, b)
            elif b.get("run_type") == "iteration":
                # A benchmark that times a sample gives all poses at its pace as a counter.
                value = b.get("all_poses_s", seconds)
                low, high = RANGES.get(("bench", name), (value, value))
                RANGES[("bench", name)] = (min(low, value), max(high, value))
    return found


def option_jobs(a, ruvo, data, work, scratch, inputs, wfloor, prepare, wanted, rows):
    here = os.path.dirname(os.path.abspath(__file__))
    kxq = os.path.join(shared_data(a), "zdock-bm4-1KXQ")
    restraints = os.path.join(here, "..", "tests", "data", "haddock-restraints")
    runs = os.path.join(scratch, "option-runs")
    air_file = os.path.abspath(os.path.join(restraints, "e2a-hpr_air.tbl"))
    z_1kxq = "-z %s -t %s -l %s" % tuple(os.path.join(kxq, f) for f in (
        "1KXQ.zd3.0.2.fg.fixed.out", "1KXQ_r_u.pdb.ms", "1KXQ_l_u.pdb.ms"))
    # (job, arguments with the option, the same without it or None, benchmark program, the
    # option's measure on every core, the plain per-pose computation, the target)
    jobs = [
        ("-z --native, 1KXQ (54,000 poses)", "%s --native %s --top 1 -s out/z" % (z_1kxq, os.path.join(
            runs, "native-1kxq.pdb")), "%s --top 1 -s out/z" % z_1kxq, "bench_native", "BM_native_fast_1kxq/0/real_time",
         "BM_native_plain_1kxq_sample/iterations:1", "all poses < 1 s"),
        ("-z --air, e2a-hpr (54,000 poses, 20 restraints)", "-z %s --air %s --top 1 -s out/z" % (
            os.path.join(runs, "air-54000.zd"), air_file), "-z %s --top 1 -s out/z" % os.path.join(
            runs, "air-54000.zd"), "bench_air", "BM_AirCriterion/0/min_time:2.000/real_time",
         "BM_AirPlainPerComplex/iterations:1/real_time", "< 2 s"),
        ("-z --slab=15, 1KXQ (54,000 poses)", "%s --slab=15 --top 1 -s out/z" % z_1kxq,
         "%s --top 1 -s out/z" % z_1kxq, "bench_slab", "BM_slab_1kxq/0/real_time", None, "< 1 s"),
        ("-z C5 ring, 3,000-atom monomer (54,000 poses, 500 rings written)", "-z %s -s out/ring" % os.path.join(
            runs, "ring-c5.out"), None, None, None, None, "≤ 1.5× floor"),
        ("-z C5 ring --cluster 4, all 54,000 rings", "-z %s -a 10 -o 1e9 --cluster 4 --top 10 -s out/ring" % (
            os.path.join(runs, "ring-c5.out")), None, None, None, None, "< 1 s"),
    ]
    jobs = [j for j in jobs if wanted("option jobs") or wanted(j[0])]
    if not jobs:
        return
    if not os.path.exists(os.path.join(runs, "ring-c5.out")):
        subprocess.run([PY, os.path.join(here, "make_run_inputs.py"), kxq, restraints, runs], check=True)
    for name, with_option, without, program, measure, plain, target in jobs:
        row = {"job": name, "block": "option jobs", "load": load_average(), "target": target}
        if without:
            row["without"] = median_seconds("%s %s" % (ruvo, without), data, a.runs, prepare, key=(name, "without"))
        row["option"] = median_seconds("%s %s" % (ruvo, with_option), data, a.runs, prepare, key=(name, "option"))
        files = os.listdir(work)
        row["files"] = len(files)
        row["bytes"] = sum(os.path.getsize(os.path.join(work, f)) for f in files)
        row["floor"] = floor_seconds(wfloor, work, scratch)
        if program and a.bench_build:
            found = benchmark_seconds(os.path.join(a.bench_build, "bench", program), inputs,
                                      os.path.join(scratch, "bench"), "|".join(
                                          "^" + b.split("/")[0] + ("/0" if b.split("/")[1:2] == ["0"] else "")
                                          for b in (measure, plain) if b),
                                      os.path.join(scratch, program + ".json"))
            for key, bench in (("measure", measure), ("plain", plain)):
                if bench and bench in found:
                    seconds, b = found[bench]
                    # The plain comparison of the known complex runs on a sample: its counter
                    # gives the time for all poses at the sample's pace.
                    row[key] = b["all_poses_s"] if "all_poses_s" in b else seconds
                    row[key + "_name"] = bench.split("/")[0]
                    row[key + "_sampled"] = "all_poses_s" in b
                    RANGES[(name, key)] = RANGES.get(("bench", bench), (row[key], row[key]))
        rows.append(row)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)


def print_option_jobs(rows):
    rows = [r for r in rows if r.get("block") == "option jobs"]
    if not rows:
        return
    print()
    print("| job | load at its start | Ruvo | without the option | the option's cost | files written | floor "
          "| Ruvo / floor | the option's measure, every core | plain per-pose computation, all poses | target |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for r in rows:
        job = r["job"]
        bench = lambda key: "%s (`%s`%s)" % (timed(r[key], (job, key)), r[key + "_name"],
                                             ", from a sample" if r.get(key + "_sampled") else "") \
            if key in r else "–"
        print("| %s | %s | %s | %s | %s | %d, %.1f MB | %.3f s | %.2f | %s | %s | %s |" % (
            job, r["load"], timed(r["option"], (job, "option")),
            timed(r["without"], (job, "without")) if "without" in r else "–",
            "%.3f s" % (r["option"] - r["without"]) if "without" in r else "–", r["files"], r["bytes"] / 1e6,
            r["floor"], r["option"] / r["floor"], bench("measure"), bench("plain"), r["target"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ruvo")
    ap.add_argument("scratch")
    ap.add_argument("--before", help="a Ruvo binary to measure beside (e.g. one built from main)")
    ap.add_argument("--shared", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                     "shared", "bench"))
    ap.add_argument("--shared-data", help="the folder of the real runs (default ../shared/data beside the repository)")
    ap.add_argument("--bench-build", help="a build tree made with -DRUVO_BUILD_BENCH=ON, for the read_pdb row")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--peer-runs", type=int, default=3)
    ap.add_argument("--tmpfs", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                    help="a tmpfs folder for the -i run on tmpfs (default /dev/shm; '' for none)")
    ap.add_argument("--only", action="append", help="only the jobs whose name holds this text (repeatable)")
    a = ap.parse_args()
    wanted = lambda job: not a.only or any(text in job for text in a.only)
    ruvo = os.path.abspath(a.ruvo)
    before = os.path.abspath(a.before) if a.before else None
    shared = os.path.abspath(a.shared)
    scratch = os.path.abspath(a.scratch)
    data = os.path.join(scratch, "data")
    work = os.path.join(data, "out")
    if not os.path.exists(os.path.join(data, "rec200k.pdb")):
        subprocess.run([PY, os.path.join(shared, "gen.py"), "suite", "--dir", data, "--big"], check=True)
    # The bilayer and the 200,000-atom file of the Google benchmarks.
    inputs = os.path.join(scratch, "inputs")
    membrane = os.path.join(inputs, "membrane.pdb")
    if not os.path.exists(membrane):
        subprocess.run([PY, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_inputs.py"), inputs],
                       check=True, stdout=subprocess.DEVNULL)
    wfloor = os.path.join(scratch, "wfloor")
    subprocess.run(["gcc", "-O2", "-o", wfloor, os.path.join(shared, "wfloor.c")], check=True)
    prepare = "rm -rf %s accepted.log rejected.log && mkdir %s && sync" % (work, work)

    versions = [("ruvo", ruvo, "")]
    if before:
        versions.append(("before", before, ""))
    versions.append(("threads1", ruvo, " --threads 1"))
    z_peers = [("gemmi", "gemmi", "peer_gemmi.py"), ("Biopython", "Bio", "peer_biopython.py")]
    jobs = [
        ("-z light", "rec5k-lig5k-54000.zd -t rec5k.pdb -l lig5k.pdb -s out/z", z_peers, "rec5k-lig5k-54000.zd -s out/z"),
        ("-z heavy", "rec5k-lig5k-54000-memb10.zd -t rec5k.pdb -l lig5k.pdb -s out/z", z_peers,
         "rec5k-lig5k-54000-memb10.zd -s out/z"),
    ]
    rows = []
    for name, args, peers, peer_args in jobs:
        if not wanted(name):
            continue
        row = {"job": name, "load": load_average()}
        row.update(interleaved_medians({key: ("%s -z %s%s" % (binary, args, extra), (name, key))
                                        for key, binary, extra in versions}, data, a.runs, prepare))
        files = [f for f in os.listdir(work)]
        row["files"] = sum(f.endswith(".pdb") for f in files)
        row["bytes"] = sum(os.path.getsize(os.path.join(work, f)) for f in files)
        row["floor"] = floor_seconds(wfloor, work, scratch)
        for peer, module, script in peers:
            if has_module(module):
                row[peer] = median_seconds("%s %s %s" % (PY, os.path.join(shared, script), peer_args), data,
                                           a.peer_runs, prepare, key=(name, peer))
        rows.append(row)

    # -z with many poses of a small ligand: the 500-atom ligand of gen.py at 54,000, 540,000 and
    # 5.4 M poses (about one in 160 accepted: 331, 3,349 and 33,602 pose files of 48 KB, with logs
    # of 3.4, 34 and 343 MB), and the heavy run, each also at 4 and 8 threads. No peer: a
    # Python script takes minutes over 5.4 M poses.
    lig500 = os.path.join(data, "lig500.pdb")
    if not os.path.exists(lig500):
        subprocess.run([PY, os.path.join(shared, "gen.py"), "pdb", "--atoms", "500", "--seed", "3",
                        "--center=-30,12,3.5", "--first-chain", "L", "--out", lig500], check=True)
    many_poses = [("-z, 500-atom ligand, 54,000 poses", 54000), ("-z, 500-atom ligand, 540,000 poses", 540000),
                  ("-z, 500-atom ligand, 5.4 M poses", 5400000)]
    for name, poses in many_poses:
        if not wanted(name):
            continue
        docking = os.path.join(data, "rec5k-lig500-%d.zd" % poses)
        if not os.path.exists(docking):
            subprocess.run([PY, os.path.join(shared, "gen.py"), "zdock", "--poses", str(poses), "--seed",
                            str(poses + 1), "--receptor", os.path.join(data, "rec5k.pdb"), "--ligand", lig500,
                            "--out", docking], check=True)
    threads_rows = [(name, "rec5k-lig500-%d.zd -t rec5k.pdb -l lig500.pdb -s out/z" % poses)
                    for name, poses in many_poses]
    threads_rows.append(("-z heavy, at 4 and 8 threads", jobs[1][1]))
    for name, args in threads_rows:
        if not wanted(name):
            continue
        row = {"job": name, "load": load_average()}
        more = [("threads4", ruvo, " --threads 4"), ("threads8", ruvo, " --threads 8")]
        row.update(interleaved_medians({key: ("%s -z %s%s" % (binary, args, extra), (name, key))
                                        for key, binary, extra in (more if "heavy" in name else versions + more)},
                                       data, a.runs, prepare))
        files = [f for f in os.listdir(work)]
        row["files"] = sum(f.endswith(".pdb") for f in files)
        row["bytes"] = sum(os.path.getsize(os.path.join(work, f)) for f in files)
        if "heavy" not in name:
            row["floor"] = floor_seconds(wfloor, work, scratch)
        rows.append(row)

    # The jobs of the evaluation, restraint, membrane and ring options (`--only "option jobs"`
    # for all of them, or a job's own name), each as a whole run against the floor of the files
    # it wrote and, but for the rings, beside the same run without its option; the Google
    # benchmarks beside them time the option's measure alone and the plain per-pose computation.
    option_jobs(a, ruvo, data, work, scratch, inputs, wfloor, prepare, wanted, rows)

    # --only picks among the -z jobs; the jobs after them run together, when any of them is named.
    if not any(wanted(job) for job in ("-x", "-p", "-i", "read 200,000 atoms")):
        shutil.rmtree(work, ignore_errors=True)
        print_table(rows, before)
        return 0
    row = {"job": "-x", "load": load_average()}
    x_args = "-x out/e.xyz -z rec5k-lig5k-54000.zd -t rec5k.pdb -l lig5k.pdb"
    row.update(interleaved_medians({key: ("%s %s%s" % (binary, x_args, extra), ("-x", key))
                                    for key, binary, extra in versions + [("threads4", ruvo, " --threads 4"),
                                                                          ("threads8", ruvo, " --threads 8")]},
                                   data, a.runs, prepare))
    row["bytes"] = os.path.getsize(os.path.join(work, "e.xyz"))
    row["floor"] = floor_seconds(wfloor, work, scratch)
    if has_module("numpy") and has_module("gemmi"):
        row["numpy"] = median_seconds("%s %s rec5k-lig5k-54000.zd -x out/e.xyz" % (
            PY, os.path.join(shared, "peer_export.py")), data, a.peer_runs, prepare, key=("-x", "numpy"))
    rows.append(row)

    row = {"job": "-p", "load": load_average()}
    p_args = "-p list1000.txt -t rec5k.pdb -d dist4-complex.txt"
    row.update(interleaved_medians({key: ("%s %s%s" % (binary, p_args, extra), ("-p", key))
                                    for key, binary, extra in versions}, data, a.runs, prepare))
    if has_module("gemmi"):
        row["gemmi"] = median_seconds("%s %s list1000.txt -t rec5k.pdb -d dist4-complex.txt" % (
            PY, os.path.join(shared, "peer_gemmi_p.py")), data, a.peer_runs, prepare, key=("-p", "gemmi"))
    rows.append(row)

    # -i and reading, on disk (the scratch folder) and on tmpfs (--tmpfs). -i runs on the bilayer
    # of make_inputs.py, one plane per leaflet; it writes testpread where it runs: in out/, beside
    # the -m file. Its floor reads the input once (`cat`, a process of its own as Ruvo's run is)
    # and writes the two files Ruvo wrote, each from one buffer. (The gemmi peer picks atoms by
    # name alone: both of its planes go through every phosphorus, which costs it the same.)
    tmpfs_base = os.path.join(os.path.abspath(a.tmpfs), "ruvo-side-by-side-%d" % os.getpid()) if a.tmpfs else None
    tmpfs_out = os.path.join(tmpfs_base, "out") if tmpfs_base else None
    # Through the shell, as Ruvo's runs are, with the shell's start taken off the same way.
    cat_membrane = median_seconds("cat %s" % membrane, data, a.runs, "true", key=("-i", "cat"))
    i_args = "-i %s -m level.pdb -1 '/MEMB/1+([0-9])/P' -2 '/MEMB/2+([0-9])/P'" % membrane
    for name, out in (("-i", work), ("-i on tmpfs", tmpfs_out)):
        if out is None:
            continue
        row = {"job": name, "load": load_average()}
        prepare_out = "rm -rf %s && mkdir -p %s && sync" % (out, out)
        row.update(interleaved_medians({key: ("cd %s && %s %s%s" % (out, binary, i_args, extra), (name, key))
                                        for key, binary, extra in versions}, data, a.runs, prepare_out))
        row["floor"] = floor_seconds(wfloor, out, scratch if out == work else tmpfs_base) + cat_membrane
        if has_module("gemmi") and out == work:
            row["gemmi"] = median_seconds("cd out && %s %s %s -m level.pdb -1 MEMB:P -2 MEMB:P" % (
                PY, os.path.join(shared, "peer_gemmi_i.py"), membrane), data, a.peer_runs, prepare, key=(name, "gemmi"))
        rows.append(row)
        if out != work:
            shutil.rmtree(tmpfs_base, ignore_errors=True)

    # Reading 200,000 atoms as a whole run: an export of one pose that selects no atom, of
    # large.pdb and a one-atom ligand, against `cat` of the same two files.
    one_atom = os.path.join(data, "one-atom.pdb")
    with open(one_atom, "w") as f:
        f.write("ATOM      1  CA  ALA A   1       0.000   0.000   0.000  1.00  0.00           C\nEND\n")
    with open(os.path.join(data, "read-one-pose.zd"), "w") as f:
        f.write("128\t1.2\n0.0\t0.0\t0.0\nlarge.pdb\t0.0\t0.0\t0.0\none-atom.pdb\t0.0\t0.0\t0.0\n"
                "0.1\t0.2\t0.3\t1\t2\t3\t10.0\n")
    large_pdb = os.path.join(inputs, "large.pdb")
    row = {"job": "read 200,000 atoms (`-x` selecting nothing, against `cat`)", "load": load_average()}
    read_args = "-x out/r.xyz -z read-one-pose.zd -t %s -l one-atom.pdb -f '/NONE/*/*'" % large_pdb
    row.update(interleaved_medians({key: ("%s %s%s" % (binary, read_args, extra), (row["job"], key))
                                    for key, binary, extra in versions}, data, a.runs, prepare))
    row["floor"] = median_seconds("cat %s %s" % (large_pdb, one_atom), data, a.runs, "true", key=(row["job"], "cat"))
    rows.append(row)

    # Reading alone: read_pdb of bench_pdb_io (when a bench build is given) against cat.
    row = {"job": "read 200,000 atoms", "load": load_average()}
    large = os.path.join(inputs, "large.pdb")
    row["cat"] = median_seconds("cat %s" % large, data, a.runs, "true", shell=False, key=("read", "cat"))
    if a.bench_build:
        out = os.path.join(scratch, "read_pdb.json")
        subprocess.run([os.path.join(a.bench_build, "bench", "bench_pdb_io"), inputs, os.path.join(scratch, "bench"),
                        "--benchmark_filter=BM_read_pdb", "--benchmark_repetitions=5",
                        "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True,
                       stdout=subprocess.DEVNULL)
        # BM_read_pdb (one thread), BM_read_pdb_threads and the reference reader the filter also runs.
        keys = {"BM_read_pdb": "read_pdb", "BM_read_pdb_threads": "read_pdb_threads",
                "BM_read_pdb_reference": "read_pdb_reference"}
        with open(out) as f:
            for b in json.load(f)["benchmarks"]:
                key = keys.get(b.get("run_name", "").split("/")[0])
                seconds = b["real_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[b["time_unit"]]
                if key and b.get("aggregate_name") == "median":
                    row[key] = seconds
                elif key and b.get("run_type") == "iteration":
                    low, high = RANGES.get(("read", key), (seconds, seconds))
                    RANGES[("read", key)] = (min(low, seconds), max(high, seconds))
    rows.append(row)

    shutil.rmtree(work, ignore_errors=True)
    print_table(rows, before)
    return 0


if __name__ == "__main__":
    sys.exit(main())
