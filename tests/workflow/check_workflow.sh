#!/bin/sh
# The workflow end to end: a generated study run with snakemake --cores 2, its summary against
# the runs' own logs, a second invocation that has nothing to do, then a broken run added that
# fails alone with its message while the workflow ends in failure; and the cluster profile's
# dry run.
# usage: check_workflow.sh RUVO REPOSITORY
set -u
ruvo=$1
repository=$2
workflow=$repository/workflow
shared=$repository/../shared/data
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

command -v snakemake >/dev/null || fail "snakemake is not installed (make deps installs it)"
if [ -d "$shared" ]; then shared_option="--shared $shared"; else
  echo "note: $shared is absent; the study has no real 54,000-pose runs"; shared_option=""; fi
# shellcheck disable=SC2086
/usr/bin/python3 "$workflow/make_study.py" "$scratch/study" $shared_option >/dev/null || fail "make_study.py"
cat >"$scratch/config.yaml" <<CONFIG
samples: $scratch/study/samples.tsv
results: $scratch/results
ruvo: $ruvo
threads: 2
CONFIG
run_workflow() {
  snakemake --cores 2 --snakefile "$workflow/Snakefile" --configfile "$scratch/config.yaml" -d "$scratch" "$@" \
    >"$scratch/snakemake.log" 2>&1
}

run_workflow || { tail -30 "$scratch/snakemake.log"; fail "the clean study did not finish"; }
/usr/bin/python3 "$repository/tests/workflow/check_summary.py" "$scratch/results" "$scratch/study/samples.tsv" ||
  fail "summary against the logs"

# Nothing is out of date: a second invocation runs no job and touches no file.
find "$scratch/results" -type f -newer "$scratch/results/summary.tsv" >"$scratch/before"
touch "$scratch/marker"
run_workflow || fail "the second invocation failed"
grep -q "Nothing to be done" "$scratch/snakemake.log" || { cat "$scratch/snakemake.log"; fail "the second invocation did work"; }
[ -z "$(find "$scratch/results" -type f -newer "$scratch/marker")" ] || fail "the second invocation wrote files"

# A broken run: the others are up to date and stay as they are; it alone fails, with its message.
# shellcheck disable=SC2086
/usr/bin/python3 "$workflow/make_study.py" "$scratch/study" $shared_option --broken >/dev/null
touch "$scratch/marker"
sleep 1
if run_workflow; then fail "a study with a broken run ended well"; fi
grep -q "ruvo failed in: broken" "$scratch/snakemake.log" || { tail -20 "$scratch/snakemake.log"; fail "no verdict"; }
changed=$(find "$scratch/results" -path "$scratch/results/broken" -prune -o -type f -newer "$scratch/marker" -print |
  grep -v -e '/summary.tsv$' -e '/index.html$')
[ -z "$changed" ] || fail "runs that were up to date ran again: $changed"
/usr/bin/python3 "$repository/tests/workflow/check_summary.py" "$scratch/results" "$scratch/study/samples.tsv" ||
  fail "summary against the logs, with the broken run"
grep -q "^broken	failed	status 99: (EE) No such file or directory: $scratch/study/missing_ligand.pdb	" \
  "$scratch/results/summary.tsv" || { cat "$scratch/results/summary.tsv"; fail "the broken run's row"; }
grep -q "failed: status 99" "$scratch/results/index.html" || fail "index.html does not list the failure"

# The cluster profile: a dry run plans every job for sbatch (nothing is submitted).
snakemake -n --profile "$workflow/profiles/slurm" --snakefile "$workflow/Snakefile" \
  --configfile "$scratch/config.yaml" -d "$scratch" --forceall >"$scratch/dry.log" 2>&1 ||
  { tail -20 "$scratch/dry.log"; fail "the cluster profile's dry run"; }
grep -q "rule ruvo:" "$scratch/dry.log" || fail "the dry run plans no ruvo job"
echo "workflow: clean study, nothing to redo, a broken run alone, cluster profile dry run: all as expected"
