#!/bin/sh
# The Windows renderer under Wine against the Linux one: the demo clip through every factory
# preset (and once oversampled) must come out the same to the last bit, and the Windows build
# must replace an existing output and write a name outside the ANSI code page, as Linux does.
#   render-identity-test.sh LINUX_RENDER WINE_RUN WINDOWS_RENDER CLIP WORK_DIR
set -u

linux=$1
wine_run=$2
windows=$3
clip=$4
work=$5

[ -x "$linux" ] || { echo "no Linux renderer at $linux: build the Linux tree first (make build)"; exit 1; }
[ -f "$clip" ] || { echo "no demo clip at $clip (scripts/install-deps.sh installs sonic-pi-samples)"; exit 1; }
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

# Wine shows the Linux file system as drive Z:.
win() { printf 'Z:%s' "$1"; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# One case: a name for the messages, then the renderer's settings.
check() {
    name=$1
    shift
    file=$(printf '%s' "$name" | tr -c 'A-Za-z0-9\n' '_').wav
    "$linux" -q "$@" "$clip" -o "$work/linux/$file" || { fail "$name: the Linux renderer failed"; return; }
    "$wine_run" "$windows" -q "$@" "$(win "$clip")" -o "$(win "$work/windows/$file")" \
        || { fail "$name: the Windows renderer exited with $?"; return; }
    cmp -s "$work/linux/$file" "$work/windows/$file" \
        || fail "$name: the outputs differ ($(cmp "$work/linux/$file" "$work/windows/$file" 2>&1 | head -n 1))"
}

presets=$("$linux" --list-presets | sed 's/  .*//')
[ "$(printf '%s\n' "$presets" | grep -c .)" -ge 2 ] || fail "the Linux renderer listed no presets"
count=0
while IFS= read -r preset; do
    [ -n "$preset" ] || continue
    check "preset $preset" --preset "$preset"
    count=$((count + 1))
done <<EOF_PRESETS
$presets
EOF_PRESETS
check "driven, oversampled 2x" --drive 12dB --gain -36dB --ub 200 --oversample 2
check "16-bit, block 100" --format s16 --block 100

# An existing output is replaced (not taken for the input), through a name the ANSI code page
# cannot spell; the bytes are the Linux render's.
target="$work/windows/Ünïcødé – Ω.wav"
cp "$work/linux/preset_Default.wav" "$work/existing.wav"
for round in 1 2; do
    "$wine_run" "$windows" -q --preset Default "$(win "$clip")" -o "$(win "$target")" \
        || fail "round $round of writing \"$target\": exited with $?"
done
cmp -s "$work/linux/preset_Default.wav" "$target" || fail "\"$target\" is not the Linux render"
leftovers=$(find "$work/windows" -name '.*part-*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "$leftovers temporary files left behind"

# The same refusal and exit code for an output that is the input.
cp "$work/linux/preset_Default.wav" "$work/input.wav"
"$linux" -q "$work/input.wav" -o "$work/input.wav" 2>"$work/linux.err"
linux_status=$?
"$wine_run" "$windows" -q "$(win "$work/input.wav")" -o "$(win "$work/input.wav")" 2>"$work/windows.err"
windows_status=$?
[ "$linux_status" -ne 0 ] && [ "$linux_status" -eq "$windows_status" ] \
    || fail "output = input: Linux exited with $linux_status, Windows with $windows_status"
grep -q "overwrite the input" "$work/windows.err" || fail "output = input: Windows said: $(cat "$work/windows.err")"

echo "$count presets and 2 more settings compared, $failures failures"
[ "$failures" -eq 0 ]
