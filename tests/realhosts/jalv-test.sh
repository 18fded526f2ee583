#!/bin/sh
# jalv runs the bundle for a second against a dummy JACK server of its own; its console sets
# two parameters by symbol, and the read-outs the circuit computes follow them.
# usage: jalv-test.sh BUNDLE URI [CHANNELS] (2 by default; 1 for the mono plug-in)
set -u
bundle=$1
uri=$2
channels=${3:-2}

. "$(dirname "$0")/../support/script-support.sh"

work=$(mktemp -d)
server="glowstage-test-$$"
jalv_pid=""

cleanup() {
    exec 3>&-
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null
    stop_private_servers
    rm -rf "$work"
}
trap cleanup EXIT

# The JACK server keeps its sockets and settings under HOME and the tmp folder: both private.
private_home_and_lv2_path "$bundle"

start_private_jack "$server" "$work/jackd.log" || fail "the dummy JACK server did not start"

# jalv's console reads commands from stdin: this script holds it open for the run.
mkfifo "$work/stdin"
timeout 20 jalv -x -n "glowstage-jalv-$$" "$uri" <"$work/stdin" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/stdin"

sleep 1
i=0
# Give it up to 10 s to register, then a further second of running.
while ! jack_lsp -s "$server" 2>/dev/null | grep -q "glowstage-jalv-$$:"; do
    i=$((i + 1))
    [ $i -gt 100 ] && { cat "$work/jalv.log" >&2; fail "jalv did not register its ports with JACK"; }
    kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log" >&2; fail "jalv exited early"; }
    sleep 0.1
done

ports=$(jack_lsp -s "$server" | grep "glowstage-jalv-$$:")
# The console's preset menu: what jalv offers to choose from.
printf 'presets\n' >&3
sleep 1
# The read-outs, then the supply and the first cathode resistor set by symbol, then the read-outs
# again once the circuit has run with them.
printf 'monitors\n' >&3
sleep 0.5
printf 'set ub 150\nset rk1 1.5\n' >&3
sleep 1
printf 'monitors\ncontrols\n' >&3
sleep 0.5
kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log" >&2; fail "jalv stopped while running"; }
jack_lsp -s "$server" -c >/dev/null 2>&1 || fail "the JACK server died"

kill -INT "$jalv_pid" 2>/dev/null
wait "$jalv_pid"
jalv_status=$?
jalv_pid=""

cat "$work/jalv.log"
echo "$ports"

printf '%s\n' "$ports" | grep -q ":audio_in_$channels$" || fail "no audio_in_$channels port"
printf '%s\n' "$ports" | grep -q ":audio_out_$channels$" || fail "no audio_out_$channels port"
printf '%s\n' "$ports" | grep -q ":audio_in_$((channels + 1))$" && fail "more than $channels audio inputs"
if grep -Eiq "error|failed|missing|unsupported" "$work/jalv.log"; then fail "jalv reported an error"; fi

# It offers every factory preset the bundle's manifest declares, by URI and label.
grep "^<$uri/presets/" "$bundle/manifest.ttl" | tr -d '<>' >"$work/presets"
presets=0
while IFS= read -r preset_uri; do
    label=$(awk -v start="<$preset_uri>" '$0 == start { on = 1 } on && /rdfs:label/ { sub (/^[^"]*"/, ""); sub (/".*$/, ""); print; exit }' "$bundle/manifest.ttl")
    grep -Fq "$preset_uri ($label)" "$work/jalv.log" || fail "jalv does not offer the preset '$label' ($preset_uri)"
    presets=$((presets + 1))
done <"$work/presets"
[ "$presets" -ge 12 ] || fail "the manifest declares $presets presets"
[ "$jalv_status" -eq 0 ] || [ "$jalv_status" -eq 130 ] || fail "jalv exited with status $jalv_status"

# nth VALUE of a console line "NAME = VALUE" (jalv prints a prompt "> " before some).
reading() { sed 's/^> //' "$work/jalv.log" | awk -v name="$1" -v n="$2" '$1 == name && $2 == "=" { if (++seen == n) { print $3; exit } }'; }
[ "$(reading ub 3)" = "150.000000" ] || fail "the console did not set ub: $(reading ub 3)"
[ "$(reading rk1 3)" = "1.500000" ] || fail "the console did not set rk1 (kΩ): $(reading rk1 3)"
# The corner frequency of 1.5 kΩ and 126 µF, as the editor computes it: 1 / (2 pi Rk Ck).
awk -v f="$(reading fk1 2)" 'BEGIN { e = 1 / (2 * 3.14159265 * 1500 * 126e-6); exit !(f != "" && (f - e) ^ 2 < (e * 1e-4) ^ 2) }' \
    || fail "the first corner frequency reads $(reading fk1 2) Hz, not 1 / (2 pi 1.5 kOhm 126 uF)"
# The second cathode's voltage comes from running the circuit: a lower supply lowers it.
awk -v before="$(reading vk2 1)" -v after="$(reading vk2 2)" 'BEGIN { exit !(before != "" && after != "" && after + 0.5 < before + 0) }' \
    || fail "the second cathode did not follow the supply: $(reading vk2 1) V, then $(reading vk2 2) V"

echo "jalv ran $uri on a dummy JACK server, offered its $presets presets, and set ub and rk1 by symbol"
