#!/bin/sh
# The version scripts of the core library and of the modules that take
# their core from it. The core library's: the symbols its users (the
# program's own objects, the window module's archives, the network
# module's objects) take from the core objects, and the local statics of
# inline routines that both define (a routine's static object must be one
# in a process), made global; everything else local. The window module's
# script names its entry and the same symbols: a routine's static that the
# module defines too stays open to the core library's copy, and the rest of
# the module is bound within it. The network module's names its entry and
# only the statics it shares with the core library: the core library has
# routines of the network's names that call the module's own
# (app/network_calls.h), and a call within the module must never reach them.
#   core_exports.sh NM OUT MODULE-OUT NETWORK-OUT CORE-FILE... -- USER-FILE... -- NETWORK-FILE...
set -eu
nm=$1
out=$2
module_out=$3
network_out=$4
shift 4
core=
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    core="$core $1"
    shift
done
shift
users=
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    users="$users $1"
    shift
done
shift
network="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
statics() {
    # shellcheck disable=SC2086
    "$nm" -g --defined-only "$@" 2>/dev/null | awk 'NF == 3 { print $3 }' | grep -E '^_Z(Z|GVZ|TH|TW)' | sort -u || true
}
# shellcheck disable=SC2086
"$nm" -g --defined-only $core 2>/dev/null | awk 'NF == 3 && $2 != "U" { print $3 }' | sort -u > "$work/defined"
# shellcheck disable=SC2086
"$nm" -g --undefined-only $users $network 2>/dev/null | awk 'NF >= 2 && $(NF - 1) ~ /^[Uw]$/ { print $NF }' | sort -u > "$work/used"
# shellcheck disable=SC2086
statics $users > "$work/statics"
# shellcheck disable=SC2086
statics $network > "$work/network-statics"
sort -u "$work/used" "$work/statics" "$work/network-statics" | comm -12 - "$work/defined" | sed 's/.*/    &;/' > "$work/list"
comm -12 "$work/network-statics" "$work/defined" | sed 's/.*/    &;/' > "$work/network-list"
script() {
    echo "{"
    echo "  global:"
    [ -z "$1" ] || echo "    $1;"
    cat "$2"
    echo "  local: *;"
    echo "};"
}
script "" "$work/list" > "$out.new"
script tandex_window_main "$work/list" > "$module_out.new"
script tandex_network_calls "$work/network-list" > "$network_out.new"
mv -f "$out.new" "$out"
mv -f "$module_out.new" "$module_out"
mv -f "$network_out.new" "$network_out"
