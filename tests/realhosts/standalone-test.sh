#!/bin/sh
# The Standalone app on a virtual X server of its own with a dummy ALSA device: it shows its
# window, runs its audio thread, and exits cleanly when interrupted.
set -u
app=$1

. "$(dirname "$0")/../support/script-support.sh"

work=$(mktemp -d)
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    stop_private_servers
    rm -rf "$work"
}
trap cleanup EXIT

start_private_xvfb -screen 0 1024x768x24 || fail "Xvfb did not start"

private_home_with_null_sound

timeout 30 "$app" >"$work/app.log" 2>&1 &
app_pid=$!

wait_for_window "$app_pid" 150 "$work/app.log" "no Glowstage window appeared" "the app exited early"

geometry=$(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')
echo "window $window: $geometry"

# The child of timeout is the app itself; its audio thread must be running.
app_child=$(pgrep -P "$app_pid" | head -n 1)
[ -n "$app_child" ] || fail "cannot find the app's process"
i=0
until cat /proc/"$app_child"/task/*/comm 2>/dev/null | grep -qx "JUCE ALSA"; do
    i=$((i + 1))
    [ $i -gt 50 ] && { cat "$work/app.log" >&2; fail "the app opened no audio device"; }
    sleep 0.1
done

# An interrupt ends JUCE's message loop: the app shuts down the normal way.
kill -INT "$app_child"
wait "$app_pid"
status=$?
app_pid=""

cat "$work/app.log"
[ "$status" -eq 0 ] || fail "the app exited with status $status"
[ -f "$work/.config/Glowstage.settings" ] || fail "the app did not save its settings on the way out"
if grep -Eiq "error|assert|leak" "$work/app.log"; then fail "the app reported a problem"; fi

echo "Standalone showed its window and exited cleanly"
