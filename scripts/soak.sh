#!/usr/bin/env bash
# Runs the soak benchmark: the real window for many scans against the local
# test server, printing memory, descriptors, threads and attachments.
# Usage: scripts/soak.sh [SCANS]   (default 10000; after ./test has built and started everything)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
source scripts/firebird-test-server.sh
fb_prepare_test_server
cmake --build --preset plain -j"$(nproc)" --target soak-benchmark >/dev/null
echo "== soak: ${1:-10000} scans through the real window"
exec build/benchmarks/soak-benchmark "${1:-10000}"
