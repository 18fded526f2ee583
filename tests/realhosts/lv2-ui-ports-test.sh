#!/bin/sh
# The LV2 editor and the host's controls agree: a state restored while the editor is open (here
# one saved by the 2.1.2 build, which holds no port values) reaches the host's control ports
# through the UI's write function, each changed value once, in the port's unit.
# usage: lv2-ui-ports-test.sh BUNDLE URI UIHOST CHECKER STATE
set -u
bundle=$1
uri=$2
uihost=$3
checker=$4
state=$5

. "$(dirname "$0")/../support/script-support.sh"

private_work_folder

start_private_xvfb -screen 0 2048x1536x24 -noreset || fail "Xvfb did not start"
private_home_and_lv2_path "$bundle"

out=$(timeout 60 "$uihost" --restore-state "$state" "$uri" 1 "$checker" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || fail "the UI host failed"

# The port of each changed setting (the stereo plug-in: two audio inputs and outputs first, then
# the seventeen parameters in table order) and its value in the port's unit: drive 2.5 is 20 log10 2.5
# dB as a float, 4.7 nF, 0.82 kOhm and so on.
writes=$(printf '%s\n' "$out" | grep '^write ' | sort -n -k2)
expected="write 5 7.95879984
write 7 180.5
write 8 22
write 10 4.69999981
write 14 100
write 15 0.819999993
write 20 0.50999999"
[ "$writes" = "$expected" ] || fail "the UI wrote
$writes
instead of
$expected"
echo "the editor wrote the 7 restored values to the host's ports"
