#!/bin/sh
# Runs a program on its own virtual X server, on a free display, and always takes the server down.
set -u

if [ $# -lt 1 ]; then
    echo "usage: run-under-xvfb.sh PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run-under-xvfb: $tool is not installed (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

displayfile=$(mktemp)
xvfb=""

cleanup()
{
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -f "$displayfile"
}

trap cleanup EXIT
trap 'exit 1' INT TERM

# -displayfd picks a free display number and writes it once the server takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$displayfile" 2>/dev/null &
xvfb=$!

tries=0
while ! grep -q '^[0-9][0-9]*$' "$displayfile" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 150 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "run-under-xvfb: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done

DISPLAY=":$(cat "$displayfile")"
export DISPLAY
timeout -k 5 90 "$@"
