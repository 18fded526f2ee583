#!/bin/sh
# lv2file and lv2proc, hosts that know control ports only (no bounded block length, no block length
# announced, settings as -p SYMBOL:VALUE in the port's unit, presets by label), renders takes
# equal bit for bit to the renderer's with the same numbers and the same block length. The mono
# plug-in gets a mono take (lv2file, given a stereo take, runs one instance per channel but
# writes the first channel's output only). lv2proc serves no feature at all, not even urid:map,
# and clips its output to +-1: its take has a gain that keeps it inside.
# usage: lv2file-test.sh BUNDLE URI RENDER PLUCK
set -u
bundle=$1
uri=$2
render=$3
pluck=$4

. "$(dirname "$0")/../support/script-support.sh"
command -v lv2file >/dev/null || fail "lv2file is not installed"
command -v lv2proc >/dev/null || fail "lv2proc is not installed"

private_work_folder
LV2_PATH=$(dirname "$bundle")
export LV2_PATH

# A stereo take in float: the pluck, passed through the switched-off circuit untouched.
"$pluck" "$work/pluck.wav" >/dev/null || fail "no pluck"
"$render" -q --bypass --format f32 "$work/pluck.wav" -o "$work/in.wav" || fail "the renderer could not copy the take"
if [ "$(lv2info "$uri" | grep -c 'Symbol:[[:space:]]*audio_in_')" -eq 1 ]; then
    # Its first channel, through the switched-off plug-in.
    lv2file --ignore-clipping -i "$work/in.wav" -o "$work/mono.wav" -p bypassState:0 "$uri" >/dev/null 2>&1 || fail "no mono take"
    mv "$work/mono.wav" "$work/in.wav"
fi

cases=0
check() {
    name=$1
    block=$2
    lv2args=$3
    renderargs=$4
    # shellcheck disable=SC2086
    timeout 120 lv2file --ignore-clipping -i "$work/in.wav" -o "$work/$name-lv2.wav" -b "$block" $lv2args "$uri" \
        >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; fail "$name: lv2file failed"; }
    if grep -q "Failed" "$work/$name.log"; then cat "$work/$name.log" >&2; fail "$name: lv2file reported a failure"; fi
    # shellcheck disable=SC2086
    "$render" -q --block "$block" $renderargs "$work/in.wav" -o "$work/$name-render.wav" || fail "$name: the renderer failed"
    wav_samples "$work/$name-lv2.wav" >"$work/$name-lv2.raw"
    wav_samples "$work/$name-render.wav" >"$work/$name-render.raw"
    [ -s "$work/$name-lv2.raw" ] || fail "$name: lv2file wrote no samples"
    cmp -s "$work/$name-lv2.raw" "$work/$name-render.raw" || fail "$name: lv2file's take differs from the renderer's"
    cases=$((cases + 1))
}

check defaults 512 "" ""
check three_values 512 "-p drive:6 -p cin:22 -p ra1:47" "--drive 6dB --cin 22n --ra1 47k"
check every_value 64 "-p bypassState:1 -p drive:2.5 -p gain:-20 -p ub:180.5 -p ra1:22 -p ra2:15 -p cin:4.7 -p cmid:2.2 -p cout:15 -p ck1:22 -p ck2:100 -p rk1:0.82 -p rk2:1.5 -p rin:47 -p rg1:0.68 -p rg2:0.82 -p rg3:0.51" \
    "--no-bypass --drive 2.5dB --gain -20dB --ub 180.5V --ra1 22k --ra2 15k --cin 4.7n --cmid 2.2n --cout 15n --ck1 22u --ck2 100u --rk1 0.82k --rk2 1.5k --rin 47k --rg1 0.68M --rg2 0.82M --rg3 0.51M"
check switched_off 1000 "-p bypassState:0 -p gain:-10" "--bypass --gain -10dB"
check preset 256 "-P Crunch" "--preset crunch"
check preset_then_values 1024 "-P Bright -p ub:200" "--preset bright --ub 200V"

timeout 120 lv2proc -i "$work/in.wav" -o "$work/proc-lv2.wav" -n 512 -c drive:6 -c gain:-45 -c ra1:47 "$uri" \
    >"$work/proc.log" 2>&1 || { cat "$work/proc.log" >&2; fail "lv2proc failed"; }
if grep -q "clipping" "$work/proc.log"; then fail "lv2proc clipped the take: the comparison would not hold"; fi
"$render" -q --block 512 --drive 6dB --gain -45dB --ra1 47k "$work/in.wav" -o "$work/proc-render.wav" || fail "the renderer failed"
wav_samples "$work/proc-lv2.wav" >"$work/proc-lv2.raw"
wav_samples "$work/proc-render.wav" >"$work/proc-render.raw"
[ -s "$work/proc-lv2.raw" ] || fail "lv2proc wrote no samples"
cmp -s "$work/proc-lv2.raw" "$work/proc-render.raw" || fail "lv2proc's take differs from the renderer's"

echo "lv2file rendered $cases takes and lv2proc one through $uri, each equal to the renderer's"
