#!/bin/sh
# Glowstage's LV2 and its Debian peers through one LV2 host of ours, on the same clip, in one
# run, pinned to one core: guitarix's amplifier with its 12AU7 model and no cabinet (mono and
# stereo) and ZamTube. Prints ns per channel-sample (the median of the passes) and the ratios.
# usage: bench-peers.sh HOST GLOWSTAGE_LV2_DIRS CLIP.wav [CORE] [PASSES]
# (GLOWSTAGE_LV2_DIRS: the folders of the stereo and the mono bundle, joined by a colon)
set -eu
host=$1 bundles=$2 clip=$3 core=${4:-1} passes=${5:-7}

pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c $core"
export LV2_PATH="$bundles:${LV2_PATH:-$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2}"

gx="http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX"
gxStereo="http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST"
zamTube="urn:zamaudio:ZamTube"
glowstage="https://glowstage.audio/plugins/glowstage"
glowstageMono="$glowstage-mono"
gxModel="--control model=1 --control c_model=18"

# One plug-in's figure, or "-" (with the reason on stderr) where it cannot run here.
measure() {
    name=$1; shift
    if out=$($pin "$host" --in "$clip" --fit-channels --passes "$passes" "$@" 2>/tmp/bench-peers.$$); then
        figure=$(printf '%s\n' "$out" | sed -n 's/^ns-per-channel-sample //p')
    else
        figure=""
    fi
    if [ -z "$figure" ]; then
        echo "bench-peers: $name did not run: $(tail -n 1 /tmp/bench-peers.$$)" >&2
        figure="-"
    fi
    rm -f /tmp/bench-peers.$$
    echo "$figure"
}

g=$(measure "Glowstage" --uri "$glowstage")
gm=$(measure "Glowstage Mono" --uri "$glowstageMono")
# At quality 2x: the default settings as the plug-in saved them at that quality.
state2x=$(mktemp)
sed 's|^<>|<urn:glowstage:bench:state>|' "$(dirname "$0")/../tests/realhosts/data/quality-2x/state.ttl" >"$state2x"
g2=$(measure "Glowstage at 2x" --uri "$glowstage" --restore-state "$state2x")
rm -f "$state2x"
x=$(measure "guitarix gx_amp" --uri "$gx" $gxModel)
xs=$(measure "guitarix gx_amp_stereo" --uri "$gxStereo" $gxModel)
z=$(measure "ZamTube" --uri "$zamTube")

echo "Through one LV2 host, clip $(basename "$clip"), block 512, ${pin:-unpinned}, median of $passes passes ($(nproc) cores)"
printf '  %-44s %10s\n' "plug-in" "ns per channel-sample"
printf '  %-44s %10s\n' "Glowstage (stereo)" "$g"
printf '  %-44s %10s\n' "Glowstage Mono" "$gm"
printf '  %-44s %10s\n' "Glowstage (stereo), quality 2x" "$g2"
printf '  %-44s %10s\n' "guitarix gx_amp, 12AU7, no cabinet (mono)" "$x"
printf '  %-44s %10s\n' "guitarix gx_amp_stereo, 12AU7, no cabinet" "$xs"
printf '  %-44s %10s\n' "ZamTube (mono)" "$z"

ratio() {
    if [ "$2" = "-" ] || [ "$3" = "-" ]; then return; fi
    awk -v what="$1" -v a="$2" -v b="$3" 'BEGIN { printf "  %-58s %6.3f\n", what, a / b }'
}
echo "Ratios, per channel-sample:"
ratio "Glowstage mono / guitarix mono" "$gm" "$x"
ratio "Glowstage stereo / guitarix stereo" "$g" "$xs"
ratio "Glowstage stereo at 2x / guitarix stereo" "$g2" "$xs"
ratio "Glowstage mono / ZamTube" "$gm" "$z"
