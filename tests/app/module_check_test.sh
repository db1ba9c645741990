#!/bin/bash
# A copy of the program beside a window module that is not the one it was
# built with: cut short (an interrupted copy, a full disk), damaged in its
# middle, of another build, empty, no file at all (a FIFO, a folder). Each
# start ends with the one clear line and exit code 9, never with a signal
# or a wait; a remote location fails as clearly with such a network
# module. The module as built, and stripped as a packager strips it,
# starts the window. The copy's library folder lies where the build's lies
# from the program, and holds its core library.
#   module_check_test.sh PROGRAM MODULE FOREIGN_MODULE CORE_LIBRARY
set -u
program=$1
module=$2
foreign=$3
core=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
libraries=$work/bin/$(realpath --relative-to="$(dirname "$program")" "$(dirname "$module")")
mkdir -p "$work/bin" "$libraries" "$work/cfg"
cp "$program" "$work/bin/tandex" || exit 1
cp "$core" "$libraries/" || exit 1
installed=$libraries/tandex-window.so
size=$(stat -c %s "$module")
failed=0

# Ends a window that started; one that did not start has ended by itself.
start() {
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/cfg" timeout -s TERM 5 "$work/bin/tandex" \
        >"$work/out" 2>&1
}

refused() {
    start
    status=$?
    if [ "$status" -ne 9 ] || ! grep -q '^ERROR: The window program cannot start (.*tandex-window.so: ' "$work/out"; then
        echo "$1: exit status $status, output: $(head -c 300 "$work/out")"
        failed=1
    fi
}

starts() {
    start
    status=$?
    if [ "$status" -ne 124 ]; then
        echo "$1: the window did not start (exit status $status, output: $(head -c 300 "$work/out"))"
        failed=1
    fi
}

for length in 4096 102400 $((size / 2)) $((size - 64)); do
    head -c "$length" "$module" >"$installed"
    refused "cut to $length bytes"
done
cp "$module" "$installed"
printf '\x90\x90\x90\x90\x90\x90\x90\x90' | dd of="$installed" bs=1 seek=$((size / 2)) conv=notrunc status=none
refused "damaged in its middle"
cp "$foreign" "$installed"
refused "of another build"
: >"$installed"
refused "empty"
# What is no file at all: a FIFO must not hold the start waiting for a
# writer, and is refused as a folder is.
rm -f "$installed"
mkfifo "$installed"
refused "a FIFO"
rm -f "$installed"
mkdir "$installed"
refused "a folder"
rmdir "$installed"

# The network module is checked the same way when a remote location first
# needs it: a FIFO in its place fails that location with the same words,
# and nothing waits.
network=$libraries/tandex-network.so
for kind in fifo folder; do
    if [ "$kind" = fifo ]; then mkfifo "$network"; else mkdir "$network"; fi
    XDG_CONFIG_HOME="$work/cfg" timeout -s TERM 60 "$work/bin/tandex" /f http://127.0.0.1:1/a http://127.0.0.1:1/b \
        >"$work/out" 2>&1
    status=$?
    if [ "$status" -ne 2 ] || ! grep -qF 'tandex-network.so: not a library of this program)' "$work/out"; then
        echo "network module as a $kind: exit status $status, output: $(head -c 300 "$work/out")"
        failed=1
    fi
    rm -rf "$network"
done

cp "$module" "$installed"
starts "as built"
strip --strip-unneeded -o "$installed" "$module"
starts "stripped"
exit $failed
