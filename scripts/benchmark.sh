#!/usr/bin/env bash
# Measures a scan (attach, lookup statement, detach) with both lookup
# statements and a bare client floor, at several catalogue sizes, over
# loopback and embedded; then keep_connection=1 against bare kept-open and
# prepared-once floors, the server's CPU per lookup, and price-lookup as a
# whole in both modes. Not run by ./test.
#   scripts/benchmark.sh [--sizes 3000,100000,1000000] [--rounds N] [--budget SECONDS]
#   scripts/benchmark.sh --local-copy build/app/price-lookup [--sizes ...]: the local copy
#   scripts/benchmark.sh --start [--runs N]: the kiosk's start against a bare
#     full-screen label, offscreen and under Xvfb
#   scripts/benchmark.sh --window [--sizes ...] [--rounds N]: Return to result
#     painted through the kiosk window against a bare Qt floor, offscreen and under Xvfb
#   scripts/benchmark.sh --speech [--rounds N]: Return to result painted through the
#     window with speak=0 against speak=1, offscreen and under Xvfb
#   scripts/benchmark.sh --window-outside [--sizes ...] [--rounds N] [--from ...]:
#     the kiosk program and the page floor as processes of their own under Xvfb,
#     timed from outside (XTest keys, the screen's pixels)
# Each size's catalogue is built once and kept: on the server in its data
# folder (kiosk_bench_N.fdb), embedded in build/benchmark-catalogues.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh
cmake --preset plain >/dev/null

# Runs "$@" offscreen, then on a virtual display of a kiosk's usual size.
on_both_platforms() {
  echo "-- offscreen"
  QT_QPA_PLATFORM=offscreen "$@"
  source scripts/virtual-display.sh
  start_virtual_display 1366x768
  trap stop_virtual_display EXIT
  echo "-- Xvfb 1366x768"
  DISPLAY=$VIRTUAL_DISPLAY QT_QPA_PLATFORM=xcb "$@"
  stop_virtual_display
}

if [[ ${1:-} == --start ]]; then
  shift
  echo "== building the start benchmark"
  cmake --build --preset plain -j"$(nproc)" --target start-benchmark label-floor VelmarPriceChecker
  echo "== measuring (exec to first frame painted, peak RSS by then)"
  on_both_platforms build/benchmarks/start-benchmark "$@" build/benchmarks/label-floor \
    build/app/VelmarPriceChecker
  exit 0
fi

source scripts/firebird-test-server.sh
fb_prepare_test_server
# Builds benchmark $1 and runs it on both platforms, measuring $2, with the
# rest of the arguments.
window_benchmark() {
  local name=$1 what=$2
  shift 2
  echo "== building the $name"
  cmake --build --preset plain -j"$(nproc)" --target "$name"
  echo "== measuring ($what)"
  QT_LOGGING_RULES="kiosk.*=false" on_both_platforms "build/benchmarks/$name" \
    --keep build/benchmark-catalogues "$@"
}
if [[ ${1:-} == --window ]]; then
  shift
  window_benchmark window-benchmark "Return to result painted" "$@"
  exit 0
fi
if [[ ${1:-} == --speech ]]; then
  shift
  window_benchmark speech-benchmark "Return to result painted, speech off and on" "$@"
  exit 0
fi
if [[ ${1:-} == --window-outside ]]; then
  shift
  echo "== building the outside window benchmark"
  cmake --build --preset plain -j"$(nproc)" --target window-outside-benchmark
  source scripts/virtual-display.sh
  start_virtual_display 1366x768
  trap stop_virtual_display EXIT
  echo "== measuring (XTest Return to the result on the screen), Xvfb 1366x768"
  DISPLAY=$VIRTUAL_DISPLAY build/benchmarks/window-outside-benchmark \
    --kiosk build/app/VelmarPriceChecker --floor build/benchmarks/page-floor \
    --keep build/benchmark-catalogues "$@"
  exit 0
fi
echo "== building the benchmark"
cmake --build --preset plain -j"$(nproc)" --target lookup-benchmark price-lookup
echo "== measuring"
build/benchmarks/lookup-benchmark --keep build/benchmark-catalogues "$@"
