#!/bin/bash
# The window module holds no copy of a core library: the routines that keep
# a core library's state (the settings, the program folder, the pane stores,
# the command line, the program log) are the program's own, exported, and
# the module only refers to them; no routine of the core libraries' own is
# defined in the module, nor any routine the program defines.
#   module_core_test.sh PROGRAM MODULE
set -u
program=$1
module=$2
fail() {
    echo "$*"
    exit 1
}
exported=$(nm -D --defined-only -C "$program") || fail "nm cannot read $program"
defined=$(nm -D --defined-only -C "$module") || fail "nm cannot read $module"
used=$(nm -D --undefined-only -C "$module")
for symbol in 'tandex::config::AppSettings()' 'tandex::config::PrgDir()' 'tandex::engine::paneStores()' \
    'tandex::ui::commandLine()' 'tandex::access::FZLog(QString const&)'; do
    grep -qF " T $symbol" <<< "$exported" || fail "the program does not export $symbol"
    grep -qF "$symbol" <<< "$defined" && fail "the module holds its own $symbol"
    grep -qF "$symbol" <<< "$used" || fail "the module does not use the program's $symbol"
done
own=$(grep -E ' T tandex::(config|archive|access|engine)::' <<< "$defined" | head -n 5)
[ -z "$own" ] || fail "core routines defined in the module: $own"
# Nor is any other routine of the program's (the jobs library's among them)
# defined a second time in the module.
twice=$(comm -12 <(sed -n 's/^[0-9a-f]* T //p' <<< "$exported" | sort -u) \
    <(sed -n 's/^[0-9a-f]* T //p' <<< "$defined" | sort -u) | head -n 5)
[ -z "$twice" ] || fail "routines defined both in the program and in the module: $twice"
exit 0
