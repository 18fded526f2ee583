#!/bin/sh
# Instructions per sample of every benchmark workload, counted by callgrind.
# Usage: scripts/bench-instructions.sh path/to/glowstage_bench [name-filter]
set -eu

bench=${1:?usage: bench-instructions.sh path/to/glowstage_bench [filter]}
filter=${2:-}

if ! command -v valgrind >/dev/null 2>&1; then
    echo "bench-instructions: valgrind is not installed, no instruction counts"
    exit 0
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "Counting instructions with callgrind (takes a minute or two)..."
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg.%p" \
    "$bench" --instructions $filter >"$out/frames" 2>"$out/valgrind.log" || {
    echo "bench-instructions: callgrind run failed, see below" >&2
    tail -20 "$out/valgrind.log" >&2
    exit 1
}

# Each dump names its workload in its "desc: Trigger: Client Request:" line and holds its count
# in "totals:"; the bench printed the frames each workload ran.
for f in "$out"/cg.*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$f")
    [ -n "$name" ] && [ -n "$total" ] && echo "count $name $total"
done >"$out/counts"

awk '
    $1 == "workload" { frames[$2] = $4; channels[$2] = $6; order[n++] = $2 }
    $1 == "count"    { count[$2] = $3 }
    END {
        printf "%-36s %16s %18s\n", "workload", "instr per frame", "instr per ch-sample"
        for (i = 0; i < n; ++i) {
            w = order[i]
            if (!(w in count)) continue
            perFrame = count[w] / frames[w]
            printf "%-36s %16.1f %18.1f\n", w, perFrame, perFrame / channels[w]
        }
    }' "$out/frames" "$out/counts"
