#!/usr/bin/env bash
# The Windows stage of ./test: builds the Windows programs and the zip
# (scripts/windows-build.sh), prepares wine's prefix once, and runs the tests
# built for Windows under wine: the settings and rules tests, the catalogue's
# tests against the local Firebird server (started here when ./test has not)
# through the Firebird client built for Windows, with the fault proxy, and
# the kiosk and price-lookup from the zip's folder on a virtual display.
# KIOSK_SKIP_WINDOWS=1 leaves the stage out.
set -euo pipefail
repo=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
if [[ -n ${KIOSK_SKIP_WINDOWS:-} ]]; then
  echo "windows: left out, as KIOSK_SKIP_WINDOWS asks"
  exit 0
fi
build=$repo/build-win
cache=$(readlink -m "${KIOSK_WINDOWS_CACHE:-$repo/build-win-cache}")
# The Qt for Windows is not in the repository: it lies beside the checkout.
# Where it is missing the stage is left out with a warning, unless
# KIOSK_REQUIRE_WINDOWS=1 makes that a failure.
if [[ -z ${KIOSK_QT_MINGW_TARBALL:-} ]]; then
  for candidate in "$repo/../shared/toolchains/qt6-mingw/qt6-mingw-6.4.2.tar.xz" \
                   /work/shared/toolchains/qt6-mingw/qt6-mingw-6.4.2.tar.xz; do
    if [[ -f $candidate ]]; then
      export KIOSK_QT_MINGW_TARBALL=$candidate
      break
    fi
  done
fi
if [[ ! -f ${KIOSK_QT_MINGW_TARBALL:-} ]]; then
  echo "windows: WARNING: no Qt for Windows beside the checkout" \
       "($(readlink -m "$repo/../shared/toolchains/qt6-mingw")); the Windows stage is left out" >&2
  [[ -z ${KIOSK_REQUIRE_WINDOWS:-} ]] || exit 1
  exit 0
fi
# The Linux build's test programs drive the Windows ones (./test builds it
# first), against the test server.
linux_build=$repo/build
if [[ ! -x $linux_build/tests/price_lookup_tests ]]; then
  echo "windows: building the Linux programs that drive the tests, in $linux_build"
  cmake -S "$repo" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
  cmake --build "$linux_build" -j"$(nproc)" --target price_lookup_tests make-demo-catalogue fault-proxy
fi
if [[ -z ${FB_TEST_PASSWORD:-} ]]; then
  source "$repo/scripts/firebird-test-server.sh"
  fb_prepare_test_server
fi
KIOSK_LINUX_BUILD=$linux_build "$repo/scripts/windows-build.sh" "$build"

export WINEPREFIX=$cache/wineprefix WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "windows: creating wine's prefix in $WINEPREFIX (once)"
  mkdir -p "$cache"
  # Without Mono and Gecko: nothing here needs them, and nobody is there to
  # answer wine's offer to download them.
  WINEDLLOVERRIDES='mscoree,mshtml=' /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi
# One at a time: the window test ends the prefix's processes after each run.
ctest --test-dir "$build" --output-on-failure
