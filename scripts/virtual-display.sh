# Sourced: start_virtual_display WIDTHxHEIGHT starts Xvfb on a free display
# number, waits until it serves, and sets VIRTUAL_DISPLAY and VIRTUAL_DISPLAY_PID.
# stop_virtual_display ends it.

start_virtual_display() {
  local numberfile
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  VIRTUAL_DISPLAY=
  for _ in $(seq 1 100); do
    if [[ -s $numberfile ]]; then
      VIRTUAL_DISPLAY=":$(tr -d '[:space:]' <"$numberfile")"
      break
    fi
    sleep 0.1
  done
  rm -f "$numberfile"
  if [[ -z $VIRTUAL_DISPLAY ]]; then
    echo "virtual display: Xvfb did not start" >&2
    return 1
  fi
}

stop_virtual_display() {
  if [[ -n ${VIRTUAL_DISPLAY_PID:-} ]]; then
    kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
    wait "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
    VIRTUAL_DISPLAY_PID=
  fi
}

# Ends a program: SIGTERM, then SIGKILL when it has not gone within $2 seconds.
end_program() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 1 $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Waits up to $2 seconds for a window titled $1 on VIRTUAL_DISPLAY; prints its id.
wait_for_window() {
  local id
  for _ in $(seq 1 $(($2 * 10))); do
    id=$(DISPLAY=$VIRTUAL_DISPLAY xdotool search --name "$1" 2>/dev/null | head -n 1) || true
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
