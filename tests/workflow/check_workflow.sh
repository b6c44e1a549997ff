#!/bin/sh
# The workflow end to end: a generated study run with snakemake --cores 2, its summary and its
# success rates against the runs' own logs, a second invocation that has nothing to do, then a broken run added that
# fails alone with its message while the workflow ends in failure; the cluster profile's dry
# run; sample sheets with run names that are not plain words, refused with nothing done; and a
# study whose inputs and results lie in folders of blanks, quotes and $( ).
# usage: check_workflow.sh RUVO REPOSITORY
set -u
ruvo=$1
repository=$2
workflow=$repository/workflow
shared=$repository/../shared/data
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

command -v snakemake >/dev/null || fail "snakemake is not installed (make test-deps installs it)"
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
/usr/bin/python3 "$repository/tests/workflow/check_success.py" "$scratch/results" "$scratch/study/samples.tsv" ||
  fail "success rates against the logs"

# Nothing is out of date: a second invocation runs no job and touches no file.
find "$scratch/results" -type f -newer "$scratch/results/summary.tsv" >"$scratch/before"
touch "$scratch/marker"
run_workflow || fail "the second invocation failed"
grep -q "Nothing to be done" "$scratch/snakemake.log" || { cat "$scratch/snakemake.log"; fail "the second invocation did work"; }
[ -z "$(find "$scratch/results" -type f -newer "$scratch/marker")" ] || fail "the second invocation wrote files"

# Broken runs (one with a native): the others are up to date and stay as they are; they alone
# fail, with their messages.
# shellcheck disable=SC2086
/usr/bin/python3 "$workflow/make_study.py" "$scratch/study" $shared_option --broken >/dev/null
touch "$scratch/marker"
sleep 1
if run_workflow; then fail "a study with a broken run ended well"; fi
grep -q "ruvo failed in: broken" "$scratch/snakemake.log" || { tail -20 "$scratch/snakemake.log"; fail "no verdict"; }
changed=$(find "$scratch/results" -path "$scratch/results/broken" -prune -o -path "$scratch/results/native_failing" -prune \
  -o -type f -newer "$scratch/marker" -print | grep -v -e '/summary.tsv$' -e '/success.tsv$' -e '/index.html$')
[ -z "$changed" ] || fail "runs that were up to date ran again: $changed"
/usr/bin/python3 "$repository/tests/workflow/check_summary.py" "$scratch/results" "$scratch/study/samples.tsv" ||
  fail "summary against the logs, with the broken run"
# The failing run with a native is left out of the success rates, and the page says so; the page
# as Chromium shows it.
mkdir -p "$scratch/chromium"
/usr/bin/python3 "$repository/tests/workflow/check_success.py" "$scratch/results" "$scratch/study/samples.tsv" \
  --chromium "$scratch/chromium" || fail "success rates against the logs, with the broken runs"
grep -q "^broken	failed	status 99: (EE) No such file or directory: $scratch/study/missing_ligand.pdb	" \
  "$scratch/results/summary.tsv" || { cat "$scratch/results/summary.tsv"; fail "the broken run's row"; }
grep -q "failed: status 99" "$scratch/results/index.html" || fail "index.html does not list the failure"

# The cluster profile: a dry run plans every job for sbatch (nothing is submitted).
snakemake -n --profile "$workflow/profiles/slurm" --snakefile "$workflow/Snakefile" \
  --configfile "$scratch/config.yaml" -d "$scratch" --forceall >"$scratch/dry.log" 2>&1 ||
  { tail -20 "$scratch/dry.log"; fail "the cluster profile's dry run"; }
grep -q "rule ruvo:" "$scratch/dry.log" || fail "the dry run plans no ruvo job"

# Run names that are not plain words are refused before any job: with the name of a folder "y"
# of the working directory among them, or a command, nothing is deleted, made or run.
bad=$scratch/bad
for name in 'x y' 'a$(touch p)' 'a;touch p' 'a`touch p`' "it's" 'a{b}' 'a/b' '.hidden' "$(printf 'r\303\251seau')"; do
  rm -rf "$bad"
  mkdir -p "$bad/y"
  echo kept >"$bad/y/kept"
  printf 'run\tdocking\treceptor\tligand\nfine\t%s\t%s\t%s\n%s\t%s\t%s\t%s\n' "$repository/examples/2nwl_AB.zd.out" \
    "$repository/examples/2nwl_A.pdb" "$repository/examples/2nwl_B.pdb" "$name" "$repository/examples/2nwl_AB.zd.out" \
    "$repository/examples/2nwl_A.pdb" "$repository/examples/2nwl_B.pdb" >"$bad/samples.tsv"
  printf 'samples: %s/samples.tsv\nresults: results\nruvo: %s\n' "$bad" "$ruvo" >"$scratch/bad.yaml"
  before=$(cd "$bad" && find . | sort)
  if snakemake --cores 1 --snakefile "$workflow/Snakefile" --configfile "$scratch/bad.yaml" -d "$bad" \
    >"$scratch/bad.log" 2>&1; then fail "a run named $name was not refused"; fi
  message=$(/usr/bin/python3 -c 'import sys; print("sample sheet %s: bad run name %r" % tuple(sys.argv[1:]))' \
    "$bad/samples.tsv" "$name")
  grep -qF "$message" "$scratch/bad.log" || { tail -20 "$scratch/bad.log"; fail "no message for the run named $name"; }
  after=$(cd "$bad" && find . -path ./.snakemake -prune -o -print | sort)
  [ "$before" = "$after" ] || fail "the run named $name changed the working directory: $after"
done

# Odd but legal paths: the inputs in a folder of blanks, quotes and a $( ), the results in one
# whose first word is another folder (written unquoted, its contents would go). Both runs do
# what they should, the broken one fails alone, and nothing else is touched or run.
odd=$scratch/odd
inputs="$odd/in put's \"q\" \$(touch p)"
results="$odd/res ults'\$(touch p)"
mkdir -p "$inputs" "$odd/res"
echo kept >"$odd/res/kept"
cp "$repository/examples/2nwl_AB.zd.out" "$inputs/dock \$HOME.zd.out"
cp "$repository/examples/2nwl_A.pdb" "$inputs/rec \"A\" 1.pdb"
cp "$repository/examples/2nwl_B.pdb" "$inputs/lig 'B';.pdb"
folder=$(basename "$inputs")
printf 'run\tdocking\treceptor\tligand\nodd_1.x\t%s\t%s\t%s\nbroken-odd\t%s\t%s\t%s\n' "$folder/dock \$HOME.zd.out" \
  "$folder/rec \"A\" 1.pdb" "$folder/lig 'B';.pdb" "$folder/dock \$HOME.zd.out" "$folder/rec \"A\" 1.pdb" \
  "$folder/missing 'B'.pdb" >"$odd/samples.tsv"
printf 'samples: %s/samples.tsv\nresults: "%s"\nruvo: %s\ntop: 2\n' "$odd" "$results" "$ruvo" >"$scratch/odd.yaml"
if snakemake --cores 2 --snakefile "$workflow/Snakefile" --configfile "$scratch/odd.yaml" -d "$odd" \
  >"$scratch/odd.log" 2>&1; then fail "the odd study with a broken run ended well"; fi
grep -qF "ruvo failed in: broken-odd (see $results/summary.tsv)" "$scratch/odd.log" ||
  { tail -30 "$scratch/odd.log"; fail "no verdict for the odd study"; }
[ "$(cat "$results/odd_1.x/status")" = 0 ] || { cat "$results/odd_1.x/ruvo.err"; fail "the odd run failed"; }
[ "$(ls "$results/odd_1.x" | grep -c '^odd_1\.x-[0-9]*\.pdb$')" = 2 ] && [ -s "$results/odd_1.x/odd_1.x.pml" ] ||
  fail "the odd run did not write its two pose files and its script: $(ls "$results/odd_1.x")"
grep -q "^odd_1.x	ok	" "$results/summary.tsv" || { cat "$results/summary.tsv"; fail "the odd run's row"; }
grep -qF "broken-odd	failed	status 99: (EE) No such file or directory: $inputs/missing 'B'.pdb	" "$results/summary.tsv" ||
  { cat "$results/summary.tsv"; fail "the broken odd run's row"; }
[ -f "$odd/res/kept" ] || fail "the folder named by the results folder's first word lost its contents"
[ -z "$(find "$scratch" -name p)" ] || fail "a command in a path ran: $(find "$scratch" -name p)"
echo "workflow: clean study, nothing to redo, a broken run alone, cluster profile dry run, bad run names refused,"\
  "odd paths quoted: all as expected"
