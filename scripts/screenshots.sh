#!/usr/bin/env bash
# Renders the kiosk's scan page and the result page of a scanned code to PNG
# under a virtual display. The kiosk runs as it is: it reads bin/ beside its
# program file, so that folder must point at a catalogue.
# Usage: scripts/screenshots.sh KIOSK OUTDIR CODE [WIDTHxHEIGHT[@SCALE]...]
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/virtual-display.sh"

kiosk=$(readlink -f "$1")
outdir=$2
code=$3
shift 3
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1366x768 1920x1080)
mkdir -p "$outdir"

kiosk_pid=
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 2
  stop_virtual_display
}
trap cleanup EXIT

for size in "${sizes[@]}"; do
  geometry=${size%@*}
  scale=1
  [[ $size == *@* ]] && scale=${size#*@}
  name=$geometry
  [[ $scale != 1 ]] && name="$geometry-scale$scale"

  start_virtual_display "$geometry"
  DISPLAY=$VIRTUAL_DISPLAY QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$kiosk" >/dev/null 2>&1 &
  kiosk_pid=$!
  wait_for_window "Zentory - Price Checker" 30 >/dev/null || { echo "screenshots: no kiosk window" >&2; exit 1; }
  sleep 1 # let the first paint finish

  DISPLAY=$VIRTUAL_DISPLAY import -window root "$outdir/scan-page-$name.png"
  DISPLAY=$VIRTUAL_DISPLAY xdotool type --delay 20 "$code"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
  sleep 2 # the lookup, and the paint of the result page
  DISPLAY=$VIRTUAL_DISPLAY import -window root "$outdir/result-page-$name.png"
  echo "screenshots: $outdir/scan-page-$name.png $outdir/result-page-$name.png"

  end_program "$kiosk_pid" 2
  kiosk_pid=
  stop_virtual_display
done
