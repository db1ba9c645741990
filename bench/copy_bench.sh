#!/bin/bash
# The copy engine beside cp -r, cp -a and rsync -a, and the copy window
# beside the engine.
#
#   bench/copy_bench.sh [COPY-BENCH]     (default: build/bench/copy-bench)
#   BENCH_RUNS=N       runs per command, the best (for (p), (r), (c) and (d)
#                      the median) counts (3)
#   BENCH_WORK=DIR     where the sets and copies go (a fresh temporary folder;
#                      the copies land on the sets' file system)
#   BENCH_SETS="a p r b c d"  which sets to run (all)
#   BENCH_TREE=DIR     the tree of sets (p) and (r) (the first
#                      ~/.pyenv/versions/3.12*/lib/python3.12)
#   BENCH_BASELINE=P   another copy-bench (an earlier build) run beside it,
#                      in the same rounds: rows "baseline ..."; a
#                      window-bench beside it is run as its window
#   BENCH_WINDOW=W     the window-bench of COPY-BENCH (the one beside it);
#                      "none" leaves the window rows out
#
# Sets, made once:
#   (a) many small files: the regular files of /usr/include and
#       /usr/share/doc (links, devices, FIFOs and empty folders left out);
#   (p) a language's standard library as it lies (BENCH_TREE), copied anew;
#   (r) the same tree copied over an older copy of it (made before each run
#       with cp -r, its times set back to 2017): every file is replaced;
#   (b) a few large files: three 512 MiB files from /dev/urandom;
#   (c) three 1 GiB files from /dev/urandom;
#   (d) one 5 GiB file from /dev/urandom.
# (c) and (d) write more than the kernel keeps dirty before it starts to
# write back in the background; they are made when their rows come and
# removed after them.
# Each is read once first, so every command finds it in the page cache.
#
# For each set the commands run interleaved, BENCH_RUNS rounds, each into a
# fresh folder (for (r) a fresh older copy), each followed by diff -r
# against the set. For (p), (r), (c) and (d) the rounds take the commands in
# turn forwards and backwards and a row's time is its median run, for (a)
# and (b) its best; for (r), (c) and (d) every run starts after a sync, as
# the disk's work one run leaves weighs on the next:
#   cp -r SET OUT           the baseline of the large sets
#   cp -r --preserve=timestamps SET OUT
#                           keeps the times as the engine does: the
#                           baseline of (a) and (p)
#   cp -a SET/. OUT/        over the older copy: the baseline of (r)
#   rsync -a SET/ OUT/
#   copy-bench SET OUT      buffers of 128 KiB (index 2), 200 of them
#   copy-bench SET OUT 0    32 KiB buffers
#   copy-bench SET OUT 7    4 MiB buffers
#   copy-bench --write-through SET OUT
#                           128 KiB buffers, "Disable write cache" checked:
#                           every file flushed before its name
#   window-bench --copy SET OUT [--overwrite]
#                           (a), (p) and (r): the same copy made through the
#                           copy window from the folder view, with
#                           "Overwrite existing files!" for (r); its seconds
#                           are its own ms, from the command to "completed"
# Each row gives the best and the median elapsed time, the peak memory of
# the run that counts (time -f %M) and its ratio to the set's baseline; a
# window row adds its ratio to the copy-bench 128 KiB row of the same build.
# Then the CPU of the run that counts (user and system seconds, all its
# threads) and its ratio to the baseline's, its voluntary and involuntary
# context switches and its minor page faults (a window row's are the whole
# program's, its start included).
# The load (uptime) is printed before and after each set. Goals: (b), (c)
# and (d) at most 1.0 against cp -r; (a) and (p) at most 1.0 against cp -r
# --preserve=timestamps; (r) at most 1.5 against cp -a, its CPU at most 2.0
# against cp -a's; the window at most 1.2 against the engine; the engine's
# peak memory within its ring (200 x the buffer size) plus a fixed
# allowance, alike for all sets.
# The script fails when a copy is not identical to its set.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
bench=$(readlink -f "${1:-$repo/build/bench/copy-bench}")
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
runs=${BENCH_RUNS:-3}
sets=${BENCH_SETS:-a p r b c d}
[ -x "$bench" ] || { echo "copy_bench: no program at $bench" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "copy_bench: no program at $baseline" >&2; exit 2; }
for tool in cp rsync diff /usr/bin/time find head sort sync touch uptime; do
    command -v "$tool" >/dev/null || { echo "copy_bench: $tool is missing (scripts/deps/folders.txt)" >&2; exit 2; }
done
window=${BENCH_WINDOW:-$(dirname "$bench")/window-bench}
[ "$window" = none ] || [ -x "$window" ] || window=none
basewindow=none
[ -z "$baseline" ] || [ "$window" = none ] || [ ! -x "$(dirname "$baseline")/window-bench" ] ||
    basewindow=$(dirname "$baseline")/window-bench
tree=${BENCH_TREE:-}
if [ -z "$tree" ]; then
    for candidate in "$HOME"/.pyenv/versions/3.12*/lib/python3.12; do
        [ -d "$candidate" ] && { tree=$candidate; break; }
    done
fi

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

# (p) and (r) copy the tree where it lies; a link names it.
make_set_p() {
    [ -d "$tree" ] || { echo "copy_bench: no tree for sets (p) and (r) (BENCH_TREE)" >&2; exit 2; }
    [ -e "$work/set-p" ] || ln -s "$tree" "$work/set-p"
}
make_set_r() {
    make_set_p
    [ -e "$work/set-r" ] || ln -s "$tree" "$work/set-r"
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

# What time(1) tells of a run: seconds, peak KiB, user and system
# seconds, voluntary and involuntary context switches, minor faults.
tfmt='%e %M %U %S %w %c %R'

# One timed run: prints "seconds peak-KiB cpu-seconds switches involuntary
# faults"; the copy is checked and removed.
run_one() {
    local set=$1 kind=$2 out=$work/out
    rm -rf "$out"
    if [ "$replacing" = 1 ]; then
        # The older copy: the same bytes, made earlier.
        cp -r "$set/." "$out"
        find "$out" -exec touch -h -d @1500000000 {} +
    fi
    # The previous run's dirty pages go to the disk first, not into this one.
    [ "$sync_first" = 0 ] || sync
    local stats=$work/stats
    case $kind in
        cp) /usr/bin/time -f "$tfmt" -o "$stats" cp -r "$set" "$out" ;;
        cpt) /usr/bin/time -f "$tfmt" -o "$stats" cp -r --preserve=timestamps "$set" "$out" ;;
        cpa) /usr/bin/time -f "$tfmt" -o "$stats" cp -a "$set/." "$out/" ;;
        rsync) /usr/bin/time -f "$tfmt" -o "$stats" rsync -a "$set/" "$out/" ;;
        win | basewin)
            local program=$window opts=()
            [ "$kind" = win ] || program=$basewindow
            [ "$replacing" = 0 ] || opts=(--overwrite)
            mkdir -p "$out"
            /usr/bin/time -f "$tfmt" -o "$stats" "$program" --copy "$set" "$out" "${opts[@]}" > "$work/engine.out" \
                2> "$work/engine.err" ||
                { echo "copy_bench: window-bench failed: $(cat "$work/engine.out" "$work/engine.err")" >&2; exit 1; }
            # Its own time, from the command to "completed": the start of the
            # window and the folder comparison before are not the copy's.
            # Its CPU and switches are the whole program's, the window's
            # start included.
            local ms peak rest
            ms=$(sed -n 's/.* ms=\([0-9]*\).*/\1/p' "$work/engine.out")
            read -r _ peak rest < "$stats"
            awk -v ms="$ms" -v peak="$peak" -v rest="$rest" 'BEGIN { printf "%.2f %s %s\n", ms / 1000, peak, rest }' \
                > "$stats" ;;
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
            /usr/bin/time -f "$tfmt" -o "$stats" "$program" "${opts[@]}" "$set" "$out" "$idx" 200 > "$work/engine.out" ||
                { echo "copy_bench: copy-bench failed: $(cat "$work/engine.out")" >&2; exit 1; } ;;
    esac
    if ! diff -r "$set" "$out" > /dev/null; then
        echo "copy_bench: $kind made a copy that differs from $set" >&2
        exit 1
    fi
    rm -rf "$out"
    awk '{ printf "%s %s %.2f %s %s %s\n", $1, $2, $3 + $4, $5, $6, $7 }' "$stats"
}

kinds_of() {
    local s=$1 k
    case $s in
        a | p) k="cp cpt rsync engine2 engine0 engine7 enginewt" ;;
        r) k="cpa engine2 enginewt" ;;
        *) k="cp rsync engine2 engine0 engine7 enginewt" ;;
    esac
    case $s in a | p | r) [ "$window" = none ] || k="$k win" ;; esac
    if [ -n "$baseline" ]; then
        case $s in
            r) k="$k base2 basewt" ;;
            *) k="$k base2 base0 base7 basewt" ;;
        esac
        case $s in a | p | r) [ "$basewindow" = none ] || k="$k basewin" ;; esac
    fi
    echo "$k"
}
reference_of() {
    case $1 in
        a | p) echo cpt ;;
        r) echo cpa ;;
        *) echo cp ;;
    esac
}
label() {
    case $1 in
        cp) echo "cp -r" ;;
        cpt) echo "cp -r --preserve=timestamps" ;;
        cpa) echo "cp -a" ;;
        rsync) echo "rsync -a" ;;
        engine2) echo "copy-bench 128KiB x200" ;;
        engine0) echo "copy-bench 32KiB x200" ;;
        engine7) echo "copy-bench 4MiB x200" ;;
        enginewt) echo "copy-bench 128KiB x200 WT" ;;
        win) echo "window-bench --copy" ;;
        base2) echo "baseline 128KiB x200" ;;
        base0) echo "baseline 32KiB x200" ;;
        base7) echo "baseline 4MiB x200" ;;
        basewt) echo "baseline 128KiB x200 WT" ;;
        basewin) echo "baseline window-bench" ;;
    esac
}

for s in $sets; do
    "make_set_$s"
    set=$(readlink -f "$work/set-$s")
    kinds=$(kinds_of "$s")
    reversed=$(echo "$kinds" | tr ' ' '\n' | tac | tr '\n' ' ')
    reference=$(reference_of "$s")
    files=$(find "$set" -type f | wc -l)
    bytes=$(du -sb "$set" | cut -f1)
    alternate=0
    case $s in p | r | c | d) alternate=1 ;; esac
    replacing=0
    [ "$s" != r ] || replacing=1
    sync_first=0
    case $s in r | c | d) sync_first=1 ;; esac
    # Warm cache.
    find "$set" -type f -exec cat {} + > /dev/null
    echo "load before ($s): $(uptime)"
    declare -A best=() peak=() all=() work_of=()
    for ((round = 1; round <= runs; round++)); do
        order=$kinds
        [ "$alternate" = 0 ] || [ $((round % 2)) = 1 ] || order=$reversed
        for k in $order; do
            read -r secs kib cpu vcs ivcs flt < <(run_one "$set" "$k")
            all[$k]+="$secs $kib $cpu $vcs $ivcs $flt"$'\n'
            if [ -z "${best[$k]:-}" ] || awk -v a="$secs" -v b="${best[$k]}" 'BEGIN { exit !(a < b) }'; then
                best[$k]=$secs
                peak[$k]=$kib
                work_of[$k]="$cpu $vcs $ivcs $flt"
            fi
        done
    done
    # The median run (the lower of the two middle ones for an even count).
    declare -A median=() counted=()
    for k in $kinds; do
        read -r median[$k] mpeak mwork < <(printf '%s' "${all[$k]}" | sort -n -k1,1 | sed -n "$(((runs + 1) / 2))p")
        counted[$k]=${best[$k]}
        if [ "$alternate" = 1 ]; then
            counted[$k]=${median[$k]}
            peak[$k]=$mpeak
            work_of[$k]=$mwork
        fi
    done
    statistic=best
    [ "$alternate" = 0 ] || statistic=median
    echo "set ($s): $files files, $bytes bytes, $runs rounds; ratio of the $statistic to $(label "$reference")"
    echo "load after ($s): $(uptime)"
    printf '  %-30s %7s %7s %11s %7s %14s %7s %7s %7s %7s %8s\n' command best median peak-KiB ratio window/engine \
        cpu-s cpu-rat vcs ivcs minflt
    for k in $kinds; do
        ratio=$(awk -v a="${counted[$k]}" -v b="${counted[$reference]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        read -r cpu vcs ivcs flt <<< "${work_of[$k]}"
        read -r refcpu _ <<< "${work_of[$reference]}"
        cpuratio=$(awk -v a="$cpu" -v b="$refcpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        engine=""
        case $k in
            win) engine=$(awk -v a="${counted[$k]}" -v b="${counted[engine2]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') ;;
            basewin) engine=$(awk -v a="${counted[$k]}" -v b="${counted[base2]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') ;;
        esac
        printf '  %-30s %7s %7s %11s %7s %14s %7s %7s %7s %7s %8s\n' "$(label "$k")" "${best[$k]}" "${median[$k]}" \
            "${peak[$k]}" "$ratio" "$engine" "$cpu" "$cpuratio" "$vcs" "$ivcs" "$flt"
    done
    unset best peak all median counted work_of
    # Gigabytes of files: they leave the disk and the page cache to the next set.
    case $s in c | d) rm -rf "$set" ;; esac
done
