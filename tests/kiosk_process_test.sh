#!/usr/bin/env bash
# The real kiosk program on a bare X server (no window manager): it covers the
# screen and takes the keyboard, a scanned code and Enter show the product,
# and SIGTERM ends it even after the in-process database engine has taken
# the signal over, and even while a scan waits on a server that never answers.
# The client library is loaded at the first scan, not at the start; where it
# cannot be loaded, the kiosk starts all the same and each scan's box names it.
# Usage: kiosk_process_test.sh KIOSK MAKE_DEMO_CATALOGUE FAULT_PROXY
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../scripts/virtual-display.sh"
source "$(dirname "$(readlink -f "$0")")/kiosk_driving.sh"
kiosk=$(readlink -f "$1")
make_catalogue=$(readlink -f "$2")
fault_proxy=$(readlink -f "$3")
stage=$(mktemp -d)
kiosk_pid=
proxy_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 1
  [[ -n $proxy_pid ]] && end_program "$proxy_pid" 1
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
start_kiosk() {
  (cd / && DISPLAY=$VIRTUAL_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec "$stage/VelmarPriceChecker") \
    >/dev/null 2>&1 &
  kiosk_pid=$!
  window=$(wait_for_window "Zentory - Price Checker" 30) || fail "no kiosk window"
}
# Waits up to $1 seconds for the kiosk to end; sets status.
wait_for_kiosk_end() {
  for _ in $(seq 1 $(($1 * 10))); do
    kill -0 "$kiosk_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$kiosk_pid" 2>/dev/null && return 1
  status=0
  wait "$kiosk_pid" || status=$?
  kiosk_pid=
}
start_kiosk

# Sized to the screen by the kiosk itself: no window manager does it here.
covered=
for _ in $(seq 1 100); do
  [[ $(DISPLAY=$VIRTUAL_DISPLAY xdotool getwindowgeometry "$window") == *"Geometry: 800x600"* ]] &&
    covered=yes && break
  sleep 0.1
done
[[ -n $covered ]] || fail "the window does not cover the screen"
sleep 0.5
client_loaded() { grep -q 'libfbclient' "/proc/$kiosk_pid/maps"; }
! client_loaded || fail "the client library was loaded at the start"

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
client_loaded || fail "the scan found its product without the client library loaded"

kill -TERM "$kiosk_pid"
wait_for_kiosk_end 10 || fail "the kiosk ignored SIGTERM"
((status == 0)) || fail "the kiosk ended with status $status"

# A server that accepts and never answers holds a scan for up to 15 s;
# SIGTERM ends the kiosk meanwhile all the same.
coproc PROXY { exec "$fault_proxy" silent; }
proxy_pid=$PROXY_PID
read -r proxy_port <&"${PROXY[0]}"
printf '[CONNECTION]\ndatabase=/catalogue.fdb\nuser_id=SYSDBA\ndata_source=127.0.0.1\nport=%s\nProtocol=TCPIP\n' \
  "$proxy_port" >"$stage/bin/dbConnection.ini"
start_kiosk
sleep 0.5
DISPLAY=$VIRTUAL_DISPLAY xdotool type --delay 10 4601234000017
DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
sleep 1
kill -TERM "$kiosk_pid"
wait_for_kiosk_end 5 || fail "the kiosk ignored SIGTERM while a scan waited on a silent server"

# A client library that cannot be loaded (an empty file found first): the
# kiosk starts, and every scan says in its box what is missing.
mkdir "$stage/broken-client"
: >"$stage/broken-client/libfbclient.so.2"
log=$stage/kiosk.log
(cd / && DISPLAY=$VIRTUAL_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  LD_LIBRARY_PATH="$stage/broken-client" exec "$stage/VelmarPriceChecker") >"$log" 2>&1 &
kiosk_pid=$!
wait_for_window "Zentory - Price Checker" 30 >/dev/null || fail "no kiosk window without a client library"
sleep 0.5
for n in 1 2; do
  scan 4601234000017
  wait_for_log 'message box: Cannot load the Firebird client library libfbclient.so.2' $n ||
    fail "scan $n without a client library: no box naming it"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
done
end_program "$kiosk_pid" 2
kiosk_pid=
echo "kiosk process: 4 passed, 0 failed"
