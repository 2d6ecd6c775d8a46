#!/usr/bin/env bash
# The kiosk's session script, run as the service runs it but with a virtual
# display server: under Xvfb (X11) and under weston nested on Xvfb (Wayland)
# it brings up the scan page; kill -9 of the kiosk ends the session with a
# failure status and leaves no display server behind; SIGTERM ends it with 0
# the same way. The X server runs with the screen saver and DPMS off, and
# neither it nor weston lets the keyboard switch virtual terminals. The
# kiosk's own regional settings replace the machine's. The session file's
# scale factor enlarges the page, and its rotation turns the screen (weston)
# or is asked of the X server (Xvfb cannot turn, so a portrait Xvfb screen
# stands in for the turned one). The kiosk counts its scans into the
# textfile collector's folder, in a text promtool accepts. Under a watchdog the
# kiosk reports ready, then alive, to a stand-in notify socket, and stops
# reporting while it is stopped. The last two run in as much of the
# service's sandbox as can be had without the service manager.
# Usage: kiosk_session_test.sh KIOSK MAKE_DEMO_CATALOGUE SESSION_SCRIPT NOTIFY_LISTENER
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../scripts/virtual-display.sh"
kiosk=$(readlink -f "$1")
make_catalogue=$(readlink -f "$2")
session_script=$(readlink -f "$3")
notify_listener=$(readlink -f "$4")
shipped_locale=$(dirname "$session_script")/locale
shipped_xorg_config=$(dirname "$session_script")/xorg.conf
work=$(mktemp -d)
session_pid=
listener_pid=
cleanup() {
  [[ -n $session_pid ]] && end_program "$session_pid" 10
  [[ -n $listener_pid ]] && end_program "$listener_pid" 2
  stop_virtual_display
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
passed=0
now_ms() { date +%s%3N; }

# A kiosk folder as the package lays it out: the program, the session
# script beside it and the settings in bin/.
make_stage() {
  local stage=$work/$1
  mkdir -p "$stage/bin"
  cp "$session_script" "$stage/kiosk-session"
  echo "$stage"
}

stage=$(make_stage kiosk)
cp "$kiosk" "$stage/VelmarPriceChecker"
"$make_catalogue" "$stage/catalogue.fdb" 10 >/dev/null
printf '[CONNECTION]\ndatabase=%s\nuser_id=SYSDBA\ndata_source=\nProtocol=Local\n' "$stage/catalogue.fdb" \
  >"$stage/bin/dbConnection.ini"

# The session gets a runtime folder of its own, as logind gives one.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The unit's sandbox as far as it goes without the service manager: a mount
# namespace where everything is read-only but /tmp, /dev, /proc and /sys
# (ProtectSystem=strict with ReadWritePaths=/tmp), the runtime folder
# read-only too (ProtectHome= hides /run/user), no capabilities left
# (CapabilityBoundingSet=) and no new privileges (NoNewPrivileges=). Not
# imitated: the system call filter, the address families, the kernel and
# control group protections.
# Usage: unshare --mount --propagation private $work/hardened COMMAND...
cat >"$work/hardened" <<'SH'
#!/bin/bash
set -euo pipefail
# The sanitizers' report folder stays writable too, for a sanitized build.
reports=
[[ ${ASAN_OPTIONS:-} =~ log_path=([^:]*) ]] && reports=$(dirname "${BASH_REMATCH[1]}")
for keep in /tmp $reports; do mount --bind "$keep" "$keep"; done
findmnt -rn -o TARGET | while read -r target; do
  case $target in /tmp | /tmp/* | /dev | /dev/* | /proc | /proc/* | /sys | /sys/* | "$reports") continue ;; esac
  mount -o remount,bind,ro "$target" 2>/dev/null || true
done
mount --bind "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR"
mount -o remount,bind,ro "$XDG_RUNTIME_DIR"
for probe in /etc/.kiosk-probe "$XDG_RUNTIME_DIR/.kiosk-probe"; do
  if : 2>/dev/null >"$probe"; then echo "hardened: $probe is writable" >&2; exit 1; fi
done
# Without capabilities root is an ordinary user: like the kiosk's user (see
# docs/troubleshooting.md), it needs the firebird group for the engine's lock folder
# when a Firebird server runs here.
groups=$(id -G | tr ' ' ',')
firebird=$(getent group firebird | cut -d: -f3) && groups+=,$firebird
exec setpriv --groups "$groups" --no-new-privs --bounding-set=-all --inh-caps=-all "$@"
SH
chmod +x "$work/hardened"
hardened=(unshare --mount --propagation private "$work/hardened")

# Starts the session script in the background: start_session KIND LOG SERVER...
start_session() {
  local kind=$1 log=$2
  shift 2
  (cd / && KIOSK_SESSION=$kind exec "$@") >"$log" 2>&1 &
  session_pid=$!
}

# Waits up to $2 s for a line of the session's log matching $1; prints it.
wait_for_log() {
  local line
  for _ in $(seq 1 $(($2 * 10))); do
    line=$(grep -m1 -e "$1" "$log" || true)
    [[ -n $line ]] && { echo "$line"; return 0; }
    kill -0 "$session_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# True when the screen of display $1 shows the scan prompt inside the
# rectangle $2 (WxH+X+Y) of the kiosk: the middle band is light (the kiosk's
# background, not a black server) and holds large dark text.
shows_scan_page() {
  local shot=$work/screen.png geometry=$2 w h x y band mean dark
  DISPLAY=$1 import -window root "$shot" 2>/dev/null || return 1
  IFS='x+' read -r w h x y <<<"$geometry"
  band="${w}x$((h / 5))+$x+$((y + h * 2 / 5))"
  mean=$(convert "$shot" -crop "$band" -colorspace gray -format '%[fx:mean]' info:)
  dark=$(convert "$shot" -crop "$band" -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
  [[ $(awk -v m="$mean" 'BEGIN { print (m > 0.6) }') == 1 ]] && ((dark > 1000))
}

wait_for_scan_page() {
  for _ in $(seq 1 150); do
    shows_scan_page "$1" "$2" && return 0
    kill -0 "$session_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Ends the session the way $1 says (kill-kiosk or term) and checks its exit
# status ($2) and that none of its processes and none of $3 (paths of
# sockets it served) are left.
end_session_and_check() {
  local how=$1 expected=$2 sockets=("${@:3}") children kiosk_pid status=0 t0
  children=$(pgrep -P "$session_pid" | tr '\n' ' ')
  kiosk_pid=$(pgrep -P "$session_pid" -x VelmarPriceChec) || fail "no kiosk process in the session"
  t0=$(now_ms)
  case $how in
    kill-kiosk) kill -KILL "$kiosk_pid" ;;
    term) kill -TERM "$session_pid" ;;
  esac
  for _ in $(seq 1 200); do
    kill -0 "$session_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$session_pid" 2>/dev/null && fail "$how: the session did not end within 10 s"
  wait "$session_pid" || status=$?
  session_pid=
  echo "measure: $how: session ended $(($(now_ms) - t0)) ms later with status $status"
  ((status == expected)) || fail "$how: session status $status, expected $expected"
  for pid in $children; do
    kill -0 "$pid" 2>/dev/null && fail "$how: process $pid ($(ps -o comm= -p "$pid")) left running"
  done
  for socket in "${sockets[@]}"; do
    [[ -e $socket ]] && fail "$how: $socket left behind"
  done
  [[ -z $(ls -A "$XDG_RUNTIME_DIR") ]] || fail "$how: files left in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"
}

# --- X11 -------------------------------------------------------------------
# Xvfb, and where the test runs as root the real Xorg on its dummy video
# driver: the server the service starts, with the options the script adds.
# The dummy device in a folder of its own (-configdir): -config is the
# session's own file, which an Xorg as root may take from anywhere.
mkdir "$work/xorg.conf.d"
cat >"$work/xorg.conf.d/dummy.conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "800x600"
  EndSubSection
EndSection
CONF
x11_runs=("Xvfb|kill-kiosk" "Xvfb|term")
if [[ $(id -u) -eq 0 ]] && command -v Xorg >/dev/null && [[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]]; then
  x11_runs+=("Xorg|kill-kiosk")
else
  echo "note: not root or no Xorg dummy driver: the session runs under Xvfb only"
fi
for run in "${x11_runs[@]}"; do
  IFS='|' read -r server how <<<"$run"
  case $server in
    Xvfb) command=(Xvfb -screen 0 800x600x24) ;;
    Xorg) command=(Xorg -configdir "$work/xorg.conf.d" -logfile "$work/xorg.log") ;;
  esac
  export KIOSK_XORG_CONFIG=$shipped_xorg_config
  log=$work/x11-$server-$how.log
  t0=$(now_ms)
  start_session x11 "$log" "$stage/kiosk-session" "${command[@]}"
  line=$(wait_for_log 'X server on :' 30) || fail "$server: no X server: $(cat "$log")"
  display=${line##*on }
  display=${display%% *}
  export XAUTHORITY
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/kiosk-session.*/Xauthority)
  wait_for_scan_page "$display" 800x600+0+0 || fail "$server: no scan page: $(cat "$log")"
  echo "measure: $server: session start to scan page $(($(now_ms) - t0)) ms"
  # Only the session's cookie lets a client in.
  XAUTHORITY=/dev/null DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 &&
    fail "$server: the X server lets anyone in"
  if [[ $how == kill-kiosk ]]; then
    saver=$(DISPLAY=$display xset q)
    grep -Eq 'prefer blanking:[[:space:]]+no' <<<"$saver" || fail "$server: blanking preferred: $saver"
    grep -Eq 'timeout:[[:space:]]+0[[:space:]]' <<<"$saver" || fail "$server: screen saver on: $saver"
    # Neither Xvfb nor the dummy driver has DPMS at all; a server that has
    # it must report it disabled.
    grep -Eq 'DPMS is Disabled|Server does not have the DPMS Extension' <<<"$saver" ||
      fail "$server: DPMS on: $saver"
  fi
  # Xvfb has no virtual terminals; Xorg must have read the kiosk's file.
  if [[ $server == Xorg ]]; then
    for option in DontVTSwitch DontZap; do
      grep -q "Option \"$option\" \"true\"" "$work/xorg.log" ||
        fail "Xorg: $option not in effect: $(grep -E 'config|Option' "$work/xorg.log")"
    done
  fi
  expected=0
  [[ $how == kill-kiosk ]] && expected=1
  end_session_and_check "$how" "$expected" "/tmp/.X11-unix/X${display#:}"
  unset XAUTHORITY
done
passed=$((passed + 1))

# --- Wayland (weston nested on Xvfb) -----------------------------------------
start_virtual_display 1024x768
for how in kill-kiosk term; do
  log=$work/wayland-$how.log
  t0=$(now_ms)
  DISPLAY=$VIRTUAL_DISPLAY start_session wayland "$log" \
    "$stage/kiosk-session" weston --backend=x11-backend.so --use-pixman --width=800 --height=600
  line=$(wait_for_log 'weston on ' 30) || fail "wayland: no compositor: $(cat "$log")"
  socket=${line##*on }
  socket=$XDG_RUNTIME_DIR/${socket%% *}
  wait_for_scan_page "$VIRTUAL_DISPLAY" 800x600+0+0 || fail "wayland: no scan page: $(cat "$log")"
  echo "measure: wayland: session start to scan page $(($(now_ms) - t0)) ms"
  weston_pid=$(pgrep -P "$session_pid" -x weston) || fail "wayland: no weston process"
  config=$(cat "$XDG_RUNTIME_DIR"/kiosk-session.*/weston.ini)
  [[ $config == *$'[keyboard]\nvt-switching=false'* ]] || fail "wayland: virtual terminals switch: $config"
  [[ -z $(pgrep -P "$weston_pid" || true) ]] ||
    fail "wayland: weston started clients of its own: $(pgrep -a -P "$weston_pid")"
  expected=0
  [[ $how == kill-kiosk ]] && expected=1
  end_session_and_check "$how" "$expected" "$socket"
done
stop_virtual_display
passed=$((passed + 1))

# --- Scale factor and rotation --------------------------------------------------
# The width of the prompt's text on the scan page of display $1 (WxH $2).
prompt_width() {
  local shot=$work/prompt.png w h
  IFS=x read -r w h <<<"$2"
  DISPLAY=$1 import -window root "$shot" 2>/dev/null || return 1
  convert "$shot" -crop "${w}x$((h / 5))+0+$((h * 2 / 5))" +repage -colorspace gray -threshold 50% -trim \
    -format '%w' info:
}
# case | kind | session file's settings | screen | the kiosk's screen | a line of the session's log (ERE)
display_cases=(
  "no factor: 1366x768 as it is|x11|KIOSK_SCALE=|1366x768|1366x768|kiosk started"
  "a factor that is not a number is named and left out|x11|KIOSK_SCALE=1,5|1366x768|1366x768|KIOSK_SCALE must be a number from 0.5 to 4, not \"1,5\""
  "factor 1.5 on 1366x768|x11|KIOSK_SCALE=1.5|1366x768|911x512|scale factor 1.5"
  "turned 90 degrees under X: xrandr is asked to turn left|x11|KIOSK_ROTATION=90|768x1366|768x1366|turned by 90 degrees [(]xrandr --rotate left[)]|cannot use rotation \"left\""
  "turned 90 degrees under weston: a portrait page|wayland|KIOSK_ROTATION=90 KIOSK_OUTPUT=X1|800x600|600x800|output X1 turned by 90 degrees [(]transform=rotate-90[)]"
  "weston needs the output's name|wayland|KIOSK_ROTATION=270|800x600|800x600|KIOSK_ROTATION needs KIOSK_OUTPUT under Wayland"
  "an output name that would add a line to weston's configuration|wayland|KIOSK_ROTATION=90 KIOSK_OUTPUT=X1]\n[core]|800x600|800x600|KIOSK_OUTPUT must be an output's name"
)
start_virtual_display 1024x1024
unscaled_width=
for row in "${display_cases[@]}"; do
  IFS='|' read -r name kind settings screen covered expected_line <<<"$row" # the last takes the rest
  log=$work/display.log
  read -ra assignments <<<"$settings"
  assignments=("${assignments[@]//\\n/$'\n'}") # \n: a line break
  case $kind in
    x11) server=(Xvfb -screen 0 "${screen}x24") ;;
    wayland) server=(weston --backend=x11-backend.so --use-pixman --width="${screen%x*}" --height="${screen#*x}") ;;
  esac
  DISPLAY=$VIRTUAL_DISPLAY start_session "$kind" "$log" env "${assignments[@]}" "$stage/kiosk-session" "${server[@]}"
  line=$(wait_for_log 'kiosk.screen: covering' 60) || fail "$name: the kiosk covers no screen: $(cat "$log")"
  [[ $line == *": ${covered}+0+0" ]] || fail "$name: $line, expected $covered"
  grep -Eq -e "$expected_line" "$log" || fail "$name: no line \"$expected_line\": $(cat "$log")"
  if [[ $kind == x11 && $screen == 1366x768 ]]; then
    line=$(wait_for_log 'X server on :' 5)
    display=${line##*on }
    display=${display%% *}
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/kiosk-session.*/Xauthority)
    export XAUTHORITY
    wait_for_scan_page "$display" "$screen+0+0" || fail "$name: no scan page"
    width=$(prompt_width "$display" "$screen")
    unset XAUTHORITY
    if [[ $settings == KIOSK_SCALE=1.5 ]]; then
      ratio=$(awk -v a="$width" -v b="$unscaled_width" 'BEGIN { printf "%.3f", a / b }')
      echo "measure: prompt $unscaled_width px wide unscaled, $width px at factor 1.5: $ratio times"
      awk -v r="$ratio" 'BEGIN { exit !(r > 1.4 && r < 1.6) }' || fail "$name: the prompt grew $ratio times"
    else
      unscaled_width=$width
    fi
  fi
  end_session_and_check term 0
done
stop_virtual_display
passed=$((passed + 1))

# --- Metrics -------------------------------------------------------------------
# The session finds the collector's folder; a scanner types a code that is
# found and one that is not; the counters reach the file.
textfile=$work/textfile
mkdir "$textfile"
log=$work/metrics.log
KIOSK_TEXTFILE_FOLDER=$textfile start_session x11 "$log" "${hardened[@]}" "$stage/kiosk-session" Xvfb -screen 0 800x600x24
line=$(wait_for_log 'X server on :' 30) || fail "metrics: no X server: $(cat "$log")"
display=${line##*on }
display=${display%% *}
runtime=$(wait_for_log 'runtime folder ' 5) || fail "metrics: the read-only runtime folder was used: $(cat "$log")"
runtime=${runtime##* }
XAUTHORITY=$(ls "$runtime"/kiosk-session.*/Xauthority)
export XAUTHORITY
wait_for_scan_page "$display" 800x600+0+0 || fail "metrics: no scan page: $(cat "$log")"
metrics=$textfile/velmar-price-checker.prom
for code in 4601234000017 0000000000000; do
  DISPLAY=$display xdotool type --delay 20 "$code"
  DISPLAY=$display xdotool key Return
done
counted() {
  grep -qx 'price_checker_scans_total{outcome="found"} 1' "$metrics" 2>/dev/null &&
    grep -qx 'price_checker_scans_total{outcome="not_found"} 1' "$metrics"
}
for _ in $(seq 1 300); do counted && break; sleep 0.1; done
counted || fail "metrics: the scans are not in the file: $(cat "$metrics" 2>&1); $(cat "$log")"
unset XAUTHORITY
grep -Eqx 'price_checker_last_success_timestamp_seconds [1-9][0-9.e+]*' "$metrics" ||
  fail "metrics: no time of the last success: $(cat "$metrics")"
grep -qx 'price_checker_lookup_duration_seconds_count 2' "$metrics" || fail "metrics: $(cat "$metrics")"
if command -v promtool >/dev/null; then
  said=$(promtool check metrics <"$metrics" 2>&1) || fail "metrics: promtool: $said"
  [[ -z $said ]] || fail "metrics: promtool: $said"
else
  echo "note: no promtool (Debian's prometheus): the file's format is not checked"
fi
end_session_and_check term 0
[[ ! -e $runtime ]] || fail "metrics: the session's own runtime folder $runtime is left"
[[ -z $(ls -A "$textfile" | grep -v '^velmar-price-checker.prom$') ]] || fail "metrics: left in the folder: $(ls -A "$textfile")"
passed=$((passed + 1))

# --- Watchdog ------------------------------------------------------------------
# As the unit runs it: NOTIFY_SOCKET and WATCHDOG_USEC for the session
# script, WATCHDOG_PID its own pid. The kiosk must say READY=1, then
# WATCHDOG=1 at least every half of WATCHDOG_USEC, nothing while stopped
# and again once continued.
watchdog_usec=4000000
half_ms=$((watchdog_usec / 2000))
notify_log=$work/notify.log
"$notify_listener" "$work/notify.sock" >"$notify_log" &
listener_pid=$!
for _ in $(seq 1 50); do [[ -S $work/notify.sock ]] && break; sleep 0.1; done
log=$work/watchdog.log
(cd / && NOTIFY_SOCKET=$work/notify.sock WATCHDOG_USEC=$watchdog_usec KIOSK_SESSION=x11 \
  exec bash -c 'export WATCHDOG_PID=$$; exec "$@"' session "${hardened[@]}" "$stage/kiosk-session" Xvfb -screen 0 800x600x24) \
  >"$log" 2>&1 &
session_pid=$!
# Messages as "ms text" lines; waits up to $2 s for $1 of them in all.
notify_lines() { grep -c . "$notify_log" || true; }
wait_for_notify_lines() {
  for _ in $(seq 1 $(($2 * 10))); do
    (($(notify_lines) >= $1)) && return 0
    sleep 0.1
  done
  return 1
}
wait_for_notify_lines 1 60 || fail "watchdog: no message on the notify socket: $(cat "$log")"
[[ $(head -n 1 "$notify_log" | cut -d' ' -f2-) == READY=1 ]] || fail "watchdog: first message: $(head -n 1 "$notify_log")"
wait_for_notify_lines 6 30 || fail "watchdog: fewer than 5 signs of life: $(cat "$notify_log")"
kiosk_pid=$(pgrep -P "$session_pid" -x VelmarPriceChec) || fail "watchdog: no kiosk process"
# Every sign of life, and none but those after READY=1.
gaps() { awk 'NR > 1 { if ($2 != "WATCHDOG=1") print "unexpected: " $0; else if (last != "") print $1 - last; last = $1 }' "$notify_log"; }
kill -STOP "$kiosk_pid"
sleep 0.3 # a datagram already on its way
stopped_at=$(notify_lines)
sleep $((watchdog_usec * 3 / 2000000))
(($(notify_lines) == stopped_at)) || fail "watchdog: messages while the kiosk was stopped: $(tail -n 3 "$notify_log")"
kill -CONT "$kiosk_pid"
wait_for_notify_lines $((stopped_at + 3)) 30 || fail "watchdog: no sign of life after SIGCONT"
# The gap across the stop is the stop; every other must be within half.
longest=$(gaps | awk -v stop="$stopped_at" 'NR != stop - 1 { if ($1 !~ /^[0-9]+$/) { print; exit } if ($1 > m) m = $1 } END { print m + 0 }')
[[ $longest =~ ^[0-9]+$ ]] || fail "watchdog: $longest"
echo "measure: watchdog: WATCHDOG_USEC ${watchdog_usec} us, longest gap between signs of life ${longest} ms, stopped for $((watchdog_usec * 3 / 2000000)) s without a message"
((longest <= half_ms)) || fail "watchdog: a gap of $longest ms, more than half the interval ($half_ms ms): $(cat "$notify_log")"
end_session_and_check term 0
end_program "$listener_pid" 2
listener_pid=
passed=$((passed + 1))

# --- Regional settings -------------------------------------------------------
# A stand-in kiosk that records its environment and ends, which also ends
# the session.
locale_stage=$(make_stage locale)
printf '#!/bin/sh\nenv | grep -E "^(LANG|LANGUAGE|LC_[A-Z]+)=" | sort >"$(dirname "$0")/kiosk.env"\n' \
  >"$locale_stage/VelmarPriceChecker"
chmod +x "$locale_stage/VelmarPriceChecker"
machine=$work/machine-locale
printf '#  File generated by update-locale\nLANG=en_US.UTF-8\nLC_NUMERIC="de_DE.UTF-8"\n' >"$machine"

# case | kiosk's bin/locale (- for none) | machine file | expected environment
cases=(
  "machine's settings|-|$machine|LANG=en_US.UTF-8 LC_NUMERIC=de_DE.UTF-8"
  "kiosk's file replaces the machine's|LANG=\"ru_RU.UTF-8\"|$machine|LANG=ru_RU.UTF-8"
  "kiosk's file as shipped|shipped|$machine|LANG=en_US.UTF-8 LC_NUMERIC=de_DE.UTF-8"
  "neither: as inherited|-|/nonexistent|LANG=C.UTF-8 LC_TIME=C.UTF-8"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name own machine_file expected <<<"$row"
  rm -f "$locale_stage/bin/locale" "$locale_stage/kiosk.env"
  case $own in
    -) ;;
    shipped) cp "$shipped_locale" "$locale_stage/bin/locale" ;;
    *) printf '%s\n' "$own" >"$locale_stage/bin/locale" ;;
  esac
  log=$work/locale.log
  (cd / && env -u LC_ALL LANG=C.UTF-8 LC_TIME=C.UTF-8 KIOSK_SESSION=x11 KIOSK_MACHINE_LOCALE="$machine_file" \
    "$locale_stage/kiosk-session" Xvfb -screen 0 320x200x24) >"$log" 2>&1 || true
  got=$(tr '\n' ' ' <"$locale_stage/kiosk.env" 2>/dev/null | sed 's/ $//')
  [[ $got == "$expected" ]] || fail "locale, $name: got '$got', expected '$expected'; $(cat "$log")"
done
passed=$((passed + 1))

echo "kiosk session: $passed passed, 0 failed"
