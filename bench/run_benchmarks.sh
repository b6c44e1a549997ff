#!/bin/sh
# Makes the benchmark inputs when missing, runs every benchmark program and prints the figures.
# usage: run_benchmarks.sh BUILD_DIR [benchmark flags, e.g. --benchmark_filter=write]
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [benchmark flags]" >&2
  exit 1
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
inputs=${RUVO_BENCH_INPUTS:-$build/inputs}
scratch=${RUVO_BENCH_SCRATCH:-$build/scratch}
results=$build/results

# Regenerated when a file is missing or the generator changed since.
regenerate=no
for f in large.pdb receptor.pdb ligand.pdb docking.out restraints.dist structures.list structures.dist \
  structures/model-001.pdb membrane.pdb; do
  [ -f "$inputs/$f" ] || regenerate=yes
done
[ "$regenerate" = no ] && [ "$here/make_inputs.py" -nt "$inputs/docking.out" ] && regenerate=yes
if [ "$regenerate" = yes ]; then
  python3 "$here/make_inputs.py" "$inputs"
fi

mkdir -p "$scratch" "$results"
# A whole -z or -z -d run writes about 2.2 GB, the -x comparison 1.6 GB, the clustered 1KXQ run
# 0.7 GB; each benchmark removes its files before the next starts, and skips itself when the disk
# cannot take them.
echo "Free space for the scratch files ($scratch):"
df -h "$scratch"
free_kb=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt 3000000 ]; then
  echo "WARNING: less than 3 GB free; the whole -z, -z -d and -x benchmarks will be skipped." >&2
fi
echo "nproc: $(nproc), $(date +%Y-%m-%d)"

for program in bench_pdb_io bench_selection bench_pose bench_docking_filter bench_export bench_membrane bench_clusters \
  bench_slab bench_rings bench_native; do
  echo
  echo "== $program"
  "$build/bench/$program" "$inputs" "$scratch" \
    --benchmark_out="$results/$program.json" --benchmark_out_format=json "$@"
done

echo
python3 "$here/summarize.py" "$results"

# Peak memory against input size: -z over up to 1,000,000 poses, -p over up to 10,000 entries.
echo
echo "== scale"
python3 "$here/scale.py" "$build/ruvo" "$scratch/scale"
