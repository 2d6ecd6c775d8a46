#!/usr/bin/env bash
# Measures a scan (attach, lookup statement, detach) with both lookup
# statements and a bare client floor, at several catalogue sizes, over
# loopback and embedded; then keep_connection=1 against bare kept-open and
# prepared-once floors, the server's CPU per lookup, and price-lookup as a
# whole in both modes. Not run by ./test.
#   scripts/benchmark.sh [--sizes 3000,100000,1000000] [--rounds N] [--budget SECONDS]
#   scripts/benchmark.sh --local-copy build/tools/price-lookup [--sizes ...]: the local copy
# Each size's catalogue is built once and kept: on the server in its data
# folder (kiosk_bench_N.fdb), embedded in build/benchmark-catalogues.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh
source scripts/firebird-test-server.sh
fb_prepare_test_server
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
echo "== building the benchmark"
cmake --build build -j"$(nproc)" --target lookup-benchmark price-lookup
echo "== measuring"
build/benchmarks/lookup-benchmark --keep build/benchmark-catalogues "$@"
