#!/bin/sh
# The Windows packages. The zip holds what the build staged, in one folder named with the
# version. The installer runs under Wine silently (/S), as an administrator's script would run
# it: every file lands where Windows hosts and users look, the uninstaller is registered, and
# the silent uninstall takes all of it away. Runs in a Wine prefix of its own.
#   package-test.sh WINE_RUN SETUP.exe ZIP STAGE_DIR PREFIX
set -u

wine_run=$1
setup=$2
zip=$3
stage=$4
prefix=$5

for f in "$setup" "$zip"; do
    [ -f "$f" ] || { echo "no $f: make package-windows makes it"; exit 1; }
done
rm -rf "$prefix"
mkdir -p "$prefix"
export GLOWSTAGE_WINEPREFIX="$prefix"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

unzip -q "$zip" -d "$prefix/unzipped" || fail "$zip does not unzip"
folder=$(basename "$zip" .zip)
diff -r "$stage" "$prefix/unzipped/$folder" >/dev/null || fail "the zip's $folder is not what was staged"
for f in Glowstage.vst3/Contents/x86_64-win/Glowstage.vst3 Glowstage.exe glowstage-render.exe README.md LICENSE.txt \
    "Presets/ZELK/Glowstage/Default.vstpreset"; do
    [ -f "$prefix/unzipped/$folder/$f" ] || fail "the zip has no $folder/$f"
done
rm -rf "$prefix/unzipped"

programs="$prefix/drive_c/Program Files/Glowstage"
vst3="$prefix/drive_c/Program Files/Common Files/VST3/Glowstage.vst3"
presets="$prefix/drive_c/ProgramData/VST3 Presets/ZELK/Glowstage"

"$wine_run" "$setup" /S || fail "the silent install exited with $?"

# What is installed is what was staged, byte for byte.
same() {
    [ -f "$2" ] || { fail "$3 is missing ($2)"; return; }
    cmp -s "$1" "$2" || fail "$3 differs from the build's ($2)"
}
same "$stage/Glowstage.vst3/Contents/x86_64-win/Glowstage.vst3" "$vst3/Contents/x86_64-win/Glowstage.vst3" "the VST3 module"
same "$stage/Glowstage.exe" "$programs/Glowstage.exe" "the Standalone"
same "$stage/glowstage-render.exe" "$programs/glowstage-render.exe" "the renderer"
same "$stage/LICENSE.txt" "$programs/LICENSE.txt" "the licence"
same "$stage/README.md" "$programs/README.md" "the README"
[ -f "$programs/Uninstall.exe" ] || fail "no uninstaller in $programs"
staged=0
for preset in "$stage/Presets/ZELK/Glowstage/"*.vstpreset; do
    same "$preset" "$presets/$(basename "$preset")" "the preset $(basename "$preset")"
    staged=$((staged + 1))
done
[ "$staged" -ge 2 ] || fail "only $staged presets were staged"
installed=$(find "$presets" -name '*.vstpreset' 2>/dev/null | wc -l)
[ "$installed" -eq "$staged" ] || fail "$installed presets installed, $staged staged"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glowstage'
"$wine_run" reg query "$key" /v QuietUninstallString 2>/dev/null | grep -q 'Uninstall.exe" /S' \
    || fail "no silent uninstaller registered under $key"

# A preset of the user's own beside the factory ones stays; everything else goes. The
# uninstaller runs as Windows' own list of programs runs it: it copies itself away, returns, and
# removes the folder it came from, so the test waits for that.
echo user >"$presets/Mine.vstpreset"
"$wine_run" "$programs/Uninstall.exe" /S || fail "the silent uninstall exited with $?"
waited=0
while [ -e "$programs" ] && [ "$waited" -lt 60 ]; do
    sleep 1
    waited=$((waited + 1))
done
[ ! -e "$vst3" ] || fail "the VST3 bundle is still there"
[ -f "$presets/Mine.vstpreset" ] || fail "the user's own preset was removed"
left=$(find "$presets" -name '*.vstpreset' ! -name Mine.vstpreset 2>/dev/null | wc -l)
[ "$left" -eq 0 ] || fail "$left factory presets are still there"
[ ! -e "$programs" ] || fail "$programs is still there: $(ls "$programs")"
! "$wine_run" reg query "$key" >/dev/null 2>&1 || fail "$key is still in the registry"

echo "$staged presets and 5 files installed and removed, $failures failures"
[ "$failures" -eq 0 ]
