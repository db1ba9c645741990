#!/bin/bash
# The program installed under a prefix of its own, as a package lays it out,
# and run from there: the command-line jobs on the core libraries alone, a
# job on pictures in the window module (it ends by itself), and a window on
# the offscreen platform, up until it is told to quit. Nothing of the build
# tree is loaded.
#   install_test.sh BUILD-FOLDER CMAKE
set -u
build=$(cd "$1" && pwd)
cmake=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*"
    exit 1
}

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
for file in bin/tandex lib/tandex/tandex-window.so share/tandex/TandexRes.zipx \
    share/tandex/Tandex.zhlp share/applications/tandex.desktop share/icons/hicolor/scalable/apps/tandex.svg; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$prefix/share/applications/tandex.desktop" || fail "the menu entry is not valid"

cd "$work" || exit 1
export XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
program=$prefix/bin/tandex
echo a > l
echo b > r
mkdir L R
echo x > L/f
echo y > R/f
convert -size 4x4 xc:white p1.bmp && convert -size 4x4 xc:black p2.bmp || fail "convert cannot make the pictures"

# run STATUS LINE ARGS...: the program's exit status and a line it prints;
# the libraries it loaded are in "loaded".
run() {
    local expected=$1 line=$2
    shift 2
    LD_DEBUG=files "$program" "$@" > out 2> loaded
    local status=$?
    [ "$status" -eq "$expected" ] || fail "tandex $*: exit status $status, expected $expected"
    grep -qxF "$line" out || { cat out; fail "tandex $*: no line \"$line\""; }
    ! grep -q "file=$build/" loaded || fail "tandex $*: a library of the build tree was loaded"
}
run 1 "Files are different: 1 different lines!" /f l r
grep -q libQt6Widgets loaded && fail "the file job loaded a window library"
run 1 "Folders are NOT equal: 1 different files!" /d L R /cc
grep -q libQt6Widgets loaded && fail "the folder job loaded a window library"
run 1 "Images are different!" /f p1.bmp p2.bmp
grep -q "file=$prefix/bin/../lib/tandex/tandex-window.so " loaded || fail "the pictures did not go to the installed window module"

# The window: up once the module and the window libraries are mapped, and
# running until it is told to quit.
QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
up=0
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    if grep -q "$prefix/lib/tandex/tandex-window.so" "/proc/$pid/maps" 2>/dev/null &&
        grep -q libQt6Widgets "/proc/$pid/maps" 2>/dev/null; then
        up=1
        break
    fi
    sleep 0.1
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
[ "$up" -eq 1 ] || fail "the window did not start from the installed module (exit status $status)"
[ "$status" -eq $((128 + 15)) ] || fail "the window ended with status $status instead of running until told to quit"
exit 0
