#!/bin/sh
# Builds the Debian package into a private folder, checks its control data and layout, unpacks
# it into a temporary root and runs what it installs from there: the LV2 through lilv (lv2ls,
# lv2info and our lilv host, with LV2_PATH on the unpacked tree alone) and the packaged renderer,
# whose output must equal the build tree's. Then lintian, which must report no error.
set -eu

build=$1
lv2_host=$2
uri=$3
render=$4
mono_uri=$5

. "$(dirname "$0")/../support/script-support.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps lintian lv2ls lv2info; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM
# Nothing here reads or writes the user's settings.
HOME=$tmp/home
XDG_CONFIG_HOME=$tmp/home/.config
mkdir -p "$HOME"
export HOME XDG_CONFIG_HOME

(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$tmp/out/glowstage_2.1.2_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$tmp/out" >&2; fail "no $(basename "$deb")"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = glowstage ] || fail "Package is $(field Package)"
[ "$(field Version)" = 2.1.2 ] || fail "Version is $(field Version)"
depends=$(field Depends)
echo "Depends: $depends"
# From dpkg-shlibdeps: the C and C++ runtimes and the codecs the binaries link.
for library in libc6 libstdc++6 libflac12 libvorbisenc2; do
    printf '%s\n' "$depends" | grep -q "$library (>= " || fail "Depends lacks $library"
done
# Xlib from dpkg-shlibdeps (the Standalone links it), its extension library by hand (opened at
# run time); each named once.
for library in libx11-6 libxext6; do
    count=$(printf '%s\n' "$depends" | tr ',' '\n' | grep -Ec "^ *$library( |$)" || true)
    [ "$count" -eq 1 ] || fail "Depends names $library $count times"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/lib/lv2/Glowstage.lv2/manifest.ttl ./usr/lib/lv2/Glowstage.lv2/dsp.ttl \
            ./usr/lib/lv2/Glowstage.lv2/libGlowstage.so \
            ./usr/lib/vst3/Glowstage.vst3/Contents/x86_64-linux/Glowstage.so \
            ./usr/bin/Glowstage ./usr/bin/glowstage-render ./usr/bin/glowstage-pluck \
            ./usr/share/doc/glowstage/README.md ./usr/share/doc/glowstage/copyright \
            ./usr/share/doc/glowstage/changelog.gz ./usr/share/man/man1/glowstage-render.1.gz; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "the package lacks $path"
done
# The mono LV2 (its folder and binary have a space, which the field split above cuts).
for path in "./usr/lib/lv2/Glowstage Mono.lv2/manifest.ttl" "./usr/lib/lv2/Glowstage Mono.lv2/libGlowstage Mono.so" \
            "./usr/lib/lv2/Glowstage Mono.lv2/presets.ttl"; do
    dpkg-deb -c "$deb" | grep -qF " $path" || fail "the package lacks $path"
done
printf '%s\n' "$contents" | grep -v '^\./usr/' && fail "the package installs outside /usr"
# The app's manual page names every plug-in bundle the package installs.
manual=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/Glowstage.1.gz | gzip -dc)
dpkg-deb -c "$deb" | sed -n 's#.* \./\(usr/lib/[^/]*/[^/]*\.\(lv2\|vst3\)\)/$#\1#p' | while IFS= read -r bundle; do
    printf '%s\n' "$manual" | grep -qF "/$bundle" || fail "Glowstage(1) does not name /$bundle"
done || exit 1
# The factory presets: inside the LV2 bundle, and in the shared VST3 preset folder.
printf '%s\n' "$contents" | grep -qx ./usr/lib/lv2/Glowstage.lv2/presets.ttl || fail "the package lacks the LV2 presets"
presets=$(dpkg-deb -c "$deb" | grep -c '\./usr/share/vst3/presets/ZELK/Glowstage/[^/]*\.vstpreset$' || true)
[ "$presets" -eq "$("$render" --list-presets | wc -l)" ] || fail "the package holds $presets VST3 presets"

root=$tmp/root
dpkg-deb -x "$deb" "$root"

# lilv sees only the unpacked tree.
LV2_PATH=$root/usr/lib/lv2
export LV2_PATH
lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri from the package"
lv2ls | grep -qx "$mono_uri" || fail "lv2ls does not list $mono_uri from the package"
info=$(timeout 60 lv2info "$uri") || fail "lv2info failed"
printf '%s\n' "$info" | grep -q "Binary:.*file://$root/usr/lib/lv2/Glowstage.lv2/libGlowstage.so" \
    || { printf '%s\n' "$info" >&2; fail "lv2info does not find the packaged binary"; }

[ "$("$lv2_host" --uri "$uri" --list-presets | grep -c '^preset ')" -eq "$presets" ] \
    || fail "lilv does not list every preset of the packaged bundle"

"$root/usr/bin/glowstage-pluck" "$tmp/pluck.wav" || fail "the packaged glowstage-pluck failed"
timeout 60 "$lv2_host" --uri "$uri" --in "$tmp/pluck.wav" --out "$tmp/lv2.wav" --control drive=9.5 >"$tmp/lv2.log" 2>&1 \
    || { cat "$tmp/lv2.log" >&2; fail "the packaged LV2 did not run in our lilv host"; }
grep -q '^parameter rg3$' "$tmp/lv2.log" || fail "the packaged LV2 lists no parameter rg3"
[ -s "$tmp/lv2.wav" ] || fail "the packaged LV2 wrote nothing"
cmp -s "$tmp/lv2.wav" "$tmp/pluck.wav" && fail "the packaged LV2 left the audio unchanged"

# The packaged renderer is the built one, stripped: the same bytes out.
timeout 60 "$root/usr/bin/glowstage-render" -q --drive 6dB --ra1 47k "$tmp/pluck.wav" -o "$tmp/packaged.wav" \
    || fail "the packaged glowstage-render failed"
timeout 60 "$render" -q --drive 6dB --ra1 47k "$tmp/pluck.wav" -o "$tmp/built.wav" || fail "the built glowstage-render failed"
cmp "$tmp/packaged.wav" "$tmp/built.wav" || fail "the packaged renderer's output differs from the build's"

status=0
lintian --fail-on error --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$tmp/lintian.log" || true
grep -q '^E: ' "$tmp/lintian.log" && fail "lintian reports errors"
[ "$status" -eq 0 ] || fail "lintian failed ($status)"

echo "glowstage_2.1.2 package: layout, dependencies, LV2 through lilv, renderer and lintian checked"
