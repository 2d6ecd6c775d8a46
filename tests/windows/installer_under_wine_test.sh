#!/usr/bin/env bash
# The installer under wine, in a wine prefix of its own (what it writes into
# the registry would reach every other test): a silent install puts the
# kiosk into Program Files with the example settings, the shipped client,
# the licences, a Start-menu entry and an uninstaller; the installed kiosk
# answers a scan from the test server; a reinstall keeps an edited
# config.ini. Installed with /STARTATLOGON, a logon (wineboot, as wine
# simulates one) starts the watch and the kiosk; the kiosk ended is back
# within a few seconds; stopped (SIGSTOP) for longer than the hang bound it
# is ended and started again; merely busy inside a bounded scan it is left
# alone; an upgrade ends both. A silent uninstall removes the program and keeps the settings,
# and with /REMOVESETTINGS removes those too.
# Usage: installer_under_wine_test.sh SETUP_EXE WINE WINEPREFIX MAKE_DEMO_CATALOGUE FAULT_PROXY
# FB_TEST_HOST, FB_TEST_PORT and FB_TEST_PASSWORD name the test server.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../../scripts/virtual-display.sh"
source "$(dirname "$(readlink -f "$0")")/../kiosk_driving.sh"
setup=$(readlink -f "$1")
wine=$2
export WINEPREFIX=$3 WINEDEBUG=-all
make_catalogue=$(readlink -f "$4")
fault_proxy=$(readlink -f "$5")
source "$(dirname "$(readlink -f "$0")")/wine_driving.sh"
stage=$(mktemp -d)
proxy_pid=
installed="$WINEPREFIX/drive_c/Program Files/VelmarPriceChecker"
cleanup() {
  [[ -n $proxy_pid ]] && end_program "$proxy_pid" 1
  "$wineserver" -k 2>/dev/null || true
  rm -f "$installed/bin/dbConnection.ini" # it holds the test server's password
  stop_virtual_display
  rm -rf "$stage"
}
trap cleanup EXIT
win() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }

menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zentory Price Checker"
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmarPriceChecker'

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "installer under wine: creating the installer's wine prefix (once)"
  WINEDLLOVERRIDES='mscoree,mshtml=' "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
fi
# What an earlier run may have left.
if [[ -f $installed/uninstall.exe ]]; then
  win "C:\\Program Files\\VelmarPriceChecker\\uninstall.exe" /S /REMOVESETTINGS '_?=C:\Program Files\VelmarPriceChecker' || true
fi
rm -rf "$installed"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

# The installer waits for its uninstaller's copy in the temporary folder; a
# silent run returns once the work is done.
install() {
  win "$setup" /S "$@"
  # Bounded: a watch the installer failed to end would keep wine up for ever.
  timeout 60 "$wineserver" -w || fail "wine's processes went on after the install"
}

echo "installer under wine: a silent install"
started=$(date +%s)
install
echo "measured: the silent install took $(($(date +%s) - started)) s, $(du -sk "$installed" | cut -f1) KiB installed"
for file in VelmarPriceChecker.exe price-lookup.exe price-checker-watch.exe uninstall.exe \
  Qt6Core.dll platforms/qwindows.dll firebird/fbclient.dll firebird/firebird.msg \
  licences/firebird/IPLicense.txt bin/config.ini bin/dbConnection.ini; do
  [[ -f $installed/$file ]] || fail "the install has no $file"
done
[[ -f "$menu/Zentory Price Checker.lnk" ]] || fail "no Start-menu entry"
win reg query "$uninstall_key" /v UninstallString | grep -q 'uninstall.exe' ||
  fail "no uninstall entry in the registry"
if win reg query "$run_key" /v VelmarPriceChecker | grep -q watch; then
  fail "started at logon without /STARTATLOGON"
fi
acl=$(win icacls 'C:\Program Files\VelmarPriceChecker\bin\dbConnection.ini' || true)
echo "installer under wine: icacls shows for dbConnection.ini: ${acl:-nothing}"

echo "installer under wine: the installed kiosk answers a scan"
chmod 755 "$stage"
mkdir -m 777 "$stage/db"
"$make_catalogue" "$stage/db/catalogue.fdb" 10 >/dev/null
chmod 666 "$stage/db/catalogue.fdb"
# connection_timeout $1; port $2 (the test server's when not given).
write_connection() {
  printf '[CONNECTION]\r\ndatabase=%s\r\nuser_id=SYSDBA\r\npassword=%s\r\ndata_source=%s\r\nport=%s\r\nProtocol=TCPIP\r\nconnection_timeout=%s\r\n' \
    "$stage/db/catalogue.fdb" "$FB_TEST_PASSWORD" "$FB_TEST_HOST" "${2:-$FB_TEST_PORT}" "$1" \
    >"$installed/bin/dbConnection.ini"
}
write_connection 3
win reg add 'HKCU\Environment' /v QT_LOGGING_RULES /t REG_SZ /d 'kiosk.scan.debug=true' /f >/dev/null
"$wineserver" -w
start_virtual_display 1366x768
log=$stage/kiosk.log
(cd "$installed" && exec env DISPLAY="$VIRTUAL_DISPLAY" WINEDEBUG=-all,trace+eventlog,warn+eventlog \
  "$wine" VelmarPriceChecker.exe) >"$log" 2>&1 &
kiosk_pid=$!
if wait_for_log 'kiosk.screen: covering screen' 1 120; then
  sleep 1
  scan 4601234000017
  wait_for_log 'kiosk.scan: code [\\]*"4601234000017[\\]*": found' 1 30 ||
    fail "the installed kiosk did not answer a scan: $(grep -a kiosk "$log" | tail -n 5)"
else
  fail "the installed kiosk did not start"
fi
end_program "$kiosk_pid" 5
"$wineserver" -k || true
"$wineserver" -w

echo "installer under wine: a reinstall keeps the shop's config.ini"
printf '[MAIN]\r\n; edited by the shop\r\ncurrency_name=UZS\r\n' >"$installed/bin/config.ini"
install /STARTATLOGON
grep -q 'edited by the shop' "$installed/bin/config.ini" || fail "the reinstall replaced config.ini"
grep -q "$FB_TEST_PORT" "$installed/bin/dbConnection.ini" || fail "the reinstall replaced dbConnection.ini"
win reg query "$run_key" /v VelmarPriceChecker | grep -q 'price-checker-watch.exe' ||
  fail "/STARTATLOGON put nothing into $run_key"

echo "installer under wine: started at logon, restarted when it ends or hangs"
# A short hang bound for the test, where a shop keeps the 90 s; the admin
# gives it the same way.
hang=8
win reg add "$run_key" /v VelmarPriceChecker /t REG_SZ \
  /d "\"C:\\Program Files\\VelmarPriceChecker\\price-checker-watch.exe\" --hang-seconds $hang" /f >/dev/null
"$wineserver" -w
log=$stage/logon.log
# wineboot is wine's start of a session: it runs what the Run key names.
(exec env DISPLAY="$VIRTUAL_DISPLAY" WINEDEBUG=-all,trace+eventlog,warn+eventlog "$wine" wineboot) >"$log" 2>&1 &
logon_pid=$!
kiosk_started() { wait_for_log 'watch: started the kiosk, process' "$1" "$2"; }
# The Linux process of the kiosk this prefix runs.
kiosk_process() {
  local pid
  for pid in $(pgrep -f 'VelmarPriceChecker\.exe' || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
if kiosk_started 1 120 && wait_for_log 'kiosk.screen: covering screen' 1 60; then
  echo "installer under wine: the logon started the watch and the kiosk"
  pid=$(kiosk_process) || fail "no kiosk process found"
  ended=$(date +%s%N)
  kill -KILL "$pid"
  if kiosk_started 2 20; then
    echo "measured: the kiosk killed was started again after $((($(date +%s%N) - ended) / 1000000)) ms"
  else
    fail "the kiosk killed was not started again"
  fi
  wait_for_log 'kiosk.screen: covering screen' 2 60 || fail "the kiosk started again shows no window"
  sleep 2

  # Busy inside a bounded scan (a server that never answers, for a bound
  # shorter than the watch's): left alone.
  coproc PROXY { exec "$fault_proxy" silent; }
  proxy_pid=$PROXY_PID
  read -r proxy_port <&"${PROXY[0]}"
  write_connection $((hang - 3)) "$proxy_port"
  scan 4601234000017
  wait_for_log 'kiosk.message: message box: ' 1 $((hang + 10)) || fail "no box after the silent server"
  sleep 2
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
  if wait_for_log "watch: the kiosk's window has not answered" 1 1; then
    fail "the watch ended a kiosk busy inside a bounded scan"
  fi
  if kiosk_started 3 1; then fail "the kiosk busy in a bounded scan was started again"; fi

  # Stopped for longer than the bound: ended and started again.
  pid=$(kiosk_process) || fail "no kiosk process found"
  stopped=$(date +%s%N)
  kill -STOP "$pid"
  if wait_for_log "watch: the kiosk's window has not answered for $hang s" 1 $((hang + 20)); then
    echo "measured: the stopped kiosk was ended after $((($(date +%s%N) - stopped) / 1000000)) ms (bound $hang s)"
  else
    fail "the stopped kiosk was not ended"
  fi
  kill -CONT "$pid" 2>/dev/null || true
  kiosk_started 3 20 || fail "the stopped kiosk was not started again"

  # An upgrade while they run ends the watch and the kiosk. (Wine does not
  # hold a running program's file as Windows does: that part is not seen.)
  wait_for_log 'kiosk.screen: covering screen' 3 60 || fail "the kiosk started again shows no window"
  install
  sleep 3
  if kiosk_started 4 1; then fail "the watch went on after the upgrade"; fi
  if kiosk_process >/dev/null; then fail "the kiosk went on after the upgrade"; fi
  grep -a 'watch: ' "$log" | sed 's/^.*ReportEventW L"/  /; s/"$//'
else
  fail "the logon did not start the watch and the kiosk: $(grep -a 'watch\|kiosk' "$log" | tail -n 5)"
fi
if grep -a -q -F -- "$FB_TEST_PASSWORD" "$stage"/*.log; then fail "the password reached the log"; fi
"$wineserver" -k || true
wait "$logon_pid" 2>/dev/null || true
"$wineserver" -w

echo "installer under wine: a silent uninstall keeps the settings, /REMOVESETTINGS removes them"
win "C:\\Program Files\\VelmarPriceChecker\\uninstall.exe" /S
"$wineserver" -w
for _ in $(seq 1 100); do [[ -f $installed/uninstall.exe ]] || break; sleep 0.2; done
[[ ! -e $installed/VelmarPriceChecker.exe && ! -e $installed/firebird && ! -e $installed/uninstall.exe ]] ||
  fail "the uninstall left the program: $(ls "$installed")"
grep -q 'edited by the shop' "$installed/bin/config.ini" 2>/dev/null || fail "the uninstall removed the settings"
[[ ! -e $menu ]] || fail "the uninstall left the Start-menu entry"
if win reg query "$run_key" /v VelmarPriceChecker | grep -q watch; then fail "the uninstall left the logon entry"; fi
install
win "C:\\Program Files\\VelmarPriceChecker\\uninstall.exe" /S /REMOVESETTINGS
"$wineserver" -w
for _ in $(seq 1 100); do [[ -e $installed ]] || break; sleep 0.2; done
[[ ! -e $installed ]] || fail "/REMOVESETTINGS left $(ls -R "$installed")"

echo "installer under wine: $failures failed"
((failures == 0))
