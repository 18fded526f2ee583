#!/bin/sh
# The Windows Standalone under Wine on a virtual X server of its own: its window shows the
# editor as the editor renders itself, values and read-outs included (the Linux build's screen
# checker renders the reference and compares; a window that never repaints after its first
# picture shows every value field at its minimum and fails).
#   standalone-test.sh WINE_RUN GLOWSTAGE.exe SCREEN_CHECK PREFIX
set -u
wine_run=$1
app=$2
checker=$3
prefix=$4

. "$(dirname "$0")/../support/script-support.sh"
[ -x "$checker" ] || fail "no screen checker at $checker: build the Linux tree first (make build)"

app_pid=""
cleanup() {
    # Ends the app and Wine's programs of this prefix, all started here.
    WINEPREFIX=$prefix "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k 2>/dev/null
    [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null
    stop_private_servers
}
trap cleanup EXIT
start_private_xvfb -screen 0 1024x768x24 -noreset || fail "Xvfb did not start"

rm -rf "$prefix"
mkdir -p "$prefix"
GLOWSTAGE_WINEPREFIX=$prefix GLOWSTAGE_WINE_DISPLAY=1 timeout 120 "$wine_run" "$app" >"$prefix/app.log" 2>&1 &
app_pid=$!

wait_for_window "$app_pid" 600 "$prefix/app.log" "no Glowstage window appeared" "the app exited early"

# The editor's timer has ticked a few times by then.
sleep 2
GLOWSTAGE_SCREEN_SHOT="$prefix/window.png" "$checker" "$window" 1 0.99 \
    || fail "the window is not the editor's own rendering (its picture: $prefix/window.png)"
echo "the Windows Standalone shows the editor's rendering"
