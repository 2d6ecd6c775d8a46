#!/usr/bin/env bash
# Renders the kiosk's scan page and the result page of a scanned code to PNG
# under a virtual display. The kiosk runs as it is: it reads bin/ beside its
# program file, so that folder must point at a catalogue. Then a copy of it,
# with settings of its own, shows each kind of message box: a connection
# error (no icon) and a lookup error (error icon); and, where price-snapshot
# is beside the kiosk, the code answered from a local copy it makes of that
# catalogue while the catalogue cannot be reached.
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
stage=$(mktemp -d)
cleanup() {
  [[ -n $kiosk_pid ]] && end_program "$kiosk_pid" 2
  stop_virtual_display
  rm -rf "$stage"
}
trap cleanup EXIT

# The copy for the boxes: a missing catalogue under a shop's long path, and
# an embedded catalogue without its tables (the statement fails and reaches
# the default error handler).
cp "$kiosk" "$stage/"
# The programs the kiosk starts from its folder.
if [[ -x $(dirname "$kiosk")/price-lookup ]]; then
  cp "$(dirname "$kiosk")/price-lookup" "$stage/"
fi
mkdir "$stage/bin"
printf '[MAIN]\n' >"$stage/bin/config.ini"
echo "create database '$stage/no-tables.fdb' user 'SYSDBA';" | isql-fb -q
use_catalogue() {
  printf '[CONNECTION]\ndatabase=%s\nuser_id=SYSDBA\ndata_source=\nProtocol=Local\n' "$1" \
    >"$stage/bin/dbConnection.ini"
}

# Waits up to 20 s until the copy's log holds $2 lines matching $1.
wait_for_log() {
  for _ in $(seq 1 200); do
    (($(grep -a -c "$1" "$stage/kiosk.log" || true) >= $2)) && return 0
    sleep 0.1
  done
  return 1
}
wait_for_boxes() {
  wait_for_log 'kiosk.message: .*box:' "$1" || { echo "screenshots: no message box" >&2; return 1; }
}
start_copy() {
  (cd / && exec env DISPLAY="$VIRTUAL_DISPLAY" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    QT_LOGGING_RULES='kiosk.scan.debug=true' "$stage/$(basename "$kiosk")") >"$stage/kiosk.log" 2>&1 &
  kiosk_pid=$!
  wait_for_window "Zentory - Price Checker" 30 >/dev/null || { echo "screenshots: no kiosk window" >&2; exit 1; }
  sleep 1
}

# The local copy, made from the catalogue bin/ names by the price-snapshot
# beside the kiosk, as its timer makes it.
snapshot=$(dirname "$kiosk")/price-snapshot
if [[ ! -x $snapshot || ! -x $stage/price-lookup ]]; then
  echo "screenshots: no price-snapshot and price-lookup beside the kiosk: no picture from a local copy"
  snapshot=
elif ! "$snapshot" --output "$stage/local-copy.fdb"; then
  echo "screenshots: price-snapshot made no copy: no picture from a local copy"
  snapshot=
fi

# Scans $1 into the copy, saves the box it shows as $2 and closes it.
box_picture() {
  DISPLAY=$VIRTUAL_DISPLAY xdotool type --delay 20 "$1"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
  boxes=$((boxes + 1))
  wait_for_boxes $boxes
  sleep 1 # the paint of the box
  DISPLAY=$VIRTUAL_DISPLAY import -window root "$2"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
}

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

  printf '[MAIN]\n' >"$stage/bin/config.ini"
  use_catalogue /srv/velmar-price-checker/catalogues/shop-0042-central-market/catalogue-2026-12.fdb
  start_copy
  boxes=0
  box_picture "$code" "$outdir/connection-error-box-$name.png"
  use_catalogue "$stage/no-tables.fdb"
  box_picture "$code" "$outdir/lookup-error-box-$name.png"
  echo "screenshots: $outdir/connection-error-box-$name.png $outdir/lookup-error-box-$name.png"
  end_program "$kiosk_pid" 2
  kiosk_pid=

  if [[ -n $snapshot ]]; then
    printf '[MAIN]\noffline_snapshot=%s\n' "$stage/local-copy.fdb" >"$stage/bin/config.ini"
    use_catalogue "$stage/catalogue-out-of-reach.fdb"
    start_copy
    DISPLAY=$VIRTUAL_DISPLAY xdotool type --delay 20 "$code"
    DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
    wait_for_log ": found in the local copy" 1 || { echo "screenshots: the local copy did not answer" >&2; exit 1; }
    sleep 1 # the paint of the result page
    DISPLAY=$VIRTUAL_DISPLAY import -window root "$outdir/from-local-copy-$name.png"
    echo "screenshots: $outdir/from-local-copy-$name.png"
    end_program "$kiosk_pid" 2
    kiosk_pid=
  fi
  stop_virtual_display
done
