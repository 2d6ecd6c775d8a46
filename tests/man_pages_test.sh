#!/usr/bin/env bash
# The manual pages hold to the code: velmar-price-checker(5) lists, under its
# file's heading and with its default, every key the settings readers declare
# (settings-keys prints them) and every key of the shipped session file, and
# no key that nothing reads; price-lookup(1) and price-snapshot(1) describe
# every option their --help names, and no other.
# Usage: man_pages_test.sh SETTINGS_KEYS PRICE_LOOKUP PRICE_SNAPSHOT
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
pages=$here/../docs/man
settings_keys=$1 price_lookup=$2 price_snapshot=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

# A page as text, each line after the heading it stands under and a tab.
under_headings() {
  env -u MAN_KEEP_FORMATTING LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$1" |
    awk '/^[^ ]/ { heading = $0; next } { print heading "\t" $0 }'
}

# FILE KEY DEFAULT, as the page's headings name the files and "empty" an empty default.
declared=$("$settings_keys"; sed -n 's/^\(KIOSK_[A-Z_]*\)=\(.*\)$/session\t\1\t\2/p' "$here/../packaging/session")
[[ $(grep -c . <<<"$declared") -gt 10 ]] || fail "settings-keys and the session file name too few keys: $declared"
expected=$(while IFS=$'\t' read -r file key value; do
  printf '%s\t%s\t%s\n' "${file^^}" "$key" "${value:-empty}"
done <<<"$declared" | sort)
documented=$(under_headings "$pages/velmar-price-checker.5" |
  sed -n 's/^\([^\t]*\)\t \{7\}\([^ ]*\) (default: \(.*\))$/\1\t\2\t\3/p' | sort)
missing=$(comm -23 <(echo "$expected") <(echo "$documented"))
[[ -z $missing ]] || fail "velmar-price-checker(5) lacks, under HEADING, KEY (default: VALUE):"$'\n'"$missing"
stale=$(comm -13 <(echo "$expected") <(echo "$documented"))
[[ -z $stale ]] || fail "velmar-price-checker(5) documents what no reader declares so:"$'\n'"$stale"

for tool in "$price_lookup" "$price_snapshot"; do
  name=$(basename "$tool")
  options=$("$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  entries=$(under_headings "$pages/$name.1" | sed -n 's/^OPTIONS\t \{7\}\(--[a-z][a-z-]*\).*/\1/p' | sort -u)
  missing=$(comm -23 <(echo "$options") <(echo "$entries"))
  [[ -z $missing ]] || fail "$name(1) has no entry for "$missing
  stale=$(comm -13 <(echo "$options") <(echo "$entries"))
  [[ -z $stale ]] || fail "$name(1) describes options its --help lacks: "$stale
done
echo "man pages: $(grep -c . <<<"$expected") settings keys and the options of two programs documented"
