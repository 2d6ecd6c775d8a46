#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) in build-fuzz/ and runs them.
#   scripts/fuzz.sh --bounded            each target for a fixed number of runs (what ./test does)
#   scripts/fuzz.sh SECONDS [TARGET...]  a campaign: each target for SECONDS; the corpus it
#                                        grows stays in build-fuzz/corpus/ for the next campaign
# Targets: config_ini db_connection integer_text price_format scanned_code. A breach leaves the input in
# build-fuzz/artifacts/; replay it with build-fuzz/fuzz/TARGET_fuzzer FILE.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

usage() {
    echo "usage: $0 --bounded | SECONDS [TARGET...]" >&2
    exit 2
}
[[ $# -ge 1 ]] || usage

# Runs per target for --bounded, sized so that all five take about a minute
# on a busy 2-core machine: the targets differ a hundredfold in speed.
declare -A bounded_runs=(
    [config_ini]=20000
    [db_connection]=30000
    [integer_text]=300000
    [price_format]=50000
    [scanned_code]=100000
)
declare -A dictionaries=(
    [config_ini]=fuzz/dict/ini.dict
    [db_connection]=fuzz/dict/ini.dict
    [integer_text]=fuzz/dict/integer.dict
    [scanned_code]=fuzz/dict/scanned_code.dict
)

mode=$1
shift
if [[ $mode == --bounded ]]; then
    [[ $# -eq 0 ]] || usage
elif ! [[ $mode =~ ^[1-9][0-9]*$ ]]; then
    usage
fi
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(config_ini db_connection integer_text price_format scanned_code)
for t in "${targets[@]}"; do
    [[ -v bounded_runs[$t] ]] || { echo "fuzz: unknown target $t" >&2; exit 2; }
done

echo "fuzz: building the fuzz targets in build-fuzz/"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

mkdir -p build-fuzz/artifacts build-fuzz/logs
failed=()
for t in "${targets[@]}"; do
    if [[ $mode == --bounded ]]; then
        # A fresh scratch corpus each time: the checked-in seeds stay as they are.
        corpus=build-fuzz/corpus-bounded/$t
        rm -rf "$corpus"
        limit=(-runs="${bounded_runs[$t]}")
    else
        corpus=build-fuzz/corpus/$t
        limit=(-max_total_time="$mode")
    fi
    mkdir -p "$corpus"
    options=(-timeout=10 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-")
    [[ -v dictionaries[$t] ]] && options+=(-dict="${dictionaries[$t]}")
    log=build-fuzz/logs/$t.log
    echo "fuzz: $t (${limit[*]}), log in $log"
    started=$SECONDS
    status=0
    "build-fuzz/fuzz/${t}_fuzzer" "${options[@]}" "${limit[@]}" "$corpus" "fuzz/corpus/$t" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [[ $status -ne 0 ]]; then
        failed+=("$t")
        echo "fuzz: $t FAILED after $((SECONDS - started)) s; the end of its log:"
        grep -v '^\s*$' "$log" | tail -n 40
    else
        echo "fuzz: $t: ${runs:-?} executions in $((SECONDS - started)) s, $(ls "$corpus" | wc -l) inputs in its corpus, no breach"
    fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: breaches in ${failed[*]}; inputs in build-fuzz/artifacts/" >&2
    exit 1
fi
