#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its committed corpus; fails if any target finds a fault.
#
#   fuzz/run_fuzzers.sh <build dir> <seconds per target> [jobs]
#
# <build dir> is a build configured with RUVO_BUILD_FUZZ=ON (see fuzz/README.md); jobs is how many
# targets run at once (default 1). Each target works in <build dir>/fuzz-run/<target>/: corpus/
# (the committed seeds plus what it found), log, and any crash-, leak-, timeout- or oom- file.
# The committed corpus is never written to. FUZZ_FLAGS adds libFuzzer flags to every run, e.g.
# FUZZ_FLAGS="-max_len=65536 -use_value_profile=1".
set -u

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 <build dir> <seconds per target> [jobs]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
jobs=${3:-1}
case "$seconds$jobs" in *[!0-9]*) echo "$0: seconds and jobs must be whole numbers" >&2; exit 2 ;; esac
[ "$jobs" -ge 1 ] || jobs=1

here=$(cd "$(dirname "$0")" && pwd)
targets=(fuzz_read_pdb fuzz_pdb_readers fuzz_read_docking_output fuzz_read_distance_constraints fuzz_read_structure_list
         fuzz_select_atoms fuzz_parse_options fuzz_wildcard
         fuzz_run_filter fuzz_run_export fuzz_run_list fuzz_run_alignment)
run_dir=$build/fuzz-run

for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "$0: $build/fuzz/$t is missing; build the fuzz targets first (fuzz/README.md)" >&2
    exit 2
  fi
done

# Undefined behaviour must stop the run even in a build without -fno-sanitize-recover.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

fuzz_one() {
  local t=$1 dir=$run_dir/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp "$here/corpus/$t/"* "$dir/corpus/"
  local dict=() extra=() own=()
  [ -f "$here/dict/$t.dict" ] && dict=("-dict=$here/dict/$t.dict")
  # A whole run writes files for every pose: the input's length bounds its poses and its time.
  case $t in fuzz_run_*) own=(-max_len=8192) ;; esac
  read -r -a extra <<< "${FUZZ_FLAGS:-}"
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/" \
    "${own[@]}" "${dict[@]}" "${extra[@]}" "$dir/corpus" > "$dir/log" 2>&1
  echo $? > "$dir/status"
}

mkdir -p "$run_dir"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzzing $t for ${seconds}s"
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

failed=0
for t in "${targets[@]}"; do
  dir=$run_dir/$t
  status=$(cat "$dir/status" 2>/dev/null || echo missing)
  summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1)
  if [ "$status" = 0 ]; then
    echo "ok      $t: ${summary:-no summary line}"
  else
    failed=1
    echo "FAILED  $t (status $status): log in $dir/log"
    grep -E 'ERROR: |SUMMARY: |runtime error|unexpected fatal stop|Test unit written to' "$dir/log" | head -n 10 | sed 's/^/        /'
    ls "$dir" | grep -E '^(crash|leak|timeout|oom)-' | sed "s|^|        artifact: $dir/|"
  fi
done
exit $failed
