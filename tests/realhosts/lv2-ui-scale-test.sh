#!/bin/sh
# The LV2 UI opened by a host that passes ui:scaleFactor: at 1 the window is the editor's
# 640 x 420, at 2 it is 1280 x 840 and drawn at that resolution; a user's zoom of 150 % on top
# of the host's 2 makes it 1920 x 1260.
set -u
bundle=$1
uri=$2
uihost=$3
checker=$4

. "$(dirname "$0")/../support/script-support.sh"

private_work_folder

start_private_xvfb -screen 0 2048x1536x24 -noreset || fail "Xvfb did not start"

# A private HOME: the editor reads the user's zoom from there (none: 100 %).
private_home_and_lv2_path "$bundle"

settings="$work/.config/Glowstage/Editor.settings"

for case in "1 1 640 x 420" "2 1 1280 x 840" "2 1.5 1920 x 1260"; do
    set -- $case
    scale=$1
    zoom=$2
    expected="$3 x $5"
    mkdir -p "$(dirname "$settings")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="editorZoom" val="%s"/>\n</PROPERTIES>\n' "$zoom" >"$settings"
    picture=$(awk "BEGIN { print $scale * $zoom }")
    out=$(timeout 60 "$uihost" "$uri" "$scale" "$checker" "$picture" 2>&1)
    status=$?
    echo "$out"
    [ "$status" -eq 0 ] || fail "the UI at ui:scaleFactor $scale, zoom $zoom failed"
    printf '%s\n' "$out" | grep -q "^UI window $expected, asked for $expected$" || fail "at ui:scaleFactor $scale, zoom $zoom the UI is not $expected"
done

echo "LV2 UI: ui:scaleFactor 2 gives the editor at 200 %, drawn at that resolution"
