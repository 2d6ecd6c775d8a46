# Sourced by the tests that run the Windows programs under wine, after
# kiosk_driving.sh. The sourcing script sets $wine (the wine program) and,
# for screenshot, $shots (a folder, or empty for none).

# Wine's desktop process keeps the display it first saw until the prefix's
# last process has ended: a run waits for that with "$wineserver" -w, and
# ends its own with -k.
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

# A failed check is counted and the test goes on; it ends with ((failures == 0)).
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

screenshot() {
  [[ -n $shots ]] && DISPLAY=$VIRTUAL_DISPLAY import -window root "$shots/$1" || true
}

# Windows' own display scaling (wine passes no QT_ variable to a Windows
# program): 96 dots per inch is 100 %, 144 is 150 %.
set_dpi() {
  WINEDEBUG=-all "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$wineserver" -w
}
