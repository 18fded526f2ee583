#!/bin/sh
# The bundle's description against the LV2 schemas installed with the LV2 headers: sord_validate
# (Debian's sordi) finds no error.
# usage: lv2-validate-test.sh BUNDLE
set -eu
bundle=$1
schemas=/usr/lib/lv2

. "$(dirname "$0")/../support/script-support.sh"

command -v sord_validate >/dev/null || fail "sord_validate is not installed (package sordi)"
[ -d "$schemas" ] || fail "no LV2 schemas in $schemas (package lv2-dev)"

# The schemas (the LV2 vocabularies and those of RDF, RDFS and OWL, not the plug-ins
# installed beside them) and the bundle's files, names with spaces kept whole.
set --
for spec in atom buf-size core data-access dynmanifest event instance-access log midi morph options parameters \
    patch port-groups port-props presets resize-port schemas state time ui units uri-map urid worker; do
    for f in "$schemas/$spec.lv2"/*.ttl; do
        case "$f" in *.doap.ttl) continue ;; esac
        set -- "$@" "$f"
    done
done
for f in "$bundle"/*.ttl; do set -- "$@" "$f"; done

out=$(sord_validate "$@" 2>&1) || true
printf '%s\n' "$out" | tail -n 5
summary=$(printf '%s\n' "$out" | grep -E '^Found [0-9]+ errors' || true)
[ -n "$summary" ] || fail "sord_validate gave no summary"
printf '%s\n' "$summary" | grep -q '^Found 0 errors' || { printf '%s\n' "$out" | grep -A3 '^error' | head -40; fail "$summary"; }
echo "sord_validate: no error in $bundle"
