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

. "$(dirname "$0")/../support/script-support.sh"

cleanup()
{
    stop_private_servers
}

trap cleanup EXIT
trap 'exit 1' INT TERM

if ! start_private_xvfb -screen 0 1600x1200x24 -noreset; then
    echo "run-under-xvfb: Xvfb did not start" >&2
    exit 1
fi

timeout -k 5 90 "$@"
