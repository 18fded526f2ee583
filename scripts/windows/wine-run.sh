#!/bin/sh
# Runs one Windows program under Wine, quietly and in a private prefix: the build's presets step
# and every test under Wine go through here. The prefix is GLOWSTAGE_WINEPREFIX, else a folder
# beside the program's build tree; HOME and the Windows profile folders live inside it, so a run
# never reads or writes the user's own. A persistent wineserver (kept for a minute after the
# last program) saves the start-up of the next run, and one run at a time may start it.
set -eu

[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGUMENT...]" >&2; exit 2; }

# A fresh prefix on request (GLOWSTAGE_WINE_FRESH=1), for a run that must find no settings of an
# earlier one; only a Wine prefix named by GLOWSTAGE_WINEPREFIX is ever removed, its server first.
if [ "${GLOWSTAGE_WINE_FRESH:-0}" = 1 ] && [ -n "${GLOWSTAGE_WINEPREFIX:-}" ] && [ -f "$GLOWSTAGE_WINEPREFIX/system.reg" ]; then
    WINEPREFIX=$GLOWSTAGE_WINEPREFIX "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k 2>/dev/null || true
    rm -rf "$GLOWSTAGE_WINEPREFIX"
fi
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

# The server and Wine's own background programs (services, the desktop) outlive the program:
# started here with no terminal or pipe of ours, or a test runner would wait for them to let
# go of its output until they end, a minute later. One first start also makes the prefix; two
# runs at once must not both start them (and none of them may keep the lock).
(
    flock 9
    # Returns at once when the prefix's server runs already.
    [ "${GLOWSTAGE_WINE_DISPLAY:-0}" = 1 ] || "$WINESERVER" -p60 </dev/null >/dev/null 2>&1 9>&- || true
    # Makes the prefix the first time; afterwards only finds its background programs running.
    "$WINE" wineboot </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$WINEPREFIX/.start-lock"

# A program with a window leaves no server behind: Wine's desktop would stay tied to an X
# server that is gone, and the next windowed run would find no display (GLOWSTAGE_WINE_DISPLAY=1;
# give such runs a prefix of their own).
if [ "${GLOWSTAGE_WINE_DISPLAY:-0}" = 1 ]; then
    status=0
    "$WINE" "$@" || status=$?
    "$WINESERVER" -k 2>/dev/null || true
    exit "$status"
fi
exec "$WINE" "$@"
