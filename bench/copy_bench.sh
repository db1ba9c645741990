#!/bin/bash
# The copy engine beside cp -r and rsync -a.
#
#   bench/copy_bench.sh [COPY-BENCH]     (default: build/bench/copy-bench)
#   BENCH_RUNS=N       runs per command, the best (for (c) and (d) the
#                      median) counts (3)
#   BENCH_WORK=DIR     where the sets and copies go (a fresh temporary folder;
#                      the copies land on the sets' file system)
#   BENCH_SETS="a b c d"  which sets to run (all)
#   BENCH_BASELINE=P   another copy-bench (an earlier build) run beside it,
#                      in the same rounds: rows "baseline ..."
#
# Sets, made once:
#   (a) many small files: the regular files of /usr/include and
#       /usr/share/doc (links, devices, FIFOs and empty folders left out);
#   (b) a few large files: three 512 MiB files from /dev/urandom;
#   (c) three 1 GiB files from /dev/urandom;
#   (d) one 5 GiB file from /dev/urandom.
# (c) and (d) write more than the kernel keeps dirty before it starts to
# write back in the background; they are made when their rows come and
# removed after them.
# Each is read once first, so every command finds it in the page cache.
#
# For each set the commands run interleaved, BENCH_RUNS rounds, each into a
# fresh folder, each followed by diff -r against the set. For (c) and (d)
# every run starts after a sync, the rounds take the commands in turn
# forwards and backwards, and a row gives the median run instead of the
# best, as the disk's work one run leaves weighs on the next:
#   cp -r SET OUT           the baseline
#   rsync -a SET/ OUT/
#   copy-bench SET OUT      buffers of 128 KiB (index 2), 200 of them
#   copy-bench SET OUT 0    32 KiB buffers
#   copy-bench SET OUT 7    4 MiB buffers
#   copy-bench --write-through SET OUT
#                           128 KiB buffers, "Disable write cache" checked:
#                           every file flushed before its rename
# and one row per command gives its best (or median) elapsed time, the peak
# memory of that run (time -f %M), and its ratio to cp -r. Goals: (b), (c)
# and (d) at most 1.0, (a) at most 1.2; the engine's peak memory within its
# ring (200 x the buffer size) plus a fixed allowance, alike for all sets.
# The script fails when a copy is not identical to its set.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
bench=$(readlink -f "${1:-$repo/build/bench/copy-bench}")
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
runs=${BENCH_RUNS:-3}
sets=${BENCH_SETS:-a b c d}
[ -x "$bench" ] || { echo "copy_bench: no program at $bench" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "copy_bench: no program at $baseline" >&2; exit 2; }
for tool in cp rsync diff /usr/bin/time find head sort sync; do
    command -v "$tool" >/dev/null || { echo "copy_bench: $tool is missing (scripts/deps/folders.txt)" >&2; exit 2; }
done

if [ -n "${BENCH_WORK:-}" ]; then
    work=$BENCH_WORK
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

make_set_a() {
    [ -d "$work/set-a" ] && return
    mkdir -p "$work/set-a.tmp"
    for src in /usr/include /usr/share/doc; do
        [ -d "$src" ] && cp -r "$src" "$work/set-a.tmp/" 2>/dev/null || true
    done
    find "$work/set-a.tmp" ! -type d ! -type f -delete
    find "$work/set-a.tmp" -type f ! -readable -delete
    # The engine copies files: folders left empty would differ in diff -r.
    find "$work/set-a.tmp" -type d -empty -delete
    mv "$work/set-a.tmp" "$work/set-a"
}

make_set_b() {
    [ -d "$work/set-b" ] && return
    mkdir -p "$work/set-b.tmp"
    for i in 1 2 3; do
        head -c $((512 << 20)) /dev/urandom > "$work/set-b.tmp/large$i.bin"
    done
    mv "$work/set-b.tmp" "$work/set-b"
}

make_random_set() {
    local dir=$1 count=$2 mib=$3
    [ -d "$dir" ] && return
    mkdir -p "$dir.tmp"
    for ((i = 1; i <= count; i++)); do
        head -c $((mib << 20)) /dev/urandom > "$dir.tmp/large$i.bin"
    done
    mv "$dir.tmp" "$dir"
}

make_set_c() { make_random_set "$work/set-c" 3 1024; }
make_set_d() { make_random_set "$work/set-d" 1 5120; }

# One timed run: prints "seconds peak-KiB"; the copy is checked and removed.
run_one() {
    local set=$1 kind=$2 out=$work/out
    rm -rf "$out"
    # The previous run's dirty pages go to the disk first, not into this one.
    [ "$sync_first" = 0 ] || sync
    local stats=$work/stats
    case $kind in
        cp) /usr/bin/time -f '%e %M' -o "$stats" cp -r "$set" "$out" ;;
        rsync) /usr/bin/time -f '%e %M' -o "$stats" rsync -a "$set/" "$out/" ;;
        engine* | base*)
            local idx=${kind#engine} opts=() program=$bench
            if [ "${kind#base}" != "$kind" ]; then
                idx=${kind#base}
                program=$baseline
            fi
            if [ "$idx" = wt ]; then
                idx=2
                opts=(--write-through)
            fi
            mkdir -p "$out"
            /usr/bin/time -f '%e %M' -o "$stats" "$program" "${opts[@]}" "$set" "$out" "$idx" 200 > "$work/engine.out" ||
                { echo "copy_bench: copy-bench failed: $(cat "$work/engine.out")" >&2; exit 1; } ;;
    esac
    if ! diff -r "$set" "$out" > /dev/null; then
        echo "copy_bench: $kind made a copy that differs from $set" >&2
        exit 1
    fi
    rm -rf "$out"
    cat "$stats"
}

kinds="cp rsync engine2 engine0 engine7 enginewt"
[ -z "$baseline" ] || kinds="$kinds base2 base0 base7 basewt"
label() {
    case $1 in
        cp) echo "cp -r" ;;
        rsync) echo "rsync -a" ;;
        engine2) echo "copy-bench 128KiB x200" ;;
        engine0) echo "copy-bench 32KiB x200" ;;
        engine7) echo "copy-bench 4MiB x200" ;;
        enginewt) echo "copy-bench 128KiB x200 WT" ;;
        base2) echo "baseline 128KiB x200" ;;
        base0) echo "baseline 32KiB x200" ;;
        base7) echo "baseline 4MiB x200" ;;
        basewt) echo "baseline 128KiB x200 WT" ;;
    esac
}

reversed=$(echo "$kinds" | tr ' ' '\n' | tac | tr '\n' ' ')
for s in $sets; do
    "make_set_$s"
    set=$work/set-$s
    files=$(find "$set" -type f | wc -l)
    bytes=$(du -sb "$set" | cut -f1)
    large=0
    case $s in c | d) large=1 ;; esac
    sync_first=$large
    # Warm cache.
    find "$set" -type f -exec cat {} + > /dev/null
    declare -A best=() peak=() all=()
    for ((round = 1; round <= runs; round++)); do
        order=$kinds
        [ "$large" = 0 ] || [ $((round % 2)) = 1 ] || order=$reversed
        for k in $order; do
            read -r secs kib < <(run_one "$set" "$k")
            all[$k]+="$secs $kib"$'\n'
            if [ -z "${best[$k]:-}" ] || awk -v a="$secs" -v b="${best[$k]}" 'BEGIN { exit !(a < b) }'; then
                best[$k]=$secs
                peak[$k]=$kib
            fi
        done
    done
    if [ "$large" = 1 ]; then
        # The median run (the lower of the two middle ones for an even count).
        for k in $kinds; do
            read -r best[$k] peak[$k] < <(printf '%s' "${all[$k]}" | sort -n -k1,1 | sed -n "$(((runs + 1) / 2))p")
        done
        echo "set ($s): $files files, $bytes bytes, median of $runs"
    else
        echo "set ($s): $files files, $bytes bytes, best of $runs"
    fi
    printf '  %-24s %9s %11s %8s\n' command seconds peak-KiB ratio
    for k in $kinds; do
        ratio=$(awk -v a="${best[$k]}" -v b="${best[cp]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        printf '  %-24s %9s %11s %8s\n' "$(label "$k")" "${best[$k]}" "${peak[$k]}" "$ratio"
    done
    unset best peak all
    # Gigabytes of files: they leave the disk and the page cache to the next set.
    [ "$large" = 0 ] || rm -rf "$set"
done
