#!/bin/sh
# Folders are layers: a file under src/ may include its own folder and the folders of lower
# layers only (base < text < structure < docking < filter, membrane < cli; filter and membrane
# never include each other). Prints every include that runs up or across, and fails on any.
set -u
src=${1:?usage: check_layers.sh SRC_DIR}
rank() {
  case $1 in
    base) echo 0 ;; text) echo 1 ;; structure) echo 2 ;; docking) echo 3 ;;
    filter | membrane) echo 4 ;; cli) echo 5 ;; *) echo unknown ;;
  esac
}
status=0
for file in $(cd "$src" && find . -name '*.cpp' -o -name '*.hpp' | sed 's#^\./##' | sort); do
  layer=${file%%/*}
  own=$(rank "$layer")
  if [ "$own" = unknown ] || [ "$layer" = "$file" ]; then
    echo "$file: not in a layer folder"
    status=1
    continue
  fi
  for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$file"); do
    target=${included%%/*}
    other=$(rank "$target")
    if [ "$target" = "$included" ] || [ "$other" = unknown ]; then
      echo "$file includes \"$included\": not a layer folder under src/"
      status=1
    elif [ "$other" -gt "$own" ] || { [ "$other" = "$own" ] && [ "$target" != "$layer" ]; }; then
      echo "$file includes \"$included\": $target is not below $layer"
      status=1
    fi
  done
done
exit $status
