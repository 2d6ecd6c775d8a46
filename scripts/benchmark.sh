#!/usr/bin/env bash
# Measures a scan (attach, lookup statement, detach) at several catalogue
# sizes, over loopback and embedded. Usage: scripts/benchmark.sh [ITEMS...]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
scripts/install-deps.sh
source scripts/firebird-test-server.sh
fb_prepare_test_server
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" --target lookup-benchmark
build/benchmarks/lookup-benchmark "$@"
