# Sourced by the test scripts: fail, a private work folder and HOME, private X and JACK servers that the script's cleanup takes
# down with stop_private_servers, and the wait for a program's window. Sourcing sets XVFB_PID
# and JACK_PID empty.

# Ends the script with a failure that names what went wrong.
fail() { echo "FAIL: $*" >&2; exit 1; }

XVFB_PID=""
JACK_PID=""

# Makes the script's private folder, $work, and removes it with the servers this script started
# when the script exits (for scripts with nothing else to clean up).
private_work_folder()
{
    work=$(mktemp -d)
    trap 'stop_private_servers; rm -rf "$work"' EXIT
}

# Makes $work the private HOME and puts only the folder of bundle $1 on the LV2 path (both
# exported): the plug-in and its host keep their settings in $work and find no installed LV2.
private_home_and_lv2_path()
{
    HOME=$work
    LV2_PATH=$(dirname "$1")
    export HOME LV2_PATH
}

# Makes $work the private HOME (exported) of a Standalone app, with a null sink as ALSA's
# default device: the app's settings go there and it opens no sound card.
private_home_with_null_sound()
{
    cat >"$work/.asoundrc" <<'ALSA'
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    format "raw"
}
ALSA
    HOME=$work
    export HOME
}

# Stops the JACK server, then the X server, that this script started (each only if it did).
stop_private_servers()
{
    if [ -n "$JACK_PID" ]; then
        kill "$JACK_PID" 2>/dev/null
        wait "$JACK_PID" 2>/dev/null
        JACK_PID=""
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
    fi
    return 0
}

# Starts Xvfb on a free display from :20 up, never :0: JUCE connects to :0.0 when DISPLAY is
# unset, so other tests running at the same time would attach to this server and die with it.
# Sets XVFB_PID and exports DISPLAY; returns non-zero when no server could be started.
# Arguments go to Xvfb.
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

# Starts a dummy-driver JACK server named $1 at 48 kHz with 256-sample periods, logging to $2,
# and waits until it takes clients. Sets JACK_PID and exports JACK_DEFAULT_SERVER (the clients
# started after it find this server) and JACK_NO_AUDIO_RESERVATION; returns non-zero, with the
# log on stderr, when the server did not start. The caller keeps HOME private.
#
# Every server of one user shares JACK's registry of shared memory in /dev/shm, whatever its
# name and HOME: two starting at once fail each other ("Cannot connect to server socket",
# "Broken pipe"). So one test at a time on the machine runs a server, under a lock the test
# holds until it exits (descriptor 9; the server inherits it, so it is free only once the
# server has gone too). ctest's RESOURCE_LOCK jack keeps its own runs from waiting here.
start_private_jack()
{
    exec 9>"/tmp/glowstage-jack-$(id -u).lock"
    if ! flock -w 240 9; then
        echo "another test's JACK server held the lock for 4 minutes" >&2
        return 1
    fi
    JACK_DEFAULT_SERVER=$1
    JACK_NO_AUDIO_RESERVATION=1
    export JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION
    jackd --no-realtime -n "$1" -d dummy -r 48000 -p 256 >"$2" 2>&1 &
    JACK_PID=$!
    timeout 20 jack_wait -s "$1" -w -t 15 >/dev/null 2>&1 && return 0
    cat "$2" >&2
    return 1
}

# Waits for a visible "Glowstage" window: polls every 0.1 s, at most $2 times, while process $1
# runs; sets window to the window's id. On failure prints log $3 and fails with $4 when no
# window came, with $5 when the process exited first.
wait_for_window()
{
    tries=0
    window=""
    while [ -z "$window" ]; do
        tries=$((tries + 1))
        [ $tries -gt "$2" ] && { cat "$3" >&2; fail "$4"; }
        kill -0 "$1" 2>/dev/null || { cat "$3" >&2; fail "$5"; }
        window=$(xdotool search --onlyvisible --name '^Glowstage$' 2>/dev/null | head -n 1)
        sleep 0.1
    done
}

# The samples of WAV file $1 on standard output: everything after its data chunk's header.
wav_samples()
{
    offset=$(grep -obUa 'data' "$1" | head -n 1 | cut -d: -f1)
    [ -n "$offset" ] || fail "$1 has no data chunk"
    tail -c +$((offset + 9)) "$1"
}
