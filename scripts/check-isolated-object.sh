#!/bin/sh
# Fails when an object built for a wider instruction set defines code the linker could hand to
# the rest of the program: any global or weak function but the ones named.
# Usage: scripts/check-isolated-object.sh object.o 'allowed-symbol-regex'
set -eu

object=${1:?usage: check-isolated-object.sh object.o allowed-regex}
allowed=${2:?usage: check-isolated-object.sh object.o allowed-regex}

[ -f "$object" ] || { echo "check-isolated-object: no object $object" >&2; exit 1; }

# nm types T (global code), W (weak code), i (indirect function); local ones are lower case.
shared=$(nm -C --defined-only "$object" | awk '$2 == "T" || $2 == "W" || $2 == "i" { $1 = ""; $2 = ""; sub (/^  /, ""); print }' \
    | grep -Ev "$allowed" || true)
entries=$(nm -C --defined-only "$object" | awk '$2 == "T"' | grep -Ec "$allowed" || true)

if [ -n "$shared" ]; then
    echo "check-isolated-object: $object shares code with other objects:" >&2
    echo "$shared" >&2
    exit 1
fi
if [ "$entries" -eq 0 ]; then
    echo "check-isolated-object: $object defines none of the entry points '$allowed'" >&2
    exit 1
fi
echo "check-isolated-object: $object defines only its entry points ($entries)"
