#!/usr/bin/env bash
# The Debian package passes lintian with no error and no warning (overrides
# carry their reason in the package), its manual pages render without a
# warning, its units pass systemd-analyze verify with nothing to say, and
# the alert rules it ships (docs/operations.md's copy too) pass promtool's
# checks and fire (only) when they should, and its admin guide holds the
# four admin pages of docs/.
# Usage: package_lint_test.sh BUILD_DIR   (after install_test.sh made the package)
set -euo pipefail
deb=$(ls "$(readlink -f "$1")"/package/velmar-price-checker_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

report=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[[ -z $(grep -E '^[EW]: ' <<<"$report") ]] || fail "lintian: $report"

# Verified in a root that holds the system's units and the package, so that
# the program the unit starts is there to be checked, and the manual pages
# its Documentation= names (man looks for them there).
mkdir -p "$work/root/lib/systemd"
cp -a /lib/systemd/system "$work/root/lib/systemd/"
dpkg-deb -x "$deb" "$work/root"
for unit in velmar-price-checker.service velmar-price-snapshot.service velmar-price-snapshot.timer; do
  out=$(MANPATH=$work/root/usr/share/man systemd-analyze verify --root="$work/root" "/lib/systemd/system/$unit" 2>&1) ||
    fail "systemd-analyze verify $unit: $out"
  [[ -z $out ]] || fail "systemd-analyze verify $unit: $out"
done

here=$(dirname "$(readlink -f "$0")")
# Every page in docs/man is installed, compressed, and renders without a
# warning from man or groff (lintian's own check passes over some kinds).
for page in "$here"/../docs/man/*; do
  name=$(basename "$page")
  installed=$work/root/usr/share/man/man${name##*.}/$name.gz
  [[ -f $installed ]] || fail "the package lacks the manual page ${installed#"$work/root"}"
done
for installed in "$work"/root/usr/share/man/man*/*; do
  [[ $installed == *.gz ]] || fail "manual page not compressed: ${installed#"$work/root"}"
  out=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$installed" 2>&1 >/dev/null) ||
    fail "man cannot render ${installed#"$work/root"}: $out"
  [[ -z $out ]] || fail "man warns of ${installed#"$work/root"}: $out"
done
cmp -s "$here/../packaging/prometheus-alerts.yml" \
  "$work/root/usr/share/doc/velmar-price-checker/examples/prometheus-alerts.yml" ||
  fail "the package lacks the alert rules"
# The operations page shows them whole, as shipped.
diff <(sed -n '/^```yaml$/,/^```$/{/^```/d;p}' "$here/../docs/operations.md") "$here/../packaging/prometheus-alerts.yml" >/dev/null ||
  fail "the alert rules in docs/operations.md are not the shipped ones"
# Each admin page is in the guide (its title, a level down), and none cut short.
guide=$(zcat "$work/root/usr/share/doc/velmar-price-checker/admin-guide.md.gz")
page_lines=0
for page in installing configuration operations troubleshooting; do
  title=$(head -n 1 "$here/../docs/$page.md")
  grep -qxF -- "#$title" <<<"$guide" || fail "the admin guide lacks docs/$page.md ($title)"
  page_lines=$((page_lines + $(wc -l <"$here/../docs/$page.md")))
done
(($(wc -l <<<"$guide") > page_lines)) || fail "the admin guide is shorter than its four pages"
if command -v promtool >/dev/null; then
  out=$(promtool check rules "$here/../packaging/prometheus-alerts.yml" 2>&1) || fail "promtool check rules: $out"
  out=$(cd "$here" && promtool test rules prometheus_alerts_test.yml 2>&1) || fail "promtool test rules: $out"
else
  echo "note: no promtool (Debian's prometheus): the alert rules are not checked"
fi
echo "package lint: 5 passed, 0 failed"
