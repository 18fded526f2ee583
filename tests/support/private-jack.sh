# Sourced by the tests that need a JACK server. Starts a dummy-driver server named $1 at 48 kHz
# with 256-sample periods, logging to $2, and waits until it takes clients. Sets JACK_PID;
# returns non-zero, with the log on stderr, when the server did not start. The caller keeps
# its settings private (HOME, JACK_DEFAULT_SERVER, JACK_NO_AUDIO_RESERVATION).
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
    jackd --no-realtime -n "$1" -d dummy -r 48000 -p 256 >"$2" 2>&1 &
    JACK_PID=$!
    timeout 20 jack_wait -s "$1" -w -t 15 >/dev/null 2>&1 && return 0
    cat "$2" >&2
    return 1
}
