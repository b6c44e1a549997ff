#!/bin/sh
# Runs one golden case: run_case.sh <ruvo binary> <case directory>.
# The case's input/ is copied into a scratch folder, `ruvo <args>` runs there, and stdout,
# stderr, the exit status and every file in expected/ are compared byte for byte. Files
# the run was not asked to write must be left as they were, and no other file may appear.
# RUVO_GOLDEN_UPDATE=1 rewrites expected/ from the run instead (check it by hand).
set -u
binary=$1
case_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/work" "$scratch/out"
ln -s "$binary" "$scratch/bin/ruvo"
if [ -d "$case_dir/input" ]; then cp -R "$case_dir/input/." "$scratch/work/"; fi
args=$(cat "$case_dir/args")
(cd "$scratch/work" && eval "PATH=\"$scratch/bin:\$PATH\" ruvo $args" >"$scratch/out/stdout" 2>"$scratch/out/stderr"
 echo $? >"$scratch/out/status")

list_files() { (cd "$1" && find . -type f ! -name .keep | sort); }

if [ "${RUVO_GOLDEN_UPDATE:-0}" = 1 ]; then
  rm -rf "$case_dir/expected"
  mkdir -p "$case_dir/expected"
  cp "$scratch/out/stdout" "$scratch/out/stderr" "$scratch/out/status" "$case_dir/expected/"
  list_files "$scratch/work" | while read -r f; do
    if [ ! -f "$case_dir/input/$f" ] || ! cmp -s "$case_dir/input/$f" "$scratch/work/$f"; then
      mkdir -p "$(dirname "$case_dir/expected/$f")"
      cp "$scratch/work/$f" "$case_dir/expected/$f"
    fi
  done
  exit 0
fi

failed=0
for stream in stdout stderr status; do
  if ! cmp -s "$case_dir/expected/$stream" "$scratch/out/$stream"; then
    echo "--- $stream differs:"
    diff "$case_dir/expected/$stream" "$scratch/out/$stream" | head -20
    failed=1
  fi
done
# Every written file as expected, every input file untouched, nothing else.
{ list_files "$case_dir/expected" | grep -v -x -e ./stdout -e ./stderr -e ./status
  if [ -d "$case_dir/input" ]; then list_files "$case_dir/input"; fi; } | sort -u >"$scratch/wanted"
list_files "$scratch/work" >"$scratch/found"
if ! cmp -s "$scratch/wanted" "$scratch/found"; then
  echo "--- files differ (< wanted, > found):"
  diff "$scratch/wanted" "$scratch/found"
  failed=1
fi
while read -r f; do
  if [ -f "$case_dir/expected/$f" ]; then reference="$case_dir/expected/$f"; else reference="$case_dir/input/$f"; fi
  if [ -f "$scratch/work/$f" ] && ! cmp -s "$reference" "$scratch/work/$f"; then
    echo "--- $f differs"
    diff "$reference" "$scratch/work/$f" | head -10
    failed=1
  fi
done <"$scratch/wanted"
exit $failed
