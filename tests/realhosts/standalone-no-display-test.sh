#!/bin/sh
# The Standalone app where no X display can be opened (DISPLAY unset, empty, naming a display
# no server runs, or not a display name at all): one line saying so, exit status 1, no crash.
set -u
app=$1

. "$(dirname "$0")/../support/script-support.sh"

private_work_folder

# A display number no server holds, far above the :20 and up that the tests' own servers take
# while this runs beside them.
n=4000
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
free=":$n"

# Unset and empty DISPLAY make the framework try :0; only a machine without a server there shows
# the failure.
no_zero=yes
{ [ -e /tmp/.X0-lock ] || [ -e /tmp/.X11-unix/X0 ]; } && no_zero=no

failures=0
check() {
    name=$1 shown=$2
    shift 2
    HOME=$work timeout 30 env "$@" "$app" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    lines=$(cat "$work/out" "$work/err" | wc -l)
    first=$(head -n 1 "$work/err")
    if [ "$status" -ne 1 ]; then
        echo "FAIL $name: exit status $status, not 1"; failures=$((failures + 1))
    elif [ "$lines" -ne 1 ] || [ "$first" = "${first#cannot open the X display \"$shown\"}" ]; then
        echo "FAIL $name: expected one line about $shown, got:"; cat "$work/out" "$work/err"; failures=$((failures + 1))
    elif [ -e "$work/.config/Glowstage.settings" ]; then
        echo "FAIL $name: the app got as far as its settings"; failures=$((failures + 1))
    else
        echo "ok   $name: $first"
    fi
}

check "free_display" "$free" DISPLAY="$free"
check "not_a_display_name" "no display here" DISPLAY="no display here"
if [ "$no_zero" = yes ]; then
    check "unset" ":0.0" -u DISPLAY
    check "empty" ":0.0" DISPLAY=
else
    echo "skip unset, empty: an X server runs on :0 here"
fi

[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
echo "the Standalone app refuses to start without an X display, cleanly"
