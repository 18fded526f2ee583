#!/bin/sh
# lilv's own tools find the built bundle and describe it: URI, name, features, and the ports a
# host without patch messages controls: 17 parameter inputs, 5 read-out outputs, the latency
# port. Each control port has a symbol, a range holding its default, and a unit (or is a switch
# or a port the host itself owns by designation). No atom port.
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
expect '^[[:space:]]*Author:[[:space:]]+ZELK$'
expect '^[[:space:]]*Has latency:[[:space:]]+yes, reported by port [0-9]+$'
expect 'http://lv2plug.in/ns/ext/state#interface'

# No feature is required (lv2proc serves none); urid:map and the options are optional.
required=$(printf '%s\n' "$info" | awk '/Required Features:/ { on = 1 } /Optional Features:/ { on = 0 } on' | grep -o 'http[^ ]*' || true)
[ -z "$required" ] || fail "the plug-in requires features: $required"
expect 'http://lv2plug.in/ns/ext/urid#map'
expect 'http://lv2plug.in/ns/ext/options#options' 

# No maintainer address is given, so none is written: an empty one reads as the bundle's own path.
if grep -q 'foaf:mbox' "$bundle/dsp.ttl"; then fail "dsp.ttl names a mailbox: $(grep 'foaf:mbox' "$bundle/dsp.ttl")"; fi
if printf '%s\n' "$info" | grep -Eq '^[[:space:]]*Author Email:'; then fail "lv2info shows an author email"; fi

count() { printf '%s\n' "$info" | grep -Ec "$1" || true; }
[ "$(count 'Symbol:[[:space:]]+audio_in_[0-9]+$')" -eq "$channels" ] || fail "expected $channels audio inputs"
[ "$(count 'Symbol:[[:space:]]+audio_out_[0-9]+$')" -eq "$channels" ] || fail "expected $channels audio outputs"
[ "$(count 'Symbol:[[:space:]]+latency$')" -eq 1 ] || fail "expected one latency port"
[ "$(count 'http://lv2plug.in/ns/ext/atom#AtomPort')" -eq 0 ] || fail "expected no atom port"

# Every port, as lilv reads it: kind, symbol, range, unit, switch, designation.
ports=$(printf '%s\n' "$info" | awk '
    function flush() {
        if (symbol != "") print kind, direction, symbol, (min == "" ? "-" : min), (max == "" ? "-" : max), (def == "" ? "-" : def), toggled, designated
        kind = direction = symbol = min = max = def = ""; toggled = designated = 0
    }
    /^[[:space:]]*Port [0-9]+:/ { flush() }
    /lv2core#ControlPort/ { kind = "control" }
    /lv2core#AudioPort/ { kind = "audio" }
    /lv2core#InputPort/ { direction = "in" }
    /lv2core#OutputPort/ { direction = "out" }
    /^[[:space:]]*Symbol:/ { symbol = $2 }
    /^[[:space:]]*Minimum:/ { min = $2 }
    /^[[:space:]]*Maximum:/ { max = $2 }
    /^[[:space:]]*Default:/ { def = $2 }
    /lv2core#toggled/ { toggled = 1 }
    /^[[:space:]]*Designation:/ { designated = 1 }
    END { flush() }')

parameters="bypassState drive gain ub ra1 ra2 cin cmid cout ck1 ck2 rk1 rk2 rin rg1 rg2 rg3"
readouts="vk1 vk2 fk1 fk2 level"
inputs=$(printf '%s\n' "$ports" | awk '$1 == "control" && $2 == "in" && $8 == 0 { printf "%s ", $3 }')
outputs=$(printf '%s\n' "$ports" | awk '$1 == "control" && $2 == "out" && $8 == 0 { printf "%s ", $3 }')
[ "$inputs" = "$parameters " ] || fail "the parameter inputs are not the 17 parameters in table order: $inputs"
[ "$outputs" = "$readouts " ] || fail "the read-out outputs are not $readouts: $outputs"

printf '%s\n' "$ports" | while read -r kind direction symbol min max def toggled designated; do
    [ "$kind" = control ] || continue
    [ "$min" != - ] && [ "$max" != - ] && [ "$def" != - ] || fail "port $symbol has no range or default"
    awk -v lo="$min" -v hi="$max" -v d="$def" 'BEGIN { exit !(lo + 0 <= d + 0 && d + 0 <= hi + 0 && lo + 0 < hi + 0) }' \
        || fail "port $symbol: default $def outside $min .. $max"
done

# A unit for every parameter but the switch, and for every read-out: in the description lilv
# reads (units:unit inside each port's block).
for symbol in $parameters $readouts latency; do
    block=$(awk -v s="lv2:symbol \"$symbol\" ;" 'index($0, s) { found = 1 } found { print } found && /^\t\]/ { exit }' "$bundle/dsp.ttl")
    [ -n "$block" ] || fail "dsp.ttl has no port $symbol"
    if [ "$symbol" = bypassState ]; then
        printf '%s\n' "$block" | grep -q 'lv2:portProperty lv2:toggled' || fail "the switch is not lv2:toggled"
    else
        printf '%s\n' "$block" | grep -q 'units:unit ' || fail "port $symbol has no unit"
    fi
done

# The units of our own carry the symbol a host shows.
for unit in volt kiloohm megaohm nanofarad microfarad; do
    grep -A4 "^gsu:$unit\$" "$bundle/dsp.ttl" | grep -q 'units:symbol "' || fail "unit $unit has no units:symbol"
    grep -A4 "^gsu:$unit\$" "$bundle/dsp.ttl" | grep -q 'units:render "' || fail "unit $unit has no units:render"
done

# The parameters are ports only: no patch property a host could set them through as well.
if grep -q 'patch:writable\|a lv2:Parameter' "$bundle/dsp.ttl"; then fail "dsp.ttl still declares parameters as properties"; fi

echo "lv2ls and lv2info describe $uri: 17 parameter ports, 5 read-outs, each with range and unit"
