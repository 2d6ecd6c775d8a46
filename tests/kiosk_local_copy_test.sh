#!/usr/bin/env bash
# The kiosk as built answers from a local copy: it starts price-lookup from
# its own folder, so the build must put it there, as the package does. The
# programs of the kiosk's build folder are copied, as a shop's folder holds
# them, beside settings of the test's own; price-snapshot from the build
# tree makes the copy of a demo catalogue, which then goes missing, and a
# scan on a bare X server must show the product from the copy. A second scan
# goes to the copy at once, the server being known to be down.
# Usage: kiosk_local_copy_test.sh KIOSK MAKE_DEMO_CATALOGUE PRICE_SNAPSHOT
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../scripts/virtual-display.sh"
source "$(dirname "$(readlink -f "$0")")/kiosk_driving.sh"
kiosk=$(readlink -f "$1")
make_catalogue=$(readlink -f "$2")
snapshot=$(readlink -f "$3")
stage=$(mktemp -d)
kiosk_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 2
  stop_virtual_display
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "kiosk local copy: the programs of $(dirname "$kiosk")"
find "$(dirname "$kiosk")" -maxdepth 1 -type f -perm -u+x -exec cp {} "$stage/" \;
ls "$stage"
mkdir "$stage/bin"
"$make_catalogue" "$stage/catalogue.fdb" 10 >/dev/null
connect_to() {
  printf '[CONNECTION]\ndatabase=%s\nuser_id=SYSDBA\ndata_source=\nProtocol=Local\n' "$1" \
    >"$stage/bin/dbConnection.ini"
}
connect_to "$stage/catalogue.fdb"
printf '[MAIN]\ncurrency_name=UZS\noffline_snapshot=%s\n' "$stage/copy.fdb" >"$stage/bin/config.ini"
"$snapshot" --settings "$stage/bin" || fail "price-snapshot made no copy"
connect_to "$stage/gone.fdb"

start_virtual_display 800x600
log=$stage/kiosk.log
(cd / && DISPLAY=$VIRTUAL_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  QT_LOGGING_RULES='kiosk.scan.debug=true' exec "$stage/VelmarPriceChecker") >"$log" 2>&1 &
kiosk_pid=$!
wait_for_log 'kiosk.screen: covering screen' 1 30 || fail "the kiosk did not start"
sleep 0.5 # the first frame
for n in 1 2; do
  scan 4601234000017
  # A connection that fails at once, then the copy's own process: well within 20 s.
  if ! wait_for_log 'kiosk.scan: code "4601234000017": found in the local copy' $n; then
    grep -a -E 'local copy|message box' "$log" >&2 || true
    fail "scan $n was not answered from the local copy"
  fi
done
if grep -a -q 'message box' "$log"; then
  fail "a box was shown: $(grep -a 'message box' "$log")"
fi
end_program "$kiosk_pid" 2
kiosk_pid=
echo "kiosk local copy: 2 scans answered from the copy"
