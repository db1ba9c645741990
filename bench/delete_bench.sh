#!/bin/bash
# Deleting many files: the window's "Delete finally" and "Move to Trashcan"
# beside the delete list without its window and the tools a user would
# otherwise call.
#
#   bench/delete_bench.sh [WINDOW-BENCH]   (default: build/bench/window-bench;
#                                           delete-bench beside it)
#   BENCH_RUNS=N       rounds; a row's time is its median run (5)
#   BENCH_TREE=DIR     the tree whose files are deleted (the first
#                      ~/.pyenv/versions/3.12*/lib/python3.12)
#   BENCH_WORK=DIR     where the copies go (a fresh temporary folder)
#   BENCH_SYNC=1       each copy written to the disk before its run, as old
#                      files are: the deletes then wait on the file system's
#                      journal, which other work on the machine shares (off)
#
# Every run deletes the files of a fresh copy of the tree (cp -a, not
# timed), all of them, in rounds that take the commands in turn forwards
# and backwards:
#   rm -f                   find COPY -type f -print0 | xargs -0 rm -f
#   delete-bench            the same list through delete-bench
#   window-bench --delete COPY EMPTY
#                           the folder view of the copy against an empty
#                           folder, every left file selected, the delete
#                           command and "Delete finally": its own ms, from
#                           the command to the list's result
#   gio trash               find COPY -type f -print0 | xargs -0 gio trash
#   window-bench --delete COPY EMPTY --trash
#                           the same with "Move to Trashcan"
# The trash is one of the work folder's own (XDG_DATA_HOME), emptied after
# each run. Each row gives the median and best seconds and the ratio of the
# median to its peer: the window to delete-bench (goal at most 1.2),
# delete-bench to rm -f, the window's trash to gio trash (goal at most 2).
# The load (uptime) is printed before and after. The script fails when a
# command leaves a file of the copy behind.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
window=$(readlink -f "${1:-$repo/build/bench/window-bench}")
deleter=$(dirname "$window")/delete-bench
runs=${BENCH_RUNS:-5}
[ -x "$window" ] || { echo "delete_bench: no program at $window" >&2; exit 2; }
[ -x "$deleter" ] || { echo "delete_bench: no delete-bench beside $window" >&2; exit 2; }
for tool in cp find xargs rm gio sort uptime; do
    command -v "$tool" >/dev/null || { echo "delete_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done
tree=${BENCH_TREE:-}
if [ -z "$tree" ]; then
    for candidate in "$HOME"/.pyenv/versions/3.12*/lib/python3.12; do
        [ -d "$candidate" ] && { tree=$candidate; break; }
    done
fi
[ -d "$tree" ] || { echo "delete_bench: no tree to delete (BENCH_TREE)" >&2; exit 2; }

if [ -n "${BENCH_WORK:-}" ]; then
    work=$BENCH_WORK
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
export XDG_DATA_HOME=$work/data
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$work/empty"
files=$(find "$tree" -type f | wc -l)

# One run of a command on a fresh copy: prints its seconds.
run_one() {
    local kind=$1 copy=$work/copy start end ms
    rm -rf "$copy" "$XDG_DATA_HOME"
    cp -a "$tree" "$copy"
    [ "${BENCH_SYNC:-0}" = 1 ] && sync
    case $kind in
    window | window-trash)
        local out trash=()
        [ "$kind" = window-trash ] && trash=(--trash)
        out=$("$window" --delete "$copy" "$work/empty" "${trash[@]}" 2>/dev/null |
            sed -n 's/^files=[0-9]* ms=\([0-9]*\)$/\1/p')
        [ -n "$out" ] || { echo "delete_bench: $kind gave no time" >&2; exit 1; }
        ms=$out
        ;;
    *)
        start=$(date +%s%N)
        case $kind in
        rm) find "$copy" -type f -print0 | xargs -0 rm -f ;;
        delete-bench) find "$copy" -type f -print0 | xargs -0 "$deleter" >/dev/null ;;
        gio) find "$copy" -type f -print0 | xargs -0 gio trash ;;
        esac
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        ;;
    esac
    local left
    left=$(find "$copy" -type f | wc -l)
    [ "$left" = 0 ] || { echo "delete_bench: $kind left $left files behind" >&2; exit 1; }
    rm -rf "$copy" "$XDG_DATA_HOME"
    echo "$ms"
}

kinds=(rm delete-bench window gio window-trash)
declare -A times
echo "load before: $(uptime)"
echo "tree: $tree ($files files), $runs rounds"
for ((round = 0; round < runs; round++)); do
    order=("${kinds[@]}")
    if ((round % 2)); then
        order=()
        for ((i = ${#kinds[@]} - 1; i >= 0; i--)); do order+=("${kinds[i]}"); done
    fi
    for kind in "${order[@]}"; do
        times[$kind]+="$(run_one "$kind") "
    done
done
echo "load after: $(uptime)"

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
best() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -1; }
declare -A med
for kind in "${kinds[@]}"; do med[$kind]=$(median "${times[$kind]}"); done
row() {
    local kind=$1 label=$2 peer=${3:-}
    local ratio=""
    [ -n "$peer" ] && ratio=$(awk -v a="${med[$kind]}" -v b="${med[$peer]}" \
        'BEGIN { printf "  %.2fx %s", (b > 0 ? a / b : 0), "'"$peer"'" }')
    printf '%-28s median %6.3f s  best %6.3f s%s\n' "$label" \
        "$(awk -v m="${med[$kind]}" 'BEGIN { print m / 1000 }')" \
        "$(awk -v m="$(best "${times[$kind]}")" 'BEGIN { print m / 1000 }')" "$ratio"
}
row rm "rm -f"
row delete-bench "delete-bench" rm
row window "window Delete finally" delete-bench
row gio "gio trash"
row window-trash "window Move to Trashcan" gio
