#!/bin/sh
# jalv reads the plug-in's latency port and tells JACK: a state saved at 4x gives the plug-in's
# ports a latency larger by exactly what the plug-in reports to our own LV2 host for that
# state, and a fresh instance none.
# usage: jalv-latency-test.sh BUNDLE URI STATE_DIR LV2_HOST
set -u
bundle=$1
uri=$2
state=$3
host=$4

. "$(dirname "$0")/../support/script-support.sh"

private_work_folder
server="glowstage-latency-$$"

private_home_and_lv2_path "$bundle"

# What the plug-in reports for the state on its latency port, read by our own host.
# 256 samples of silence, mono 16-bit at 48 kHz.
printf 'RIFF\044\002\0\0WAVEfmt \020\0\0\0\001\0\001\0\200\273\0\0\0\167\001\0\002\0\020\0data\0\002\0\0' >"$work/silence.wav"
head -c 512 /dev/zero >>"$work/silence.wav"
sed 's|^<>|<urn:glowstage:test:state>|' "$state/state.ttl" >"$work/state.ttl"
reported=$("$host" --uri "$uri" --fit-channels --in "$work/silence.wav" --out "$work/out.wav" --restore-state "$work/state.ttl" | sed -n 's/^latency //p')
[ -n "$reported" ] || fail "our host read no latency from the plug-in"
[ "${reported%.*}" -gt 0 ] || fail "the state's quality reports latency $reported"

start_private_jack "$server" "$work/jackd.log" || fail "the dummy JACK server did not start"

# The smallest playback latency JACK gives jalv's first output, connected to the system's
# playback, with and without the state.
latency_of() {
    name="glowstage-jalv-$$-$1"
    shift
    (
        i=0
        while ! jack_lsp -s "$server" 2>/dev/null | grep -q "$name:audio_out_1"; do
            i=$((i + 1)); [ $i -gt 100 ] && exit 1; sleep 0.1
        done
        jack_connect -s "$server" "$name:audio_out_1" system:playback_1
        sleep 0.5
        jack_lsp -s "$server" -l "$name:audio_out_1" >"$work/latency-$name"
        sleep 0.5
    ) | timeout 20 jalv -x "$@" -n "$name" "$uri" >"$work/jalv-$name.log" 2>&1
    sed -n 's/.*playback latency = \[ \([0-9]*\) .*/\1/p' "$work/latency-$name" 2>/dev/null
}

plain=$(latency_of plain)
quality=$(latency_of state -l "$state")
[ -n "$plain" ] || { cat "$work"/jalv-*.log >&2; fail "jalv gave JACK no latency without the state"; }
[ -n "$quality" ] || { cat "$work"/jalv-*.log >&2; fail "jalv gave JACK no latency with the state"; }
[ $((quality - plain)) -eq "${reported%.*}" ] || fail "jalv's port latency went from $plain to $quality, the plug-in reports $reported"
echo "jalv told JACK the plug-in's latency: $plain frames at 1x, $quality with the 4x state (the plug-in reports $reported)"
