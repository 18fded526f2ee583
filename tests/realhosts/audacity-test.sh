#!/bin/bash
# Audacity 3.2 (Debian's: LV2 is its one way to a plug-in of ours) headless on a virtual X
# server, driven through its scripting pipe: it registers the plug-in as enabled and valid,
# lists it, applies it at its defaults and with a factory preset (Audacity applies a preset's
# port values), and each exported float take equals the renderer's bit for bit. The mono
# plug-in gets a mono take.
# usage: audacity-test.sh BUNDLE URI RENDER PLUCK
set -u
bundle=$1
uri=$2
render=$3
pluck=$4

. "$(dirname "$0")/../support/script-support.sh"

command -v audacity >/dev/null || fail "audacity is not installed"
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || fail "no $module"

work=$(mktemp -d)
AUDACITY_PID=""
# The pipes' names are Audacity's own, one pair per user: a pair left by a killed instance
# would be opened before the new instance makes its own.
to=/tmp/audacity_script_pipe.to.$(id -u)
from=/tmp/audacity_script_pipe.from.$(id -u)

cleanup() {
    exec 4>&- 5<&- 2>/dev/null
    [ -n "$AUDACITY_PID" ] && kill -9 "$AUDACITY_PID" 2>/dev/null && wait "$AUDACITY_PID" 2>/dev/null
    [ -n "$AUDACITY_PID" ] && rm -f "$to" "$from"
    stop_private_servers
    rm -rf "$work"
}
trap cleanup EXIT

# Audacity's whole world private: settings, plug-in registry, temporary projects (a killed
# instance's unsaved project would open a recovery dialog in the next), and only our bundle
# on the LV2 path (any installed LV2 it rejects would open a modal dialog).
HOME=$work/home
XDG_CONFIG_HOME=$HOME/.config
XDG_DATA_HOME=$HOME/.local/share
LV2_PATH=$(dirname "$bundle")
export HOME XDG_CONFIG_HOME XDG_DATA_HOME LV2_PATH
mkdir -p "$XDG_CONFIG_HOME/audacity" "$work/tmp"
# The module loads only if the settings name its file's modification time (local time).
cat >"$XDG_CONFIG_HOME/audacity/audacity.cfg" <<CFG
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[Directories]
TempDir=$work/tmp
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=65542
CFG

# A stereo float take: the pluck, through the switched-off circuit untouched.
"$pluck" "$work/pluck.wav" >/dev/null || fail "no pluck"
"$render" -q --bypass --format f32 "$work/pluck.wav" -o "$work/take.wav" || fail "the renderer could not copy the take"
channels=2
if [ "$(lv2info "$uri" | grep -c 'Symbol:[[:space:]]*audio_in_')" -eq 1 ]; then
    # The mono plug-in on a mono take: its first channel, through the switched-off plug-in.
    channels=1
    lv2file --ignore-clipping -i "$work/take.wav" -o "$work/mono.wav" -p bypassState:0 "$uri" >/dev/null 2>&1 || fail "no mono take"
    mv "$work/mono.wav" "$work/take.wav"
fi

start_private_xvfb -screen 0 1600x1200x24 -noreset || fail "Xvfb did not start"
rm -f "$to" "$from"
audacity >"$work/audacity.log" 2>&1 &
AUDACITY_PID=$!
for _ in $(seq 1 300); do
    [ -p "$to" ] && [ -p "$from" ] && break
    kill -0 "$AUDACITY_PID" 2>/dev/null || { cat "$work/audacity.log" >&2; fail "Audacity exited"; }
    sleep 0.1
done
[ -p "$to" ] && [ -p "$from" ] || fail "Audacity made no scripting pipe"
exec 4>"$to" 5<"$from"

# One command: its reply ends with "BatchCommand finished: OK" and an empty line.
send() {
    printf '%s\n' "$1" >&4
    local line reply=""
    while IFS= read -t "${2:-120}" -r line <&5; do
        reply+="$line"$'\n'
        if [[ "$line" == "BatchCommand finished:"* ]]; then
            IFS= read -t 5 -r line <&5
            printf '%s' "$reply"
            [[ "$reply" == *"BatchCommand finished: OK"* ]]
            return
        fi
    done
    printf '%s' "$reply"
    return 1
}

# The first command after the start can go unanswered.
for attempt in 1 2 3 4 5 6; do
    send "Help: Command=Help" 10 >/dev/null && break
    [ "$attempt" -eq 6 ] && fail "Audacity does not answer on its scripting pipe"
done

registry=$XDG_CONFIG_HOME/audacity/pluginregistry.cfg
entry=$(awk -v path="Path=$uri" '$0 == path { on = 1 } on { print } on && /^EffectFamily=/ { exit }' "$registry")
printf '%s\n' "$entry"
printf '%s\n' "$entry" | grep -qx 'Valid=1' || fail "Audacity did not validate $uri"
printf '%s\n' "$entry" | grep -qx 'Enabled=1' || fail "Audacity disabled $uri"
name=$(printf '%s\n' "$entry" | sed -n 's/^Name=//p')
[ -n "$name" ] || fail "no registry entry for $uri"
# The scripting command is the name without spaces.
command=$(printf '%s' "$name" | tr -d ' ')

send "GetInfo: Type=Commands Format=JSON" >"$work/commands.json" || fail "GetInfo failed"
grep -q "\"id\":\"$command\"" "$work/commands.json" || fail "Audacity's commands do not list $command"

cases=0
check() {
    what=$1
    effect=$2
    renderargs=$3
    out=$work/$what-audacity.wav
    send "SelectAll:" >/dev/null && send "RemoveTracks:" >/dev/null || fail "$what: cannot clear the project"
    send "Import2: Filename=\"$work/take.wav\"" >/dev/null || fail "$what: import failed"
    send "SelectAll:" >/dev/null || fail "$what: cannot select"
    send "$effect" >"$work/$what.log" || { cat "$work/$what.log" >&2; fail "$what: $effect failed"; }
    send "Export2: Filename=\"$out\" NumChannels=$channels" >/dev/null || fail "$what: export failed"
    # shellcheck disable=SC2086
    "$render" -q --block 512 $renderargs "$work/take.wav" -o "$work/$what-render.wav" || fail "$what: the renderer failed"
    wav_samples "$out" >"$work/$what-audacity.raw"
    wav_samples "$work/$what-render.wav" >"$work/$what-render.raw"
    [ -s "$work/$what-audacity.raw" ] || fail "$what: Audacity exported no samples"
    cmp -s "$work/$what-audacity.raw" "$work/$what-render.raw" || fail "$what: Audacity's take differs from the renderer's"
    cmp -s "$work/$what-audacity.raw" "$(wav_samples "$work/take.wav" >"$work/dry.raw"; echo "$work/dry.raw")" && fail "$what: Audacity's take is the dry take"
    cases=$((cases + 1))
}

check defaults "$command:" ""
check crunch "$command: Use_Preset=\"Factory Preset:Crunch\"" "--preset crunch"
check full_drive "$command: Use_Preset=\"Factory Preset:Full Drive\"" "--preset full-drive"

echo "Audacity lists $name ($uri) enabled and valid; $cases takes through it equal the renderer's"
