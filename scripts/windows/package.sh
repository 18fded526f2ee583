#!/bin/sh
# The Windows build's two artefacts, named with the version, in BUILD_DIR:
#   Glowstage-<version>-windows-x64.zip        the VST3 bundle, the VST3 presets, the Standalone,
#                                              the renderer, README and licence
#   Glowstage-<version>-windows-x64-setup.exe  the same, installed where Windows hosts look
#   package.sh BUILD_DIR
set -eu

[ $# -eq 1 ] || { echo "usage: package.sh BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no version in $build/CMakeCache.txt" >&2; exit 1; }
artefacts="$build/plugin/Glowstage_artefacts/Release"
name="Glowstage-$version-windows-x64"
stage="$build/package/$name"

rm -rf "$build/package"
mkdir -p "$stage/Presets/ZELK"
cp -R "$artefacts/VST3/Glowstage.vst3" "$stage/"
cp -R "$build/plugin/Glowstage_artefacts/vst3-presets/ZELK/Glowstage" "$stage/Presets/ZELK/"
cp "$artefacts/Standalone/Glowstage.exe" "$build/tools/render/glowstage-render.exe" "$stage/"
cp "$source_dir/README.md" "$stage/README.md"
# Notepad shows a licence with Windows line ends.
sed 's/$/\r/' "$source_dir/LICENSE" >"$stage/LICENSE.txt"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/Glowstage.exe" "$stage/glowstage-render.exe" \
    "$stage/Glowstage.vst3/Contents/x86_64-win/Glowstage.vst3"

# Fixed times and a sorted list, so that one build gives one zip.
find "$stage" -exec touch -d "@$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)" {} +
rm -f "$build/$name.zip"
(cd "$build/package" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$build/$name.zip" -@)

for preset in "$stage/Presets/ZELK/Glowstage/"*.vstpreset; do
    printf 'Delete "$APPDATA\\VST3 Presets\\ZELK\\Glowstage\\%s"\n' "$(basename "$preset")"
done >"$build/package/factory-presets.nsh"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$build/$name-setup.exe" "$here/installer.nsi"
echo "package: $build/$name.zip and $build/$name-setup.exe"
