#!/usr/bin/env bash
# Renders the kiosk's scan page and the result page of a scanned code to PNG
# under a virtual display. The kiosk runs as it is: it reads bin/ beside its
# program file, so that folder must point at a catalogue.
# Usage: scripts/screenshots.sh KIOSK OUTDIR CODE [WIDTHxHEIGHT[@SCALE]...]
set -euo pipefail

kiosk=$(readlink -f "$1")
outdir=$2
code=$3
shift 3
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1366x768 1920x1080)
mkdir -p "$outdir"

display_number=$((90 + RANDOM % 100))
for size in "${sizes[@]}"; do
  geometry=${size%@*}
  scale=1
  [[ $size == *@* ]] && scale=${size#*@}
  name=$geometry
  [[ $scale != 1 ]] && name="$geometry-scale$scale"

  Xvfb ":$display_number" -screen 0 "${geometry}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do
    DISPLAY=":$display_number" xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
  done

  DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$kiosk" >/dev/null 2>&1 &
  kiosk_pid=$!
  for _ in $(seq 1 100); do
    DISPLAY=":$display_number" xdotool search --name "Zentory - Price Checker" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1.5

  DISPLAY=":$display_number" import -window root "$outdir/scan-page-$name.png"
  DISPLAY=":$display_number" xdotool type --delay 20 "$code"
  DISPLAY=":$display_number" xdotool key Return
  sleep 2
  DISPLAY=":$display_number" import -window root "$outdir/result-page-$name.png"
  echo "screenshots: $outdir/scan-page-$name.png $outdir/result-page-$name.png"

  # The kiosk ends on SIGTERM; should it hang, it is killed after 2 s.
  kill "$kiosk_pid" 2>/dev/null || true
  for _ in $(seq 1 20); do kill -0 "$kiosk_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$kiosk_pid" 2>/dev/null || true
  wait "$kiosk_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
done
