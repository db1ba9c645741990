#!/bin/bash
# Deep paths in the window against the command line: the folder window's
# progress shortens the current path to its label at every tick, so a path
# thousands of folders deep must cost the window no more than it costs
# the comparison itself.
#
#   bench/deep_path_bench.sh [TANDEX [WINDOW-BENCH]]
#                      (defaults: build/app/tandex, build/bench/window-bench)
#   BENCH_RUNS=N       rounds (5); every row is the median of its rounds
#   BENCH_DEPTHS="..." the depths of the trees (500 1000 2000)
#   BENCH_BUSY=N       busy loops of the loaded rows (8)
#   BENCH_BASELINE=P   an earlier build's program, timed in the same rounds
#                      (the rows starting "before:")
#   QT_QPA_PLATFORM    the window rows' platform: offscreen unless set
#
# The trees: for each depth, a left tree that is one chain of folders named
# "d" that deep (the deepest path stays under PATH_MAX at 2,000) with a
# 1,000-byte file in every tenth folder, and a copy of it on the right.
#
# The rows, every command once a round, the rounds interleaved, first quiet
# and then with BENCH_BUSY busy loops (the "loaded:" rows):
#   tandex /d L R /cs /cc        the command line: the whole process
#   window: tandex ... /gui      the run as a user waits for it, from the
#                                program's start to its folder view painted
#                                after the run (window-bench --folders
#                                --whole)
#   window-bench /cs /cc         the folder window's own run, from "Start"
#                                to " Compare Folders completed "
# Each row gives the median wall time and its ratio to the command line's
# row of the same tree. The goal: the window's rows at or under 1.2 times
# the command line at every depth, quiet and loaded.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tandex=$(readlink -f "${1:-$repo/build/app/tandex}")
window=$(readlink -f "${2:-$repo/build/bench/window-bench}")
runs=${BENCH_RUNS:-5}
depths=(${BENCH_DEPTHS:-500 1000 2000})
busyCount=${BENCH_BUSY:-8}
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
[ -x "$tandex" ] || { echo "deep_path_bench: no program at $tandex" >&2; exit 2; }
[ -x "$window" ] || { echo "deep_path_bench: no program at $window" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "deep_path_bench: no program at $baseline" >&2; exit 2; }

busy=()
work=$(mktemp -d)
cleanup() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A fresh folder's settings for every program.
export HOME=$work/home
mkdir -p "$HOME"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for depth in "${depths[@]}"; do
    /usr/bin/python3 - "$work/$depth" "$depth" <<'EOF'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
for side in ("L", "R"):
    os.makedirs(os.path.join(root, side))
    fd = os.open(os.path.join(root, side), os.O_RDONLY)
    for i in range(depth):
        os.mkdir("d", dir_fd=fd)
        inner = os.open("d", os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = inner
        if i % 10 == 9:
            f = os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(f, b"x" * 1000)
            os.close(f)
    os.close(fd)
EOF
done

declare -A times base
rows=()
out=$work/out.txt
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY)

nowMs() { date +%s%3N; }

# run KEY BASE-KEY COMMAND...: the command must end with 0 (equal trees).
run() {
    local key=$1 against=$2
    shift 2
    local start status=0 t
    start=$(nowMs)
    "$@" > "$out" 2>/dev/null || status=$?
    t=$(($(nowMs) - start))
    [ "$status" -eq 0 ] || { echo "deep_path_bench: '$key' failed with $status" >&2; exit 1; }
    case $key in
        *window:*) t=$(sed -n 's/.*total_ms=\([0-9]*\).*/\1/p' "$out") ;;
        *window-bench*) t=$(sed -n 's/.* ms=\([0-9]*\).*/\1/p' "$out") ;;
    esac
    [ -n "${times[$key]+x}" ] || rows+=("$key")
    times[$key]+=" $t"
    base[$key]=$against
}

round() {
    local prefix=$1 depth l r
    for depth in "${depths[@]}"; do
        l=$work/$depth/L
        r=$work/$depth/R
        local batch="$depth|${prefix}tandex /d /cs /cc"
        run "$batch" "$batch" "${no_display[@]}" "$tandex" /d "$l" "$r" /cs /cc
        run "$depth|${prefix}window: tandex /d /cs /cc /gui" "$batch" \
            "$window" --folders --whole --program "$tandex" "$l" "$r" /cs /cc
        run "$depth|${prefix}window-bench /cs /cc" "$batch" "$window" --folders "$l" "$r" /cs /cc
        if [ -n "$baseline" ]; then
            run "$depth|${prefix}before: window: tandex /d /cs /cc /gui" "$batch" \
                "$window" --folders --whole --program "$baseline" "$l" "$r" /cs /cc
        fi
    done
}

for ((i = 0; i < runs; i++)); do round ""; done
for ((c = 0; c < busyCount; c++)); do
    (while :; do :; done) &
    busy+=($!)
done
for ((i = 0; i < runs; i++)); do round "loaded: "; done
kill "${busy[@]}"
wait "${busy[@]}" 2>/dev/null || true
busy=()

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "depth  row                                          median_ms  ratio"
for key in "${rows[@]}"; do
    m=$(echo "${times[$key]}" | median)
    b=$(echo "${times[${base[$key]}]}" | median)
    printf "%-6s %-44s %9s  %5.2f\n" "${key%%|*}" "${key#*|}" "$m" "$(awk -v m="$m" -v b="$b" 'BEGIN { print m / b }')"
done
