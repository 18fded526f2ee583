#!/bin/sh
# A guitar clip through the circuit clean and driven, and the analysis of both, all in one folder:
#   demo.sh <tools/render build folder> <output folder> <recorded sample> [clean options] [driven options]
# Without the recorded sample a plucked string is made. Each set of options is one word list;
# empty or left out, the demo's own: a clean circuit whose 1 % THD point lies above the clip's
# peaks, and the Crunch preset with its output gain set to about the clean render's level.
set -e

if [ $# -lt 3 ] || [ $# -gt 5 ]; then
    echo "usage: demo.sh <render tools folder> <output folder> <sample> [clean options] [driven options]" >&2
    exit 2
fi

tools="$1"
dir="$2"
sample="$3"
clean="${4:-"--ub 300 --ra1 15k --rk1 20k --ra2 33k --rk2 6k8 --ck2 300u"}"
driven="${5:-"--preset crunch --gain -39dB"}"

rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

if [ -f "$sample" ]; then
    clip="$sample"
else
    clip="$dir/pluck.wav"
    "$tools/glowstage-pluck" "$clip"
    echo "demo: no recorded sample installed, synthesised a plucked string"
fi
echo "demo: clip $clip"

# The peak level of a render, from the renderer's own line about it.
peak() {
    sed -n 's/.*peak output \([^ ]* dBFS\).*/\1/p'
}

# The options are split into their words on purpose.
# shellcheck disable=SC2086
{
    input_peak=$("$tools/glowstage-render" --bypass --format f32 "$clip" -o "$dir/clip-input.wav" | peak)
    clean_peak=$("$tools/glowstage-render" $clean --format f32 "$clip" -o "$dir/clip-clean.wav" | peak)
    driven_peak=$("$tools/glowstage-render" $driven --format f32 "$clip" -o "$dir/clip-driven.wav" | peak)
    "$tools/glowstage-render" $clean --analyze --plot "$dir/analysis-clean.png" > "$dir/analysis-clean.txt"
    "$tools/glowstage-render" $driven --analyze --plot "$dir/analysis-driven.png" > "$dir/analysis-driven.txt"
}

# Each analysis's own gain, response and clip figures.
figures() {
    grep -E '^(small-signal gain|frequency response [0-9]|clip level)' "$1" | sed 's/^/    /'
}
echo "demo: the clip peaks at $input_peak"
echo "  clean ($clean): peaks at $clean_peak"
figures "$dir/analysis-clean.txt"
echo "  driven ($driven): peaks at $driven_peak"
figures "$dir/analysis-driven.txt"

echo "demo: written to $dir:"
echo "  clip-input.wav      the clip as it goes in (32-bit float)"
echo "  clip-clean.wav      through the circuit with $clean"
echo "  clip-driven.wav     through the circuit with $driven"
echo "  analysis-clean.png, analysis-clean.txt     gain, harmonics, response, operating point"
echo "  analysis-driven.png, analysis-driven.txt   the same with $driven"
echo "demo: built glowstage-render and glowstage-pluck in $tools; the plug-ins are built by make build, installed by make install"
