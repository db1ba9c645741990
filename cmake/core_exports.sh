#!/bin/sh
# The version script of the core library: the symbols its users (the
# program's own objects and the window module's archives) take from the
# core archives, and the local statics of inline routines that both define
# (a routine's static object must be one in a process), made global;
# everything else local. The window module's script names its entry and
# the same symbols: a routine's static that the module defines too stays
# open to the core library's copy, and the rest of the module is bound
# within it.
#   core_exports.sh NM OUT MODULE-OUT CORE-ARCHIVE... -- USER-FILE...
set -eu
nm=$1
out=$2
module_out=$3
shift 3
core=
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    core="$core $1"
    shift
done
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
"$nm" -g --defined-only $core 2>/dev/null | awk 'NF == 3 && $2 != "U" { print $3 }' | sort -u > "$work/defined"
"$nm" -g --undefined-only "$@" 2>/dev/null | awk 'NF >= 2 && $(NF - 1) ~ /^[Uw]$/ { print $NF }' | sort -u > "$work/used"
"$nm" -g --defined-only "$@" 2>/dev/null | awk 'NF == 3 { print $3 }' | grep -E '^_Z(Z|GVZ|TH|TW)' | sort -u > "$work/statics" || true
sort -u "$work/used" "$work/statics" | comm -12 - "$work/defined" | sed 's/.*/    &;/' > "$work/list"
{
    echo "{"
    echo "  global:"
    cat "$work/list"
    echo "  local: *;"
    echo "};"
} > "$out.new"
{
    echo "{"
    echo "  global:"
    echo "    tandex_window_main;"
    cat "$work/list"
    echo "  local: *;"
    echo "};"
} > "$module_out.new"
mv -f "$out.new" "$out"
mv -f "$module_out.new" "$module_out"
