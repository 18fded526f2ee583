#!/bin/sh
# jalv.gtk3 shows Glowstage's editor embedded in its window, on a virtual X server and a dummy
# JACK server of this test's own; the picture of the embedded editor is held against the
# editor's own rendering.
set -u
bundle=$1
uri=$2
checker=$3

. "$(dirname "$0")/../support/script-support.sh"

work=$(mktemp -d)
server="glowstage-editor-$$"
jalv_pid=""

cleanup() {
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null
    stop_private_servers
    rm -rf "$work"
}
trap cleanup EXIT

start_private_xvfb -screen 0 1024x768x24 || fail "Xvfb did not start"

# JACK's sockets and settings, and GTK's, stay under a private HOME; only our bundle is found.
private_home_and_lv2_path "$bundle"
XDG_CONFIG_HOME=$work/.config
XDG_CACHE_HOME=$work/.cache
export XDG_CONFIG_HOME XDG_CACHE_HOME

start_private_jack "$server" "$work/jackd.log" || fail "the dummy JACK server did not start"

timeout 60 jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

wait_for_window "$jalv_pid" 200 "$work/jalv.log" "no Glowstage window from jalv.gtk3" "jalv.gtk3 exited early"
xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' '
echo

# Embedded: inside jalv's window, its 640 x 420 socket holds the editor's own 640 x 420 window.
i=0
until [ "$(xwininfo -id "$window" -tree | grep -c ' 640x420+')" -ge 2 ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && { xwininfo -id "$window" -tree >&2; fail "no 640 x 420 editor window inside jalv's window"; }
    sleep 0.1
done

# The editor paints after it is mapped, and its timer draws the meter and read-outs: a second
# lets the plug-in run, the meter fall back and the picture settle.
sleep 1.5
"$checker" "$window" 1
status=$?

kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log" >&2; fail "jalv.gtk3 stopped while showing the editor"; }
kill -INT "$jalv_pid" 2>/dev/null
wait "$jalv_pid"
jalv_pid=""
cat "$work/jalv.log"
[ "$status" -eq 0 ] || fail "the editor in jalv.gtk3 does not look like its own rendering"
if grep -Eiq "error|failed|missing|unsupported" "$work/jalv.log"; then fail "jalv.gtk3 reported an error"; fi

echo "jalv.gtk3 shows Glowstage's editor as the editor paints itself"
