# Sourced by the tests that need an X server. Starts Xvfb on a free display from :20 up, never
# :0: JUCE connects to :0.0 when DISPLAY is unset, so other tests running at the same time would
# attach to this server and die with it. Sets XVFB_PID and exports DISPLAY; returns non-zero
# when no server could be started. Arguments go to Xvfb.
start_private_xvfb()
{
    ready=$(mktemp)
    n=20
    while [ "$n" -lt 120 ]; do
        if [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -displayfd 3 -nolisten tcp "$@" 3>"$ready" 2>/dev/null &
            XVFB_PID=$!
            tries=0
            # Ready once it writes its number; gone at once if another server took the display.
            while ! grep -q '^[0-9][0-9]*$' "$ready" 2>/dev/null && kill -0 "$XVFB_PID" 2>/dev/null && [ "$tries" -lt 150 ]; do
                tries=$((tries + 1))
                sleep 0.1
            done
            if grep -q '^[0-9][0-9]*$' "$ready" 2>/dev/null; then
                rm -f "$ready"
                DISPLAY=":$n"
                export DISPLAY
                return 0
            fi
            kill "$XVFB_PID" 2>/dev/null
            wait "$XVFB_PID" 2>/dev/null
            XVFB_PID=""
        fi
        n=$((n + 1))
    done
    rm -f "$ready"
    return 1
}
