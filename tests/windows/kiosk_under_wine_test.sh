#!/usr/bin/env bash
# The Windows kiosk under wine on a virtual display, from the folder a shop
# unzips: it starts full screen on the scan page with its settings in bin\;
# a code typed from outside with Enter, while no fbclient.dll is beside it,
# in its firebird\ folder or on the path, gives the connection box naming
# fbclient.dll; after OK the
# next scan gives the box again (the kiosk still takes the scanner's keys).
# price-lookup.exe tells its version, shows the settings without the
# password, takes a code in Cyrillic letters, and reports a server port that
# refuses with Winsock's words.
# With speak=1 the kiosk asks Windows for a Russian voice, which wine has
# not: it says so once in the log and answers each scan as without speech.
# The log is read from the Windows event log, which wine prints.
# Usage: kiosk_under_wine_test.sh UNZIPPED_FOLDER WINE [SCREENSHOT_FOLDER]
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../../scripts/virtual-display.sh"
source "$(dirname "$(readlink -f "$0")")/../kiosk_driving.sh"
unzipped=$(readlink -f "$1")
wine=$2
shots=${3:-}
source "$(dirname "$(readlink -f "$0")")/wine_driving.sh"
stage=$(mktemp -d)
kiosk_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 5 && "$wineserver" -k
  stop_virtual_display
  rm -rf "$stage"
}
trap cleanup EXIT

cp -r "$unzipped" "$stage/kiosk"
# Without the client the zip ships, as on a computer where it was deleted.
rm -rf "$stage/kiosk/firebird"
if [[ -n $(find "$stage/kiosk" -iname fbclient.dll) ]]; then
  echo "the folder holds an fbclient.dll: this test needs a machine without it" >&2
  exit 1
fi
secret=never-shown-$$
printf '[CONNECTION]\r\ndatabase=C:\\no-such\\catalogue.fdb\r\nuser_id=SYSDBA\r\npassword=%s\r\ndata_source=\r\nProtocol=Local\r\n' \
  "$secret" >"$stage/kiosk/bin/dbConnection.ini"
printf 'speak=1\r\n' >>"$stage/kiosk/bin/config.ini" # [MAIN] is its last section
log=$stage/kiosk.log

run_kiosk() { # $1: the screenshots' suffix
  local suffix=$1
  start_virtual_display 1366x768
  # Wine's event log prints each line: informational ones as traces,
  # warnings (every message box) as warnings.
  (cd "$stage/kiosk" && exec env DISPLAY="$VIRTUAL_DISPLAY" \
    WINEDEBUG=-all,trace+eventlog,warn+eventlog "$wine" VelmarPriceChecker.exe) >"$log" 2>&1 &
  kiosk_pid=$!
  # Wine's first start in a prefix takes a while; later ones a few seconds.
  if ! wait_for_log 'kiosk.screen: covering screen' 1 120; then
    fail "the kiosk did not start:" && cat "$log" >&2
    return
  fi
  local window geometry
  window=$(wait_for_window 'Price Checker' 20) || { fail "no kiosk window"; return; }
  geometry=$(DISPLAY=$VIRTUAL_DISPLAY xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
  # Scaled, the logical size rounds up by a pixel.
  [[ $geometry =~ ^136[67]x76[89]$ ]] || fail "the window is $geometry, not the whole 1366x768 screen"
  sleep 1 # the first frame is drawn
  screenshot "windows-scan-page-1366x768$suffix.png"
  local box='kiosk.message: message box: Cannot load the Firebird client library fbclient.dll'
  scan 4601234000017
  wait_for_log "$box" 1 30 || { fail "no connection box naming fbclient.dll after a scan"; return; }
  sleep 1
  screenshot "windows-connection-box-1366x768$suffix.png"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return # OK
  sleep 0.5
  scan 4601234000024
  wait_for_log "$box" 2 30 || fail "the scan after the box was lost"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
  if grep -a -q -- "$secret" "$log"; then fail "the password reached the log"; fi
  local silent
  silent=$(grep -a -c 'kiosk.speech: no speech' "$log" || true)
  [[ $silent -eq 1 ]] || fail "the missing voice was logged $silent times, not once"
  end_program "$kiosk_pid" 5
  kiosk_pid=
  "$wineserver" -k || true
  stop_virtual_display
}

echo "kiosk under wine: scan page, a scan without fbclient.dll, and the next scan"
set_dpi 96
run_kiosk ""
if [[ -n $shots ]]; then
  echo "kiosk under wine: again with Windows' display scaling at 150 %, for the pictures"
  set_dpi 144
  run_kiosk "-scale1.5"
  set_dpi 96
fi

echo "price-lookup.exe under wine"
lookup() { (cd "$stage/kiosk" && WINEDEBUG=-all "$wine" price-lookup.exe "$@" 2>&1) | tr -d '\r'; }
version=$(lookup --version)
[[ $version =~ ^price-lookup\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
shown=$(lookup --show-settings)
grep -q -F 'settings folder: ' <<<"$shown" && grep -q -F 'password = ********' <<<"$shown" ||
  fail "--show-settings printed: $shown"
if grep -q -F "$secret" <<<"$shown"; then fail "--show-settings printed the password"; fi
# A code with Cyrillic letters reaches the lookup as typed on a Russian
# Windows, whose narrow arguments are in code page 1251 (wine takes it from
# the locale), and its answer names the missing client library.
answer=$(LC_ALL=ru_RU.UTF-8 lookup --json ЯБЛОКО-1) || true
[[ $answer == '{"code":"ЯБЛОКО-1","error":"Cannot load the Firebird client library fbclient.dll'* ]] ||
  fail "--json ЯБЛОКО-1 printed: $answer"
# A port nothing listens on: the Winsock race reports the refusal before the
# client library is asked for (it is not there).
printf '[CONNECTION]\r\ndatabase=x.fdb\r\nuser_id=SYSDBA\r\ndata_source=127.0.0.1\r\nport=1\r\nProtocol=TCPIP\r\nconnection_timeout=5\r\n' \
  >"$stage/kiosk/bin/dbConnection.ini"
status=0
refused=$(lookup --connect-only) || status=$?
[[ $status -eq 1 && $refused == *'Unable to complete network request to host "127.0.0.1"'*'Failed to establish a connection'* ]] ||
  fail "--connect-only to a closed port: status $status: $refused"

echo "kiosk under wine: $failures failed"
((failures == 0))
