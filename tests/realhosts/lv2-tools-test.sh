#!/bin/sh
# lilv's own tools find the built bundle and describe it: URI, name, ports, latency port.
# usage: lv2-tools-test.sh BUNDLE URI [NAME CHANNELS] (the stereo plug-in by default)
set -eu
bundle=$1
uri=$2
name=${3:-Glowstage}
channels=${4:-2}

. "$(dirname "$0")/../support/script-support.sh"

[ -f "$bundle/manifest.ttl" ] || fail "no manifest.ttl in $bundle"
grep -q "^<$uri>" "$bundle/manifest.ttl" || fail "manifest.ttl does not name <$uri>"

LV2_PATH=$(dirname "$bundle")
export LV2_PATH

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"

info=$(timeout 60 lv2info "$uri") || fail "lv2info failed"
echo "$info"

expect() { printf '%s\n' "$info" | grep -Eq "$1" || fail "lv2info lacks: $1"; }

expect "^[[:space:]]*Name:[[:space:]]+$name\$"
expect '^[[:space:]]*Class:[[:space:]]+Plugin$'
expect '^[[:space:]]*Author:[[:space:]]+ZELK$'
expect '^[[:space:]]*Has latency:[[:space:]]+yes, reported by port [0-9]+$'
expect 'http://lv2plug.in/ns/ext/urid#map'
expect 'http://lv2plug.in/ns/ext/options#options'
expect 'http://lv2plug.in/ns/ext/buf-size#boundedBlockLength'
expect 'http://lv2plug.in/ns/ext/state#interface'

# No maintainer address is given, so none is written: an empty one reads as the bundle's own path.
if grep -q 'foaf:mbox' "$bundle/dsp.ttl"; then fail "dsp.ttl names a mailbox: $(grep 'foaf:mbox' "$bundle/dsp.ttl")"; fi
if printf '%s\n' "$info" | grep -Eq '^[[:space:]]*Author Email:'; then fail "lv2info shows an author email"; fi

count() { printf '%s\n' "$info" | grep -Ec "$1" || true; }
[ "$(count 'Symbol:[[:space:]]+audio_in_[0-9]+$')" -eq "$channels" ] || fail "expected $channels audio inputs"
[ "$(count 'Symbol:[[:space:]]+audio_out_[0-9]+$')" -eq "$channels" ] || fail "expected $channels audio outputs"
[ "$(count 'Symbol:[[:space:]]+latency$')" -eq 1 ] || fail "expected one latency port"
[ "$(count 'http://lv2plug.in/ns/ext/atom#AtomPort')" -eq 2 ] || fail "expected an atom input and output"

# The seventeen parameters are writable LV2 parameters named after their identifiers.
for id in bypassState drive gain ub ra1 ra2 cin cmid cout ck1 ck2 rk1 rk2 rin rg1 rg2 rg3; do
    grep -Eq "^plug:$id\$" "$bundle/dsp.ttl" || fail "dsp.ttl does not declare parameter $id"
done
[ "$(grep -c 'a lv2:Parameter' "$bundle/dsp.ttl")" -eq 17 ] || fail "expected 17 parameters in dsp.ttl"

echo "lv2ls and lv2info describe $uri"
