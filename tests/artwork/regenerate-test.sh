#!/bin/sh
# The generator run afresh writes the eight committed images byte for byte: the artwork in the
# repository is what the code draws, at both resolutions.
set -u
generator=$1
resources=$2

. "$(dirname "$0")/../support/script-support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$generator" "$work" || fail "the generator failed"

for image in knob switch vumeter background; do
    for suffix in .png @2x.png; do
        name="$image$suffix"
        [ -f "$work/$name" ] || fail "the generator wrote no $name"
        cmp -s "$work/$name" "$resources/$name" || fail "$name differs from the committed image: regenerate with $generator $resources"
    done
done

echo "the generator draws the eight committed images byte for byte"
