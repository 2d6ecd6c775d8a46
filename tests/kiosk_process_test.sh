#!/usr/bin/env bash
# The real kiosk program on a bare X server (no window manager): it covers the
# screen and takes the keyboard, a scanned code and Enter show the product,
# and SIGTERM ends it even after the in-process database engine has taken
# the signal over.
# Usage: kiosk_process_test.sh KIOSK MAKE_DEMO_CATALOGUE
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../scripts/virtual-display.sh"
kiosk=$(readlink -f "$1")
make_catalogue=$(readlink -f "$2")
stage=$(mktemp -d)
kiosk_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 1
  stop_virtual_display
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$kiosk" "$stage/VelmarPriceChecker"
mkdir -p "$stage/bin"
"$make_catalogue" "$stage/catalogue.fdb" 10 >/dev/null
printf '[CONNECTION]\ndatabase=%s\nuser_id=SYSDBA\ndata_source=\nProtocol=Local\n' "$stage/catalogue.fdb" \
  >"$stage/bin/dbConnection.ini"
printf '[MAIN]\ncurrency_name=UZS\n' >"$stage/bin/config.ini"

start_virtual_display 800x600
(cd / && DISPLAY=$VIRTUAL_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec "$stage/VelmarPriceChecker") \
  >/dev/null 2>&1 &
kiosk_pid=$!
window=$(wait_for_window "Zentory - Price Checker" 30) || fail "no kiosk window"

# Sized to the screen by the kiosk itself: no window manager does it here.
covered=
for _ in $(seq 1 100); do
  [[ $(DISPLAY=$VIRTUAL_DISPLAY xdotool getwindowgeometry "$window") == *"Geometry: 800x600"* ]] &&
    covered=yes && break
  sleep 0.1
done
[[ -n $covered ]] || fail "the window does not cover the screen"
sleep 0.5

DISPLAY=$VIRTUAL_DISPLAY xdotool type --delay 10 4601234000017
DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
# The price line of the result page is dark with large digits; the scan page
# has nothing there.
shown=
for _ in $(seq 1 100); do
  DISPLAY=$VIRTUAL_DISPLAY import -window root "$stage/screen.png"
  dark=$(convert "$stage/screen.png" -crop 800x120+0+40 -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
  ((dark > 2000)) && shown=yes && break
  sleep 0.2
done
[[ -n $shown ]] || fail "no price shown after the scan"

kill -TERM "$kiosk_pid"
for _ in $(seq 1 100); do
  kill -0 "$kiosk_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$kiosk_pid" 2>/dev/null && fail "the kiosk ignored SIGTERM"
status=0
wait "$kiosk_pid" || status=$?
kiosk_pid=
((status == 0)) || fail "the kiosk ended with status $status"
echo "kiosk process: 1 passed, 0 failed"
