#!/usr/bin/env bash
# The real kiosk program on a bare X server (no window manager): it takes the
# keyboard, a scanned code and Enter show the product, and SIGTERM ends it
# even after the in-process database engine has taken over the signal.
# Usage: kiosk_process_test.sh KIOSK MAKE_DEMO_CATALOGUE
set -euo pipefail
kiosk=$(readlink -f "$1")
make_catalogue=$(readlink -f "$2")
stage=$(mktemp -d)
xvfb_pid= kiosk_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && kill -KILL "$kiosk_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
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

display=":$((200 + RANDOM % 100))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

(cd / && DISPLAY=$display QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec "$stage/VelmarPriceChecker") >/dev/null 2>&1 &
kiosk_pid=$!
window=
for _ in $(seq 1 100); do
  window=$(DISPLAY=$display xdotool search --name "Zentory - Price Checker" 2>/dev/null | head -n 1) && [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || fail "no kiosk window"
sleep 1
geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window")
[[ $geometry == *"Geometry: 800x600"* ]] || fail "window does not cover the screen: $geometry"

DISPLAY=$display xdotool type --delay 10 4601234000017
DISPLAY=$display xdotool key Return
sleep 1.5
DISPLAY=$display import -window root "$stage/result.png"
# The price line of the result page holds dark pixels; the scan page's does not.
dark=$(convert "$stage/result.png" -crop 800x120+0+40 -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
(( dark > 2000 )) || fail "no price shown after the scan ($dark dark pixels)"

kill -TERM "$kiosk_pid"
for _ in $(seq 1 30); do kill -0 "$kiosk_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kiosk_pid" 2>/dev/null && fail "the kiosk ignored SIGTERM"
wait "$kiosk_pid" || fail "the kiosk ended with status $?"
kiosk_pid=
echo "kiosk process: 1 passed, 0 failed"
