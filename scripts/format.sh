#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as .clang-format says, with
# Debian 12's clang-format 14: another version lays some lines out otherwise.
#   scripts/format.sh          the check ./test makes: names the files that differ, fails if any
#   scripts/format.sh --fix    lays those files out in place
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

mode=${1:-}
[[ -z $mode || $mode == --fix ]] || { echo "usage: $0 [--fix]" >&2; exit 2; }

formatter=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && [[ $("$candidate" --version) =~ version\ 14\. ]]; then
    formatter=$candidate
    break
  fi
done
[[ -n $formatter ]] || { echo "format: needs clang-format 14 (Debian 12's package clang-format)" >&2; exit 1; }

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [[ $mode == --fix ]]; then
  echo "format: laying out ${#files[@]} files with $formatter"
  "$formatter" -i -- "${files[@]}"
  exit 0
fi

echo "format: checking ${#files[@]} tracked C++ files with $formatter"
if report=$("$formatter" --dry-run -Werror -- "${files[@]}" 2>&1); then
  echo "format: all laid out as .clang-format says"
  exit 0
fi
echo "format: not laid out as .clang-format says:" >&2
sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/  \1/p' <<<"$report" | sort -u >&2
echo "format: the first differences:" >&2
head -n 30 <<<"$report" >&2
echo "format: scripts/format.sh --fix lays them out" >&2
exit 1
