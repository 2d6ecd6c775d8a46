#!/usr/bin/env bash
# Checks that each subsystem includes only the floors beneath it: the layers
# keep no arrow back up and no circle. No build needed.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

# Lowest first; the folders of one floor include nothing of each other.
floors=(
  "platform"
  "settings"
  "catalogue/client"
  "catalogue/connect"
  "catalogue"
  "localcopy"
  "monitoring speech/words speech/voice"
  "app tools watch"
)
declare -A floorOf
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do floorOf[$folder]=$i; done
done

checked=0 wrong=0
while IFS= read -r -d '' file; do
  from=$(dirname "$file")
  [[ -n ${floorOf[$from]:-} ]] || continue
  checked=$((checked + 1))
  while IFS= read -r included; do
    target=$from/$included
    [[ -f $target ]] || target=$included
    [[ -f $target ]] || continue
    to=$(dirname "$(realpath --relative-to=. "$target")")
    [[ $to != "$from" && -n ${floorOf[$to]:-} ]] || continue
    if ((floorOf[$to] >= floorOf[$from])); then
      echo "layers: $file includes $included: $from may include only the floors beneath it" >&2
      wrong=$((wrong + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -z -- '*.cpp' '*.h')

((wrong == 0)) || { echo "layers: $wrong includes go up or across (floors: scripts/layers.sh)" >&2; exit 1; }
echo "layers: $checked files, each including only the floors beneath it"
