#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs it. Fails on any test failure and on any sanitizer
# report, also one from a child process whose exit status a test does not see.
# Arguments go to ctest. Left out (by the test preset): the package tests
# (install layout, lintian, the clean Debian root), which package the plain
# build's programs and add nothing a sanitizer could catch.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

source scripts/firebird-test-server.sh
fb_prepare_test_server

# clang rather than gcc: gcc's runtime writes UBSan reports to standard error
# even when told a log path, and a child's standard error is often discarded.
echo "sanitizers: building with clang in build-asan/"
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"$(nproc)" >/dev/null

reports=build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$PWD/$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$PWD/$reports/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

echo "sanitizers: running the suite"
status=0
ctest --preset sanitizers "$@" || status=$?

# LeakSanitizer's own tracer can fail at a process's exit ("Tracer caught
# signal 11", seen once in a whole run, not reproduced on the test alone). It
# is a failure of the leak check, not a report about our code: shown, not
# counted. Any other line in a report fails the run.
tracerOnly='^(Tracer caught signal [0-9]+: .*|==[0-9]+==(LeakSanitizer has encountered a fatal error\.|HINT: .*))$'
for f in "$reports"/*; do
    [[ -e $f ]] || continue
    if ! grep -qvE "$tracerOnly" "$f"; then
        echo "sanitizers: LeakSanitizer's tracer failed in one process, not counted ($f):"
        cat "$f"
        rm -f "$f"
    fi
done
if [[ -n $(ls -A "$reports") ]]; then
    echo "sanitizers: reports (in $reports/):"
    for f in "$reports"/*; do
        echo "--- $f"
        cat "$f"
    done
    status=1
fi
[[ $status -eq 0 ]] && echo "sanitizers: no report"
exit "$status"
