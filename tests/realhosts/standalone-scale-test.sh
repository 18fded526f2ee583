#!/bin/sh
# The Standalone app on a virtual X server whose desktop asks for a display scale of 2, the way
# GNOME-like desktops announce it (XSETTINGS Gdk/WindowScalingFactor, served by xsettingsd): its
# window opens at twice the size it has at scale 1, and shows the editor as the editor renders
# itself at 200 %, sharper than its 100 % picture enlarged.
set -u
app=$1
checker=$2

. "$(dirname "$0")/../support/script-support.sh"

for tool in Xvfb xdotool xprop xwininfo xsettingsd; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done


work=$(mktemp -d)
app_pid=""
settings_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$settings_pid" ] && kill "$settings_pid" 2>/dev/null
    stop_private_servers
    rm -rf "$work"
}
trap cleanup EXIT

# -noreset: the work area set below must outlast the clients that come and go.
start_private_xvfb -screen 0 2048x1536x24 -noreset || fail "Xvfb did not start"

# The framework takes a display's scale only from a desktop that announces its work area, as
# every window manager does; a bare server announces none.
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 2048, 1536" || fail "cannot set the work area"

private_home_with_null_sound

# Opens the app, prints "<width> <height>" of its window, checks its picture at the given scale,
# and closes it.
open_app() {
    scale=$1
    timeout 30 "$app" >"$work/app.log" 2>&1 &
    app_pid=$!

    wait_for_window "$app_pid" 150 "$work/app.log" "no Glowstage window appeared" "the app exited early"

    # Let the first ticks and paints land.
    sleep 1
    size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    "$checker" "$window" "$scale" >&2 || { cat "$work/app.log" >&2; fail "the window at scale $scale is not the editor's own rendering"; }

    app_child=$(pgrep -P "$app_pid" | head -n 1)
    [ -n "$app_child" ] && kill -INT "$app_child"
    wait "$app_pid"
    app_pid=""
    echo "$size"
}

plain=$(open_app 1) || exit 1
echo "at scale 1 the window is $plain"

printf 'Gdk/WindowScalingFactor 2\n' >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
settings_pid=$!
i=0
until grep -q "Took ownership" "$work/xsettingsd.log" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 50 ] && { cat "$work/xsettingsd.log" >&2; fail "xsettingsd did not start"; }
    kill -0 "$settings_pid" 2>/dev/null || { cat "$work/xsettingsd.log" >&2; fail "xsettingsd exited"; }
    sleep 0.1
done

scaled=$(open_app 2) || exit 1
echo "at scale 2 the window is $scaled"

set -- $plain
expected="$(($1 * 2)) $(($2 * 2))"
[ "$scaled" = "$expected" ] || fail "at scale 2 the window is $scaled, not $expected"

echo "Standalone at a display scale of 2: twice the size, drawn at the screen's resolution"
