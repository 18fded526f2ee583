#!/bin/sh
# Runs one Windows program under Wine, quietly and in a private prefix: the build's presets step
# and every test under Wine go through here. The prefix is GLOWSTAGE_WINEPREFIX, else a folder
# beside the program's build tree; HOME and the Windows profile folders live inside it, so a run
# never reads or writes the user's own. A persistent wineserver (kept for a minute after the
# last program) saves the start-up of the next run.
set -eu

[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGUMENT...]" >&2; exit 2; }

if [ -z "${GLOWSTAGE_WINEPREFIX:-}" ]; then
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ "$dir" = "/" ] && dir=$(cd "$(dirname "$1")" && pwd)
    GLOWSTAGE_WINEPREFIX="$dir/wine"
fi
mkdir -p "$GLOWSTAGE_WINEPREFIX/home"
WINEPREFIX=$GLOWSTAGE_WINEPREFIX
HOME=$GLOWSTAGE_WINEPREFIX/home
XDG_CONFIG_HOME=$HOME/.config
XDG_DATA_HOME=$HOME/.local/share
XDG_CACHE_HOME=$HOME/.cache
WINEDEBUG=${WINEDEBUG:--all}
# No Mono, no Gecko, no desktop menu entries: nothing asks to be downloaded or installed.
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
WINEARCH=win64
export WINEPREFIX HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME WINEDEBUG WINEDLLOVERRIDES WINEARCH

WINE=${GLOWSTAGE_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
[ -x "$WINE" ] || WINE=wine
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# One first start makes the prefix; two runs that find none at once must not both make it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    (
        flock 9
        [ -f "$WINEPREFIX/system.reg" ] || { "$WINE" wineboot -i >/dev/null 2>&1 || true; "$WINESERVER" -w; }
    ) 9>"$WINEPREFIX/.init-lock"
fi
"$WINESERVER" -p60 2>/dev/null || true

exec "$WINE" "$@"
