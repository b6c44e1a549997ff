#!/usr/bin/python3
"""Every run of the sample sheet against the Slurm jobs that ran it: each run was started and
finished by snakemake inside a job (the job's own log, logs/slurm/NAME-JOBID.log), the job is
in the cluster's job-completion file as COMPLETED, no job ran more than PER_JOB runs and there
were fewer jobs than runs, and each job got from sbatch the sum of its runs' threads and memory
and the longest of their times, as the runs declared them.

usage: check_slurm_jobs.py SAMPLES SLURM_LOGS JOBCOMP SNAKEMAKE_LOG PER_JOB
"""
import csv
import os
import re
import sys

samples, logs, jobcomp, snakemake_log, per_job = sys.argv[1:6]
per_job = int(per_job)
with open(samples) as f:
    sheet = {r["run"]: r for r in csv.DictReader(f, delimiter="\t")}
runs = list(sheet)
problems = []

completed = {}
with open(jobcomp) as f:
    for line in f:
        fields = dict(word.split("=", 1) for word in line.split() if "=" in word)
        completed[fields["JobId"]] = fields

# What each job's log says it ran: the ruvo jobs it started, with their declarations, and the
# jobs it finished.
ran = {}   # run -> Slurm job id
declared = {}   # run -> (threads, mem_mb, runtime)
jobs = {}   # Slurm job id -> runs
for name in sorted(os.listdir(logs)):
    match = re.fullmatch(r".*-(\d+)\.log", name)
    if not match:
        problems.append("%s: not a job's log" % name)
        continue
    job = match.group(1)
    started, finished, block = {}, set(), None
    with open(os.path.join(logs, name)) as f:
        for line in f:
            line = line.strip()
            if line.startswith("rule "):
                block = {} if line == "rule ruvo:" else None
            elif block is not None and ": " in line:
                key, value = line.split(": ", 1)
                block[key] = value
                if key == "resources":
                    resources = dict(item.split("=", 1) for item in value.split(", "))
                    run = block["wildcards"].split("=", 1)[1]
                    started[block["jobid"]] = run
                    declared[run] = (int(block["threads"]), int(resources["mem_mb"]), int(resources["runtime"]))
                    block = None
            finished.update(re.findall(r"^Finished job (\d+)\.$", line))
    jobs[job] = []
    for local, run in started.items():
        if local not in finished:
            problems.append("%s: job %s started %s and did not finish it" % (name, job, run))
        if run in ran:
            problems.append("%s ran in jobs %s and %s" % (run, ran[run], job))
        ran[run] = job
        jobs[job].append(run)

for run in runs:
    if run not in ran:
        problems.append("%s ran in no Slurm job" % run)


def size(run, key):
    path = os.path.join(os.path.dirname(samples), sheet[run][key])
    return os.path.getsize(path) if os.path.exists(path) else 0


# What workflow/README.md says a run asks for: poses at 40 bytes a docking line, atoms at 66
# bytes a structure record, 200 MB + 0.3 MB per 1,000 poses + 0.5 MB per 1,000 atoms, and
# 5 minutes + 1 per 200,000 poses and per 200,000 atoms, both rounded up.
for run in runs:
    if run not in declared:
        continue
    poses = size(run, "docking") // 40
    atoms = (size(run, "receptor") + size(run, "ligand")) // 66
    memory = 200 + 3 * poses / 10000 + 5 * atoms / 10000
    minutes = 5 + poses / 200000 + atoms / 200000
    wanted = (-int(-memory // 1), -int(-minutes // 1))
    if declared[run][1:] != wanted:
        problems.append("%s declared memory and minutes %s, its input sizes make %s" % (run, declared[run][1:], wanted))
for job, members in sorted(jobs.items()):
    record = completed.get(job)
    if record is None:
        problems.append("job %s (%s) is not in the job-completion file" % (job, members))
        continue
    if record["JobState"] != "COMPLETED":
        problems.append("job %s (%s) ended %s" % (job, members, record["JobState"]))
    if not 1 <= len(members) <= per_job:
        problems.append("job %s ran %d runs: %s" % (job, len(members), members))
    tres = dict(item.split("=", 1) for item in record["Tres"].split(","))
    wanted = (sum(declared[r][0] for r in members), "%dM" % sum(declared[r][1] for r in members),
              str(max(declared[r][2] for r in members)))
    got = (int(record["ProcCnt"]), tres.get("mem"), record["TimeLimit"])
    if got != wanted:
        problems.append("job %s (%s) got cpus, memory, minutes %s from sbatch, its runs declared %s"
                        % (job, members, got, wanted))
if not len(jobs) < len(runs):
    problems.append("%d jobs for %d runs" % (len(jobs), len(runs)))

# snakemake submitted exactly these jobs, and ran none of the runs itself.
with open(snakemake_log) as f:
    submitted = set(re.findall(r"with external jobid '(\d+)'", f.read()))
if submitted != set(jobs):
    problems.append("snakemake submitted jobs %s, logs of jobs %s" % (sorted(submitted), sorted(jobs)))

for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
