#!/bin/sh
# Runs a libFuzzer target for a bounded time and number of inputs, whichever ends first.
# New inputs go to a working corpus; the seed directory is only read. Prints the totals and
# fails on any crash, leak, sanitizer report or property violation (the fuzzer aborts).
#
#   run-fuzzer.sh FUZZER WORK_DIR SEED_DIR SECONDS RUNS [libFuzzer flags...]
set -eu

if [ $# -lt 5 ]; then
    echo "usage: run-fuzzer.sh FUZZER WORK_DIR SEED_DIR SECONDS RUNS [flags...]" >&2
    exit 2
fi

fuzzer=$1 work=$2 seeds=$3 seconds=$4 runs=$5
shift 5

mkdir -p "$work/corpus" "$work/artifacts"
log="$work/fuzz.log"

status=0
start=$(date +%s%3N)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$fuzzer" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
elapsedMs=$(( $(date +%s%3N) - start ))

total=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)

# A report that did not stop the run (a sanitizer told to recover) fails it all the same.
if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:" "$log"; then
    grep -vE "^#[0-9]+ +(NEW|REDUCE|pulse)" "$log" | tail -n 60 >&2
    echo "fuzz: $(basename "$fuzzer") FAILED after ${total:-?} inputs; log $log, input in $work/artifacts/" >&2
    exit 1
fi

rate="?"
if [ -n "${total:-}" ] && [ "$elapsedMs" -gt 0 ]; then
    rate=$((total * 60000 / elapsedMs))
fi
echo "fuzz: $(basename "$fuzzer") found nothing in ${total:-?} inputs over $((elapsedMs / 1000)) s (${rate} inputs a minute)"
