#!/bin/sh
# Runs one golden case: run_case.sh <ruvo binary> <case directory>.
# The case's inputs are its own input/ and the shared files its `fixtures` names, one per line
# ("name", or "shared_name local_name"), taken from _fixtures/ beside the case. They are copied
# into a scratch folder, `ruvo <args>` runs there, and stdout, stderr, the exit status and every
# file in expected/ are compared byte for byte. Input files, shared ones too, the run was not
# asked to write must be left as they were, and no other file may appear.
# RUVO_GOLDEN_UPDATE=1 rewrites expected/ from the run instead (check it by hand).
set -u
binary=$1
case_dir=$2
shared=$(dirname "$case_dir")/_fixtures
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/input" "$scratch/work" "$scratch/out"
ln -s "$binary" "$scratch/bin/ruvo"
# The whole input set, assembled once: the run gets a copy and the comparisons read the original.
if [ -d "$case_dir/input" ]; then cp -R "$case_dir/input/." "$scratch/input/"; fi
if [ -f "$case_dir/fixtures" ]; then
  while read -r name local_name || [ -n "$name" ]; do
    [ -n "$name" ] || continue
    local_name=${local_name:-$name}
    if [ ! -f "$shared/$name" ]; then echo "--- no shared fixture $name in $shared"; exit 1; fi
    # A file the case holds itself must not be silently replaced by a shared one, nor the reverse.
    if [ -e "$scratch/input/$local_name" ]; then echo "--- $local_name is given twice"; exit 1; fi
    cp "$shared/$name" "$scratch/input/$local_name"
  done <"$case_dir/fixtures"
fi
cp -R "$scratch/input/." "$scratch/work/"
args=$(cat "$case_dir/args")
(cd "$scratch/work" && eval "PATH=\"$scratch/bin:\$PATH\" ruvo $args" >"$scratch/out/stdout" 2>"$scratch/out/stderr"
 echo $? >"$scratch/out/status")

list_files() { (cd "$1" && find . -type f ! -name .keep | sort); }

if [ "${RUVO_GOLDEN_UPDATE:-0}" = 1 ]; then
  rm -rf "$case_dir/expected"
  mkdir -p "$case_dir/expected"
  cp "$scratch/out/stdout" "$scratch/out/stderr" "$scratch/out/status" "$case_dir/expected/"
  list_files "$scratch/work" | while read -r f; do
    if [ ! -f "$scratch/input/$f" ] || ! cmp -s "$scratch/input/$f" "$scratch/work/$f"; then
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
  list_files "$scratch/input"; } | sort -u >"$scratch/wanted"
list_files "$scratch/work" >"$scratch/found"
if ! cmp -s "$scratch/wanted" "$scratch/found"; then
  echo "--- files differ (< wanted, > found):"
  diff "$scratch/wanted" "$scratch/found"
  failed=1
fi
while read -r f; do
  if [ -f "$case_dir/expected/$f" ]; then reference="$case_dir/expected/$f"; else reference="$scratch/input/$f"; fi
  if [ -f "$scratch/work/$f" ] && ! cmp -s "$reference" "$scratch/work/$f"; then
    echo "--- $f differs"
    diff "$reference" "$scratch/work/$f" | head -10
    failed=1
  fi
done <"$scratch/wanted"
exit $failed
