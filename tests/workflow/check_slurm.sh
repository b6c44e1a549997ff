#!/bin/sh
# The workflow on a real Slurm: a one-node cluster started in a scratch folder (slurm_cluster.sh),
# the generated study with its broken runs submitted through the Slurm profile in groups of two,
# then: every ruvo run ran inside a Slurm job that completed (the job-completion file), fewer
# jobs than runs, each job asked sbatch for the sum of its runs' threads and memory, and the
# summary and the success rates hold what the runs' logs say, the broken runs failing alone. The
# daemons are stopped by their process ids whatever happens.
# usage: check_slurm.sh RUVO REPOSITORY; exits 77 (skipped) when not run as root.
set -u
ruvo=$1
repository=$2
workflow=$repository/workflow
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }

if [ "$(id -u)" != 0 ]; then
  echo "skipped: the Slurm test starts munged, slurmctld and slurmd, which needs root (CI runs it as root)"
  exit 77
fi
for program in munged mungekey slurmctld slurmd sbatch sinfo srun scancel snakemake; do
  command -v "$program" >/dev/null || fail "$program is not installed (make test-deps installs slurm-wlm and munge)"
done

. "$here/slurm_cluster.sh"
scratch=$(mktemp -d)
# munged wants every folder above its socket searchable by all.
chmod 711 "$scratch"
trap 'stop_cluster; rm -rf "$scratch"' EXIT
# A signal ends the script through its exit trap, which stops the daemons (a closed pipe too).
trap 'exit 1' INT TERM HUP PIPE

start_cluster "$scratch/cluster" || fail "the cluster did not start"

work=$scratch/work
/usr/bin/python3 "$workflow/make_study.py" "$scratch/study" --broken >/dev/null || fail "make_study.py"
cat >"$scratch/config.yaml" <<CONFIG
samples: $scratch/study/samples.tsv
results: $scratch/results
ruvo: $ruvo
threads: 2
CONFIG
mkdir -p "$work"
if timeout 600 snakemake --profile "$workflow/profiles/slurm" --snakefile "$workflow/Snakefile" \
  --configfile "$scratch/config.yaml" -d "$work" --group-components ruvo=2 --latency-wait 10 \
  >"$scratch/snakemake.log" 2>&1; then
  fail "a study with broken runs ended well"
fi
grep -qF "ruvo failed in: broken native_failing (see $scratch/results/summary.tsv)" "$scratch/snakemake.log" ||
  { tail -40 "$scratch/snakemake.log"; cluster_log_tail; fail "no verdict naming the broken runs alone"; }
/usr/bin/python3 "$repository/tests/workflow/check_summary.py" "$scratch/results" "$scratch/study/samples.tsv" ||
  fail "summary against the logs"
/usr/bin/python3 "$here/check_success.py" "$scratch/results" "$scratch/study/samples.tsv" ||
  fail "success rates against the logs"
/usr/bin/python3 "$here/check_slurm_jobs.py" "$scratch/study/samples.tsv" "$work/logs/slurm" \
  "$scratch/cluster/jobcomp.txt" "$scratch/snakemake.log" 2 || fail "the runs' Slurm jobs"

# The profile's own grouping (up to 20 runs a job) with at most 4 cores a job: the whole study in
# one job of 4 cores, its runs of 2 threads two at a time, so that its time is more than one run's.
runs=$(($(wc -l <"$scratch/study/samples.tsv") - 1))
[ "$runs" -le 20 ] || fail "the study has $runs runs, more than one job of the profile's takes"
sed "s|^results: .*|results: $scratch/capped|" "$scratch/config.yaml" >"$scratch/capped.yaml"
completed=$(wc -l <"$scratch/cluster/jobcomp.txt")
mkdir -p "$scratch/capped-work"
timeout 600 snakemake --profile "$workflow/profiles/slurm" --snakefile "$workflow/Snakefile" \
  --configfile "$scratch/capped.yaml" -d "$scratch/capped-work" --cores 4 --latency-wait 10 >"$scratch/capped.log" 2>&1
[ "$(ls "$scratch"/capped/*/status | wc -l)" = "$runs" ] || { tail -30 "$scratch/capped.log"; fail "the capped study did not run every run"; }
tail -n +$((completed + 1)) "$scratch/cluster/jobcomp.txt" | grep ' Name=ruvo ' >"$scratch/capped-jobs"
[ "$(wc -l <"$scratch/capped-jobs")" = 1 ] || { cat "$scratch/capped-jobs"; fail "the capped study ran in more than one job"; }
grep -q ' JobState=COMPLETED .* ProcCnt=4 ' "$scratch/capped-jobs" || { cat "$scratch/capped-jobs"; fail "the capped job did not ask for 4 cores"; }
minutes=$(sed 's/.* TimeLimit=\([0-9]*\) .*/\1/' "$scratch/capped-jobs")
[ "$minutes" -ge 12 ] || fail "the capped job asked for $minutes minutes: its runs do not follow one another"
echo "slurm: a one-node cluster ran the study's runs two to a job, the broken ones failing alone, then all in one"\
  "job of 4 cores: all as expected"
