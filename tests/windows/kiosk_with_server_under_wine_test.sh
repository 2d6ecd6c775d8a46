#!/usr/bin/env bash
# The Windows kiosk under wine on a virtual display, from the folder a shop
# unzips, answering scans from the test server over TCP through the
# Firebird client it ships (firebird\fbclient.dll), with a connection per
# scan and kept open: a found code shows its price page, a second scan while
# it shows is answered, an unknown code brings the prompt back, the price
# page returns to the prompt after 10 s. An edit of dbConnection.ini takes
# effect at the next scan; the metrics file is written and replaced; the
# event log has a line for each scan and failure and never the password.
# Faults through the suite's fault proxy are given up at their bounds and
# the next scan works. The user's regional settings are Russian, whose
# separators the price shows.
# A client the shop installed is used before the one shipped.
# Usage: kiosk_with_server_under_wine_test.sh UNZIPPED_FOLDER WINE MAKE_DEMO_CATALOGUE FAULT_PROXY
#        [SCREENSHOT_FOLDER]
# FB_TEST_HOST, FB_TEST_PORT and FB_TEST_PASSWORD name the test server.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../../scripts/virtual-display.sh"
source "$(dirname "$(readlink -f "$0")")/../kiosk_driving.sh"
unzipped=$(readlink -f "$1")
wine=$2
make_catalogue=$(readlink -f "$3")
fault_proxy=$(readlink -f "$4")
shots=${5:-}
source "$(dirname "$(readlink -f "$0")")/wine_driving.sh"
stage=$(mktemp -d)
# Where Firebird's installer records the client's folder.
firebird_key='HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances'
kiosk_pid=
proxy_pids=()
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 5 && "$wineserver" -k
  for pid in "${proxy_pids[@]}"; do end_program "$pid" 1; done
  WINEDEBUG=-all "$wine" reg delete 'HKCU\Environment' /v QT_LOGGING_RULES /f >/dev/null 2>&1 || true
  WINEDEBUG=-all "$wine" reg delete "$firebird_key" /f >/dev/null 2>&1 || true
  stop_virtual_display
  rm -rf "$stage"
}
trap cleanup EXIT

cp -r "$unzipped" "$stage/kiosk"
# The scan lines are debug lines, asked for as an admin would: wine passes
# no QT_ variable of Linux's on, so through the user's environment in the
# registry.
WINEDEBUG=-all "$wine" reg add 'HKCU\Environment' /v QT_LOGGING_RULES /t REG_SZ \
  /d 'kiosk.scan.debug=true' /f >/dev/null 2>&1
"$wineserver" -w # wine's desktop keeps the display it first saw until the prefix's last process ends
# The demo catalogue, made embedded here and opened by the server's own
# user through the server.
chmod 755 "$stage"
mkdir -m 777 "$stage/db"
"$make_catalogue" "$stage/db/catalogue.fdb" 10 >/dev/null
chmod 666 "$stage/db/catalogue.fdb"
starts=0
metrics=$stage/metrics.prom

# The connection settings through port $1 with connection_timeout $2; the
# password from the environment into the file, never onto a command line.
write_connection() {
  printf '[CONNECTION]\r\ndatabase=%s\r\nuser_id=SYSDBA\r\npassword=%s\r\ndata_source=%s\r\nport=%s\r\nProtocol=TCPIP\r\nconnection_timeout=%s\r\n' \
    "$stage/db/catalogue.fdb" "$FB_TEST_PASSWORD" "$FB_TEST_HOST" "$1" "$2" >"$stage/kiosk/bin/dbConnection.ini"
}

# Starts a fault proxy in mode $1; sets proxy_port, proxy_pid and
# proxy_input, where a line changes its mode or drops its links.
start_proxy() {
  local fifo=$stage/proxy-${#proxy_pids[@]} holder
  mkfifo "$fifo.in"
  "$fault_proxy" "$1" <"$fifo.in" >"$fifo.out" &
  proxy_pid=$!
  proxy_pids+=("$proxy_pid")
  exec {holder}>"$fifo.in" # its standard input stays open while the test runs
  proxy_input=$holder
  for _ in $(seq 1 50); do [[ -s $fifo.out ]] && break; sleep 0.1; done
  proxy_port=$(head -n 1 "$fifo.out")
}

# Which page the screen shows: "result" (large dark digits in the price
# box at the top), "scan" (the prompt across the middle), or "other".
page() {
  DISPLAY=$VIRTUAL_DISPLAY import -window root "$stage/screen.png"
  local price prompt
  price=$(convert "$stage/screen.png" -crop 1366x150+0+45 -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
  prompt=$(convert "$stage/screen.png" -crop 1366x80+0+350 -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
  if ((price > 3000)); then echo result; elif ((prompt > 2000)); then echo scan; else echo other; fi
}
# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Waits up to $2 s for page $1.
wait_for_page() {
  for _ in $(seq 1 $(($2 * 5))); do
    [[ $(page) == "$1" ]] && return 0
    sleep 0.2
  done
  return 1
}
# Waits up to $3 s for the $2nd scan log line of code $1 with outcome $4
# (wine's trace of the event log puts a backslash before each quote).
wait_for_scan() {
  wait_for_log "kiosk.scan: code [\\]*\"$1[\\]*\": $4" "$2" "$3"
}

start_kiosk() { # extra arguments for the kiosk
  start_virtual_display 1366x768
  starts=$((starts + 1))
  log=$stage/kiosk-$starts.log # each start's lines counted apart
  # Russian regional settings for the user (wine takes them from LANG).
  (cd "$stage/kiosk" && exec env -u LC_ALL DISPLAY="$VIRTUAL_DISPLAY" LANG=ru_RU.UTF-8 \
    WINEDEBUG=-all,trace+eventlog,warn+eventlog \
    "$wine" VelmarPriceChecker.exe "$@") >>"$log" 2>&1 &
  kiosk_pid=$!
  wait_for_log 'kiosk.screen: covering screen' 1 120 || { fail "the kiosk did not start: $(cat "$log")"; return 1; }
  wait_for_window 'Price Checker' 20 >/dev/null || { fail "no kiosk window"; return 1; }
  wait_for_page scan 10 >/dev/null || fail "no scan page at the start"
}

stop_kiosk() {
  end_program "$kiosk_pid" 5
  kiosk_pid=
  "$wineserver" -k || true
  stop_virtual_display
}

box='kiosk.message: message box: '
for keep in 0 1; do
  echo "kiosk under wine with the server, keep_connection=$keep"
  printf '[MAIN]\r\nkeep_connection=%s\r\n' "$keep" >"$stage/kiosk/bin/config.ini"
  write_connection "$FB_TEST_PORT" 3
  rm -f "$metrics"
  start_kiosk --metrics-file "Z:${metrics//\//\\}" || continue
  scan 4601234000017
  wait_for_scan 4601234000017 1 30 found || fail "keep=$keep: no answer to a found code: $(cat "$log")"
  wait_for_page result 5 >/dev/null || fail "keep=$keep: no price page for a found code"
  [[ $keep == 0 ]] && screenshot windows-result-page-1366x768.png
  # A second scan while the price shows is answered.
  scan 4601234000024
  wait_for_scan 4601234000024 1 30 found || fail "keep=$keep: the scan while the price showed was lost"
  [[ $(page) == result ]] || fail "keep=$keep: no price page for the second scan"
  # The price page goes back to the prompt after 10 s.
  scan 4601234000017
  wait_for_scan 4601234000017 2 30 found || fail "keep=$keep: no answer to the third scan"
  shown=$(now_ms)
  if wait_for_page scan 16; then
    took=$(($(now_ms) - shown))
    echo "measured: keep_connection=$keep: the price page returned to the prompt after $took ms"
    # Timed from the scan's line seen in the log, which comes a moment late.
    ((took >= 8000 && took < 14000)) || fail "keep=$keep: the prompt came back after $took ms, not 10 s"
  else
    fail "keep=$keep: the price page did not return to the prompt"
  fi
  # An unknown code brings the prompt back at once.
  scan 4601234999999
  wait_for_scan 4601234999999 1 30 'not found (0 rows)' || fail "keep=$keep: no not-found line"
  [[ $(page) == scan ]] || fail "keep=$keep: the prompt did not come back after an unknown code"

  # The settings file's identity: an edit is read at the next scan.
  write_connection 1 3
  scan 4601234000017
  wait_for_log "${box}.*127.0.0.1" 1 30 || fail "keep=$keep: an edited port was not used at the next scan"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
  write_connection "$FB_TEST_PORT" 3
  sleep 0.3
  scan 4601234000017
  wait_for_scan 4601234000017 3 30 found || fail "keep=$keep: the settings put back were not used"

  # The metrics file: written, and replaced as the counts change.
  for _ in $(seq 1 80); do
    grep -q 'price_checker_scans_total{outcome="found"} 4' "$metrics" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'price_checker_scans_total{outcome="found"} 4' "$metrics" 2>/dev/null ||
    fail "keep=$keep: the metrics file has not the four found scans: $(cat "$metrics" 2>/dev/null)"
  grep -q 'price_checker_connection_failures_total 1' "$metrics" 2>/dev/null ||
    fail "keep=$keep: the metrics file has not the connection failure"
  if grep -a -q -F -- "$FB_TEST_PASSWORD" "$log" "$metrics"; then fail "keep=$keep: the password reached the log"; fi
  stop_kiosk
done

if [[ -n $shots ]]; then
  echo "kiosk under wine with the server: Windows' display scaling at 150 %, for the picture"
  printf '[MAIN]\r\n' >"$stage/kiosk/bin/config.ini"
  set_dpi 144
  if start_kiosk; then
    scan 4601234000017
    wait_for_scan 4601234000017 1 30 found && wait_for_page result 5 >/dev/null &&
      screenshot windows-result-page-1366x768-scale1.5.png || fail "150 %: no price page"
    stop_kiosk
  fi
  set_dpi 96
fi

# The separators of a price come from the user's regional settings: the
# Russian ones, and then the same locale with an admin's own separators.
echo "price-lookup.exe under wine: the separators of Windows' regional settings"
write_connection "$FB_TEST_PORT" 3
russian() { (cd "$stage/kiosk" && env -u LC_ALL LANG=ru_RU.UTF-8 WINEDEBUG=-all "$wine" "$@" 2>&1) | tr -d '\r'; }
answer=$(russian price-lookup.exe --json 4601234000024)
[[ $answer == *'"price":"1'$'\u00a0''234,5 сум"'* ]] || fail "Russian regional settings: $answer"
international='HKCU\Control Panel\International'
russian reg add "$international" /v sThousand /t REG_SZ /d "'" /f >/dev/null
russian reg add "$international" /v sDecimal /t REG_SZ /d . /f >/dev/null
answer=$(russian price-lookup.exe --json 4601234000024)
[[ $answer == *'"price":"1'"'"'234.5 сум"'* ]] || fail "the admin's own separators: $answer"
# Another locale's start rewrites the regional settings: the next Russian
# start finds Russia's own again.
(env -u LC_ALL LANG=C.UTF-8 WINEDEBUG=-all "$wine" reg query "$international" /v sDecimal >/dev/null 2>&1) || true
"$wineserver" -w

# Which client is used: a shop's own first, the copy shipped where it has
# none; a damaged one where Windows looks first is passed over.
echo "price-lookup.exe under wine: which Firebird client it uses"
client_in_use() {
  (cd "$stage/kiosk" && WINEDEBUG=-all "$wine" price-lookup.exe --show-settings 2>&1) |
    tr -d '\r' | sed -n 's/^Firebird client: //p'
}
used=$(client_in_use)
[[ $used == *'\kiosk\firebird\fbclient.dll' ]] || fail "without a client of the shop's: $used"
: >"$stage/kiosk/fbclient.dll"
used=$(client_in_use)
[[ $used == *'\kiosk\firebird\fbclient.dll' ]] || fail "a damaged fbclient.dll beside it was not passed over: $used"
rm "$stage/kiosk/fbclient.dll"
mkdir "$stage/shop-firebird"
cp "$stage/kiosk/firebird/fbclient.dll" "$stage/shop-firebird/"
WINEDEBUG=-all "$wine" reg add "$firebird_key" /v DefaultInstance /t REG_SZ \
  /d "Z:${stage//\//\\}\\shop-firebird\\" /f >/dev/null 2>&1
used=$(client_in_use)
[[ $used == *'\shop-firebird\fbclient.dll' ]] || fail "the shop's client recorded by Firebird's installer was not used: $used"
answer=$( (cd "$stage/kiosk" && WINEDEBUG=-all "$wine" price-lookup.exe --json 4601234000017 2>&1) | tr -d '\r')
[[ $answer == *'"found":true'* ]] || fail "the shop's client found nothing: $answer"
WINEDEBUG=-all "$wine" reg delete "$firebird_key" /f >/dev/null 2>&1
"$wineserver" -w

# Faults: each is given up at its bound with the connection box, and the
# next scan, with the settings put right, finds the product (on Windows
# beside the login given up on, which goes on until its link ends).
echo "kiosk under wine: faults, with connection_timeout=2"
start_proxy silent
silent_port=$proxy_port
for keep in 0 1; do
  printf '[MAIN]\r\nkeep_connection=%s\r\n' "$keep" >"$stage/kiosk/bin/config.ini"
  write_connection "$FB_TEST_PORT" 2
  start_kiosk || continue
  start_proxy login-hang
  hang_port=$proxy_port
  start_proxy takes-one # one handshake, the kiosk's own try; then none
  deaf_port=$proxy_port
  boxes=0
  found=0
  for fault in refused:1 silent:$silent_port login-hang:$hang_port takes-one:$deaf_port; do
    name=${fault%%:*}
    write_connection "${fault#*:}" 2
    started=$(now_ms)
    scan 4601234000017
    boxes=$((boxes + 1))
    if wait_for_log "$box" "$boxes" 30; then
      took=$(($(now_ms) - started))
      echo "measured: kiosk, $name, keep_connection=$keep: the box after $took ms:" \
        "$(grep -a "$box" "$log" | tail -n 1 | sed 's/.*message box: //' | cut -c1-160)"
      ((took < 2000 + 4000)) || fail "keep=$keep: $name: the box came after $took ms"
      # Windows' words in the user's language (Russian here) come through whole.
      if grep -a "$box" "$log" | tail -n 1 | grep -q 'fffd'; then
        fail "keep=$keep: $name: the box's text has characters that were not UTF-8"
      fi
    else
      fail "keep=$keep: $name: no box"
    fi
    DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
    write_connection "$FB_TEST_PORT" 2
    sleep 0.3
    scan 4601234000017
    found=$((found + 1))
    wait_for_scan 4601234000017 "$found" 30 found || fail "keep=$keep: the scan after $name was lost"
  done
  stop_kiosk
done

# A link dropped between scans (a server restart) costs the next scan
# nothing but a fresh connection; kept open, a server frozen in the middle
# of a lookup is given up at the statement's 10 s time-out and its grace
# (a scan less than a second after the last answer, so that no check of the
# idle link comes first), and the scan after works.
echo "kiosk under wine: a link dropped between scans, a server frozen in the middle of a lookup"
start_proxy forward
forward_port=$proxy_port
forward_input=$proxy_input
for keep in 0 1; do
  printf '[MAIN]\r\nkeep_connection=%s\r\n' "$keep" >"$stage/kiosk/bin/config.ini"
  write_connection "$forward_port" 2
  start_kiosk || continue
  scan 4601234000017
  wait_for_scan 4601234000017 1 30 found || fail "keep=$keep: no answer through the proxy"
  echo drop >&"$forward_input"
  sleep 0.5
  started=$(now_ms)
  scan 4601234000017
  if wait_for_scan 4601234000017 2 30 found; then
    echo "measured: kiosk, a link dropped between scans, keep_connection=$keep: answered after $(($(now_ms) - started)) ms"
  else
    fail "keep=$keep: the scan after a dropped link was lost"
  fi
  if [[ $keep == 1 ]]; then
    scan 4601234000024
    wait_for_scan 4601234000024 1 30 found || fail "no answer before the freeze"
    echo frozen >&"$forward_input"
    started=$(now_ms)
    scan 4601234000017
    # A lookup's error, not the connection's: the box with the error icon.
    # On a machine so busy that the scan came more than a second after the
    # answer, the idle link's check finds the freeze first: the connection's
    # box within the connect bound, a case of its own, noted.
    if wait_for_log 'kiosk.message: [a-z]* box: ' 1 30; then
      took=$(($(now_ms) - started))
      shown=$(grep -a 'kiosk.message: [a-z]* box: ' "$log" | tail -n 1 | sed 's/.*kiosk.message: //' | cut -c1-160)
      echo "measured: kiosk, frozen in the middle of a lookup, keep_connection=1: after $took ms: $shown"
      if [[ $shown == 'error box: '* ]]; then
        ((took >= 10000 && took < 10000 + 2000 + 3000)) || fail "frozen mid-lookup: the box came after $took ms"
      else
        echo "note: the scan came too late for the statement to meet the freeze; the idle check met it"
        ((took < 1000 + 2000 + 3000)) || fail "frozen while idle: the box came after $took ms"
      fi
    else
      fail "frozen mid-lookup: no box"
    fi
    DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
    echo forward >&"$forward_input"
    echo drop >&"$forward_input"
    sleep 0.5
    scan 4601234000017
    wait_for_scan 4601234000017 3 30 found || fail "the scan after the frozen lookup was lost"
  fi
  stop_kiosk
done

# price-lookup.exe meets the same faults within the same bounds, a code
# given as an argument and codes on standard input with keep_connection=1.
# The last takes-one port has given its one handshake: it now drops SYNs.
echo "price-lookup.exe under wine: faults, with connection_timeout=2"
lookup_code() { # $1: keep_connection
  printf '[MAIN]\r\nkeep_connection=%s\r\n' "$1" >"$stage/kiosk/bin/config.ini"
  if [[ $1 == 1 ]]; then
    (cd "$stage/kiosk" && printf '4601234000017\n' | WINEDEBUG=-all "$wine" price-lookup.exe --json 2>&1)
  else
    (cd "$stage/kiosk" && WINEDEBUG=-all "$wine" price-lookup.exe --json 4601234000017 2>&1)
  fi
}
for keep in 0 1; do
  for fault in refused:1 silent:$silent_port login-hang:$hang_port drops-syns:$deaf_port; do
    name=${fault%%:*}
    write_connection "${fault#*:}" 2
    # Wine's server is started first: its start is no part of the bound.
    (cd "$stage/kiosk" && WINEDEBUG=-all "$wine" price-lookup.exe --version >/dev/null 2>&1)
    started=$(now_ms)
    status=0
    answer=$(lookup_code "$keep" | tr -d '\r') || status=$?
    took=$(($(now_ms) - started))
    echo "measured: price-lookup.exe, $name, keep_connection=$keep: $took ms: $(cut -c1-140 <<<"$answer")"
    [[ $status == 1 && $answer == *'"error":"'* ]] || fail "price-lookup.exe, $name: status $status: $answer"
    # The bound, a second's grace, and the program's start under wine.
    ((took < 2000 + 1000 + 2000)) || fail "price-lookup.exe, $name: $took ms"
  done
  write_connection "$FB_TEST_PORT" 2
  answer=$(lookup_code "$keep" | tr -d '\r') || true
  [[ $answer == *'"found":true'* ]] || fail "price-lookup.exe after the faults, keep=$keep: $answer"
done

echo "kiosk with the server under wine: $failures failed"
((failures == 0))
