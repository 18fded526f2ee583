#!/bin/sh
# lv2info lists the bundle's factory presets by name: exactly the renderer's list of presets.
set -eu
bundle=$1
uri=$2
render=$3

. "$(dirname "$0")/../support/script-support.sh"

LV2_PATH=$(dirname "$bundle")
export LV2_PATH

info=$(timeout 60 lv2info "$uri") || fail "lv2info failed"

# The names follow the "Presets:" line, one per line, up to the next field (names hold no colon).
listed=$(printf '%s\n' "$info" | awk '/^[[:space:]]*Presets:/ { on = 1; sub (/^[[:space:]]*Presets:[[:space:]]*/, ""); if ($0 != "") print; next }
                                      on && /:/ { on = 0 }
                                      on { sub (/^[[:space:]]+/, ""); sub (/[[:space:]]+$/, ""); if ($0 != "") print }' | LC_ALL=C sort)
expected=$("$render" --list-presets | cut -c1-18 | sed 's/[[:space:]]*$//' | LC_ALL=C sort)

[ -n "$expected" ] || fail "the renderer lists no presets"
[ "$listed" = "$expected" ] || fail "lv2info lists
$listed
but the presets are
$expected"

echo "lv2info lists the $(printf '%s\n' "$expected" | wc -l) factory presets"
