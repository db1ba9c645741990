#!/bin/bash
# The window module holds no copy of a core library: the routines that keep
# a core library's state (the settings, the program folder, the pane stores,
# the command line, the program log) are the program's own, exported, and
# the module only refers to them; no routine of the core libraries' own is
# defined in the module.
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
exit 0
