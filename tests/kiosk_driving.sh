# Sourced by the tests that drive a running kiosk on a virtual display as a
# scanner would, and read its log. The sourcing script sets $log and
# $VIRTUAL_DISPLAY.

# Waits up to $3 s (20 when not given) until the log holds $2 lines matching $1.
wait_for_log() {
  for _ in $(seq 1 $((${3:-20} * 10))); do
    (($(grep -a -c -- "$1" "$log" || true) >= $2)) && return 0
    sleep 0.1
  done
  return 1
}

# A code typed and Return pressed, as a scanner sends them.
scan() {
  DISPLAY=$VIRTUAL_DISPLAY xdotool type --delay 15 "$1"
  DISPLAY=$VIRTUAL_DISPLAY xdotool key Return
}
