#!/usr/bin/env bash
# The scanner is never lost. The real kiosk runs on a bare X server, under
# weston's kiosk shell and under weston's desktop shell (both nested on Xvfb);
# keys come from outside the program, as a scanner's do. After each kind of
# message box (connection error, lookup error, unreadable settings file) is
# closed with Enter, the next scan must show its product with nobody touching
# the screen, and under weston the hidden entry fields must never ask for text
# input (which calls up the on-screen keyboard).
# Usage: scanner_focus_test.sh KIOSK MAKE_DEMO_CATALOGUE MAKE_EMPTY_DATABASE
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../scripts/virtual-display.sh"
source "$(dirname "$(readlink -f "$0")")/kiosk_driving.sh"
kiosk=$(readlink -f "$1")
make_catalogue=$(readlink -f "$2")
make_empty=$(readlink -f "$3")
stage=$(mktemp -d)
kiosk_pid=
weston_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 2
  [[ -n $weston_pid ]] && end_program "$weston_pid" 2
  stop_virtual_display
  [[ -n ${KEEP_STAGE:-} ]] && echo "stage kept: $stage" || rm -rf "$stage"
}
trap cleanup EXIT
failures=0
passes=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cp "$kiosk" "$stage/VelmarPriceChecker"
mkdir -p "$stage/bin" "$stage/run"
chmod 700 "$stage/run"
"$make_catalogue" "$stage/catalogue.fdb" 10 >/dev/null
# A catalogue without its tables: the statement fails, the default handler shows it.
"$make_empty" "$stage/no-tables.fdb"
connection_ini() {
  printf '[CONNECTION]\ndatabase=%s\nuser_id=SYSDBA\ndata_source=\nProtocol=Local\n' "$1"
}
use_catalogue() {
  rm -rf "$stage/bin/dbConnection.ini"
  connection_ini "$1" >"$stage/bin/dbConnection.ini"
}
printf '[MAIN]\ncurrency_name=UZS\n' >"$stage/bin/config.ini"

# One scan after each kind of box; $1 names the session in the messages.
drive_kiosk() {
  local session=$1 found='kiosk.scan: code "4601234000017": found' boxes=0 scans=1
  wait_for_log 'kiosk.screen: covering screen' 1 || { fail "$session: the kiosk did not start"; return; }
  sleep 1 # the first frame reaches the compositor
  scan 4601234000017
  wait_for_log "$found" 1 || { fail "$session: the first scan shows nothing"; return; }
  for kind in connection lookup settings; do
    case $kind in
    connection) use_catalogue "$stage/no-such-catalogue.fdb" ;;
    lookup) use_catalogue "$stage/no-tables.fdb" ;;
    settings) rm -f "$stage/bin/dbConnection.ini" && mkdir "$stage/bin/dbConnection.ini" ;;
    esac
    scan 4601234000024
    boxes=$((boxes + 1))
    wait_for_log 'kiosk.message: .*box:' $boxes || { fail "$session: no box for the $kind error"; return; }
    sleep 0.5
    DISPLAY=$VIRTUAL_DISPLAY xdotool key Return # closes the box
    use_catalogue "$stage/catalogue.fdb"
    scan 4601234000017
    scans=$((scans + 1))
    if wait_for_log "$found" $scans; then
      passes=$((passes + 1))
    else
      fail "$session: the scan after the $kind error box was lost"
      return
    fi
  done
  # Weston shows its input panel only for a text input activated on a surface
  # (v1 "activate", later versions "enable"); a bare show_input_panel is kept
  # pending and never shown.
  local asked
  asked=$(grep -a -o -E 'zwp_text_input_v[0-9]+@[0-9]+\.(activate|enable)\(.*' "$log" || true)
  if [[ -n $asked ]]; then
    fail "$session: a hidden entry field asked for text input (on-screen keyboard): ${asked%%$'\n'*}"
  else
    passes=$((passes + 1))
  fi
}

start_kiosk() {
  log=$stage/$1.log
  use_catalogue "$stage/catalogue.fdb"
  shift
  (cd / && exec env QT_LOGGING_RULES='kiosk.scan.debug=true' LC_ALL=C.UTF-8 "$@" \
    "$stage/VelmarPriceChecker") >"$log" 2>&1 &
  kiosk_pid=$!
}

stop_kiosk() {
  end_program "$kiosk_pid" 2
  kiosk_pid=
}

echo "scanner focus: bare X server"
start_virtual_display 800x600
start_kiosk bare-x DISPLAY="$VIRTUAL_DISPLAY" QT_QPA_PLATFORM=xcb
drive_kiosk "bare X"
stop_kiosk
stop_virtual_display

for shell in kiosk-shell desktop-shell; do
  echo "scanner focus: weston $shell, nested on Xvfb"
  start_virtual_display 1024x768
  socket=wayland-kiosk-test-$$
  DISPLAY=$VIRTUAL_DISPLAY XDG_RUNTIME_DIR=$stage/run \
    weston --backend=x11-backend.so --shell="$shell.so" --socket="$socket" \
    --width=800 --height=600 --idle-time=0 --no-config --use-pixman >"$stage/weston-$shell.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 1 100); do
    [[ -S $stage/run/$socket ]] && break
    sleep 0.1
  done
  # Keys go to the X window under the pointer: weston's own.
  DISPLAY=$VIRTUAL_DISPLAY xdotool mousemove 400 300
  start_kiosk "weston-$shell" XDG_RUNTIME_DIR="$stage/run" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client
  drive_kiosk "weston $shell"
  # A frameless window draws no decoration: asking whether it could loaded
  # the GPU's EGL driver, 50 MB of a kiosk's memory for nothing.
  if grep -q -E 'libEGL_mesa|_dri\.so' "/proc/$kiosk_pid/maps"; then
    fail "weston $shell: the kiosk loaded the GPU's EGL driver"
  else
    passes=$((passes + 1))
  fi
  stop_kiosk
  end_program "$weston_pid" 2
  weston_pid=
  stop_virtual_display
done

echo "scanner focus: $passes passed, $failures failed"
((failures == 0))
