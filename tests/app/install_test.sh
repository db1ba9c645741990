#!/bin/bash
# The program installed under a prefix of its own, as a package lays it out,
# and run from there: the command-line jobs on the core library alone, a
# job on pictures in the window module (it ends by itself), and a window on
# the offscreen platform, up until it is told to quit. The program and the
# module NEED the core library, which they find in the private library
# folder by a run path relative to themselves, and the module takes every
# tandex symbol it lacks from the core library, none from the program.
# Nothing of the build tree is loaded, and the installed tree, moved under
# another prefix, runs from there.
#   install_test.sh BUILD-FOLDER CMAKE BINDIR LIBRARY-FOLDER DATADIR
set -u
build=$(cd "$1" && pwd)
cmake=$2
bindir=$3
libraries=$4
datadir=$5
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*"
    exit 1
}

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
for file in "$bindir/tandex" "$libraries/tandex-window.so" "$libraries/tandex-network.so" "$libraries/libtandex-core.so" \
    "$datadir/tandex/TandexRes.zipx" "$datadir/tandex/Tandex.zhlp" "$datadir/applications/tandex.desktop" \
    "$datadir/icons/hicolor/scalable/apps/tandex.svg"; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$prefix/$datadir/applications/tandex.desktop" || fail "the menu entry is not valid"

# The program and the module name the core library, and their run paths
# lead from their own folders to the library folder.
core=$prefix/$libraries/libtandex-core.so
for file in "$prefix/$bindir/tandex" "$prefix/$libraries/tandex-window.so"; do
    dynamic=$(readelf -d "$file") || fail "readelf cannot read $file"
    grep -qF '(NEEDED)             Shared library: [libtandex-core.so]' <<< "$dynamic" ||
        fail "$file does not name the core library"
    runpath=$(sed -n 's/.*(RUNPATH) *Library runpath: \[\(.*\)\]$/\1/p' <<< "$dynamic")
    [[ "$runpath" == '$ORIGIN' || "$runpath" == '$ORIGIN/'* ]] || fail "$file has the run path \"$runpath\""
    folder=${runpath/\$ORIGIN/$(dirname "$file")}
    [ "$(realpath "$folder")" = "$(realpath "$prefix/$libraries")" ] ||
        fail "the run path of $file leads to $folder, not to the library folder"
    missing=$(comm -23 <(nm -D --undefined-only -C "$file" | sed -n 's/^ *U //p' | grep 'tandex::' | sort -u) \
        <(nm -D --defined-only -C "$core" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' | sort -u) | head -n 5)
    [ -z "$missing" ] || fail "$file needs tandex symbols that the core library does not define: $missing"
done

cd "$work" || exit 1
export XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
echo a > l
echo b > r
mkdir L R
echo x > L/f
echo y > R/f
convert -size 4x4 xc:white p1.bmp && convert -size 4x4 xc:black p2.bmp || fail "convert cannot make the pictures"

# run STATUS LINE ARGS...: the installed program's exit status and a line it
# prints; the libraries it looked for and loaded are in "loaded".
run() {
    local expected=$1 line=$2
    shift 2
    LD_DEBUG=files,libs "$prefix/$bindir/tandex" "$@" > out 2> loaded
    local status=$?
    [ "$status" -eq "$expected" ] || fail "tandex $*: exit status $status, expected $expected"
    grep -qxF "$line" out || { cat out; fail "tandex $*: no line \"$line\""; }
    ! grep -q "file=$build/" loaded || fail "tandex $*: a library of the build tree was looked for"
}
# The jobs of the program and of its window module, from wherever the
# installed tree lies.
jobs() {
    local folder
    folder=$prefix/$bindir/$(realpath -m --relative-to="$prefix/$bindir" "$prefix/$libraries")
    run 1 "Files are different: 1 different lines!" /f l r
    grep -q libQt6Widgets loaded && fail "the file job loaded a window library"
    grep -q libQt6Network loaded && fail "the file job loaded the network"
    [ "$(grep -o "trying file=.*/libtandex-core.so$" loaded | tail -n 1)" = "trying file=$folder/libtandex-core.so" ] ||
        fail "the file job did not load the installed core library"
    run 1 "Folders are NOT equal: 1 different files!" /d L R /cc
    grep -q libQt6Widgets loaded && fail "the folder job loaded a window library"
    run 1 "Images are different!" /f p1.bmp p2.bmp
    grep -q "file=$folder/tandex-window.so " loaded || fail "the pictures did not go to the installed window module"
}
jobs

# The window: up once the module, the core library and the window libraries
# are mapped, and running until it is told to quit.
QT_QPA_PLATFORM=offscreen "$prefix/$bindir/tandex" &
pid=$!
up=0
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    maps=$(cat "/proc/$pid/maps" 2>/dev/null)
    if grep -q "$prefix/$libraries/tandex-window.so" <<< "$maps" && grep -q libQt6Widgets <<< "$maps" &&
        grep -q "$(realpath "$core")" <<< "$maps"; then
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

# Moved under another prefix, deeper than the first, the tree runs there.
mkdir -p "$work/elsewhere/deeper" || exit 1
mv "$prefix" "$work/elsewhere/deeper/prefix" || exit 1
prefix=$work/elsewhere/deeper/prefix
jobs
! grep -q "file=$work/prefix/" loaded || fail "the moved program looked in its old prefix"
exit 0
