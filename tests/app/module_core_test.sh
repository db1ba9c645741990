#!/bin/bash
# One copy of every core library in a process, the core library's: it
# exports the routines that keep a core library's state (the settings, the
# program folder, the tabs, the command line, the program log); the
# program and the window module NEED it, define none of the routines it
# exports a second time, and leave no tandex routine undefined that it does
# not define (a module linked against the program's own would load only
# into that program); and it exports nothing else of tandex's that none of
# them calls. A static of an inline routine that a file defines as
# the core library does is the core library's export: otherwise each would
# keep a copy of its own. The network module's classes are defined in it
# alone.
#   module_core_test.sh PROGRAM MODULE CORE_LIBRARY [NETWORK_MODULE]
set -u
program=$1
module=$2
core=$3
network=${4:-}
fail() {
    echo "$*"
    exit 1
}
exported=$(nm -D --defined-only -C "$core") || fail "nm cannot read $core"
routines=$(sed -n 's/^[0-9a-f]* T //p' <<< "$exported" | sort -u)
for symbol in 'tandex::config::AppSettings()' 'tandex::config::PrgDir()' 'tandex::engine::fccTabs()' \
    'tandex::jobs::commandLine()' 'tandex::access::FZLog(QString const&)'; do
    grep -qxF "$symbol" <<< "$routines" || fail "the core library does not export $symbol"
done
for file in "$program" "$module"; do
    readelf -d "$file" | grep -qF '(NEEDED)             Shared library: [libtandex-core.so]' ||
        fail "$file does not need the core library"
    # Every symbol the file defines, local ones too: a copy of a core
    # archive linked in would define the routines it exports.
    defined=$(nm --defined-only -C "$file" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' | sort -u)
    twice=$(comm -12 <(echo "$routines") <(echo "$defined") | head -n 5)
    [ -z "$twice" ] || fail "$file defines routines of the core library again: $twice"
    missing=$(comm -23 <(nm -D --undefined-only -C "$file" | sed -n 's/^ *U //p' | grep 'tandex::' | sort -u) \
        <(sed -n 's/^[0-9a-f]* [A-Za-z] //p' <<< "$exported" | sort -u) | head -n 5)
    [ -z "$missing" ] || fail "$file leaves tandex symbols to another file than the core library: $missing"
done
# The network module's classes are its own: the core library defines none
# of their members a second time (a stand-in of the same name would have to
# match the module's object byte for byte, and one of its calls would reach
# whichever definition the loader bound).
if [ -n "$network" ]; then
    members=$(grep -E '^tandex::[a-z]+::[A-Z][A-Za-z0-9_]*::' <<< "$routines")
    twice=$(comm -12 <(echo "$members") \
        <(nm --defined-only -C "$network" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' | sort -u) | head -n 5)
    [ -z "$twice" ] || fail "the core library and $network both define: $twice"
fi
# The statics of inline routines: one copy in a process, the core
# library's, found by the names the linker keeps in each file.
statics() { nm --defined-only "$1" | awk 'NF == 3 { print $3 }' | grep -E '^_Z(Z|GVZ|TH|TW)' | sort -u; }
core_statics=$(statics "$core")
[ -n "$core_statics" ] || fail "nm finds no statics in $core"
core_exports=$(nm -D --defined-only "$core" | awk 'NF == 3 { print $3 }' | sort -u)
for file in "$program" "$module" $network; do
    kept=$(comm -12 <(statics "$file") <(echo "$core_statics") | comm -23 - <(echo "$core_exports") | head -n 5)
    [ -z "$kept" ] || fail "$file and the core library each keep a copy of: $(c++filt <<< "$kept")"
done
# The core library exports what the program and the two modules call of
# it, nothing more, but for what comes along with it: the other variants of
# a constructor or destructor they call (one declaration), the statics of
# inline routines that they define as well (one copy in a process), and the
# whole of the classes below: a module derives from or builds in place all
# but the last two, so that it takes their type or virtual table, which a
# class brings only when marked whole; the last two keep the stamp counter
# of the text lines' store, a static of an inline routine of a template,
# one in a process (a template's routines are exported only when it and its
# arguments are).
whole_classes='TCompareWindow|TPairLoadListener|TCopyHost|QtCoreEventPump'
whole_classes+='|SlotArray|TTextLine'
if [ -n "$network" ]; then
    users=("$program" "$module" "$network")
    imported=$(for file in "${users[@]}"; do nm -D --undefined-only "$file" | awk '{ print $NF }'; done | sort -u)
    user_statics=$(for file in "${users[@]}"; do statics "$file"; done | sort -u)
    # A constructor's or destructor's mangled name with its variant left out.
    variant() { sed -E 's/(C[123]|D[012])E/@E/'; }
    called_variants=$(variant <<< "$imported" | grep -F @ | sort -u)
    unused=$(grep -F 6tandex <<< "$core_exports" | comm -23 - <(echo "$imported") |
        comm -23 - <(echo "$user_statics") |
        while read -r symbol; do
            stem=$(variant <<< "$symbol")
            [[ $stem == *@* ]] && grep -qxF "$stem" <<< "$called_variants" || echo "$symbol"
        done | c++filt |
        grep -vE "^((vtable|typeinfo|typeinfo name|VTT) for |(non-)?virtual thunk to )?tandex::[a-z]+::($whole_classes)(::|<|\$)" |
        head -n 5)
    [ -z "$unused" ] || fail "the core library exports what no user of it calls: $unused"
fi
# The state-holding routines are the core library's in the module too.
used=$(nm -D --undefined-only -C "$module")
for symbol in 'tandex::config::AppSettings()' 'tandex::engine::fccTabs()' 'tandex::jobs::commandLine()'; do
    grep -qF "$symbol" <<< "$used" || fail "the module does not use the core library's $symbol"
done
exit 0
