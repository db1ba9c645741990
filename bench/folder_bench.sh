#!/bin/bash
# The folder comparison against diff on trees of real files, and the folder
# run in the window as a user waits for it against the command line.
#
#   bench/folder_bench.sh [FOLDER-BENCH [TANDEX]]
#                      (defaults: build/bench/folder-bench, build/app/tandex)
#   BENCH_RUNS=N       rounds (5); every row is the median of its rounds
#   BENCH_WORK=DIR     where the trees go (a fresh temporary folder)
#   BENCH_BASELINE=P   an earlier build's program, timed in the same rounds
#                      (the rows starting "before:")
#   QT_QPA_PLATFORM    the window rows' platform: offscreen unless set (xcb
#                      with DISPLAY times them on an X server)
#   BENCH_ONLY="GROUP ..." only these groups: trees (every tree below) and
#                      cores (small-equal on few cores); both unless set
#   BENCH_CORES="N ..." the core counts of the cores rows (2 4 8; none
#                      above the machine's)
#   BENCH_BUSY=N       busy loops of the cores rows' loaded half (8)
#
# The trees, each read once so that every command finds them in the page
# cache:
#   usr        the left tree is what the machine has: /usr/include (with the
#              Qt 6 headers) and /usr/share, copied into numbered subfolders
#              until it holds at least 50,000 files; links, devices and FIFOs
#              are left out, so both tools see the same regular files. The
#              right tree is a "cp -a" copy, changed by a seeded script
#              (bench/seeded_tree_edit.py: edits, same-size edits, added,
#              removed and case-renamed files).
#   changed    the same left tree against a copy with most of its files
#              changed (the script's scale 150: 15 % of the files each way).
#   changed3   both trees of "changed" three times over, side by side.
#   py         the Python libraries of two releases, real trees nobody here
#              wrote: 3.11 with its site-packages against 3.12, under
#              ~/.pyenv, or BENCH_PYLIB_LEFT and BENCH_PYLIB_RIGHT;
#   py-back    the same two the other way round;
#   py-equal   the left library against a changed copy of itself (mostly
#              equal files);
#   small      the first 2,400 files of the right library against a changed
#              copy. Without both libraries the py and small trees are left
#              out.
#   small-equal 200,000 small files (2,000 folders of 100, 100 to 2,000
#              bytes each, seeded) against a "cp -a" copy: every file is
#              opened and read on both sides and nothing differs, so the
#              run's memory should not grow with the files.
#
# The rows, every command once a round, the rounds interleaved:
#   folder-bench L R [options]   the folder comparison without a window
#   tandex /d L R [options]      the program as a script runs it: whole
#                                processes, start-up included, no display
#   diff -rq, diff -rqN, diff -r the baseline
#   window-bench [options]       the folder window's own measure, offscreen,
#                                from "Start" to " Compare Folders completed "
#                                (the walk before "Start" and the program's
#                                start are not in it)
#   window: tandex /d ... /gui   the whole run as a user waits for it: from
#                                the program's start to its folder view
#                                painted after the run (window-bench
#                                --folders --whole), the same options
#   window-typed: Start ...      the user's road in the window: "Compare
#                                folders...", both roots typed, Start
#                                clicked; from the click until the folder
#                                view is painted after the run
#                                (window-bench --folders --typed), the same
#                                options
#   window-typed: refresh ...    the same, from the reload (F5) on that
#                                folder view
#   loaded: ...                  "changed" with every core busy (a busy
#                                loop a core, for these rows only)
#   loaded: folder-bench ... --workers=0
#                                the comparison loop alone, no workers
#   cores: N quiet|loaded: ...   small-equal on the first N cores (taskset),
#                                diff -rqN and tandex /d /cs /cc /ia /it one
#                                after the other in each round (which goes
#                                first turns every round), quiet, then with
#                                BENCH_BUSY busy loops on the whole machine;
#                                the "before:" rows with BENCH_BASELINE
# Each row gives the median wall time, the median peak memory (the
# program's, /usr/bin/time's %M) and its ratio to the row named last on
# it; the rows of a tree with a "/d" against diff -rqN, and the loaded rows,
# add a line with their median CPU time (user and system) and its ratio to
# the CPU time of the row they are measured against. The goals: the content run no slower than diff -rq on usr; "tandex /d"
# at or under 0.5 times "diff -rqN" on changed, changed3 and py-equal, also
# with "/ld" (the list written to a file), and its CPU time at or under
# diff -rqN's, quiet and loaded; loaded, "/d" no slower than the loop
# alone; the
# window's whole run at or under 1.2 times "tandex /d" with the same options
# on py and py-back; a run started in the window, and its refresh, at or
# under 1.2 times "tandex /d" from Start to the folder view on every tree. Below the rows of a tree with a "/ld" row: the memory
# "/ld" takes on top per differing file beside the length of one listed
# line; below the whole-run rows: the program's start to its first window,
# to the folder window, and the folder window to its run's start (the
# medians, in ms). The cores rows come first, in a table of their own: per
# core count and load the median CPU time (user and system) of both
# commands, and the ratios of tandex's CPU and wall time to diff's, taken
# round by round (each against diff's of the same round) and given as their
# median with the lowest and highest; the goal is a CPU ratio at or under
# 1.0 on every row. It fails when a command ends with an unexpected status,
# or when the usr content run's difference count is not the number of files
# diff -rq reports ("Only in" folders counted by the files they hold).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
bench=$(readlink -f "${1:-$repo/build/bench/folder-bench}")
tandex=$(readlink -f "${2:-$repo/build/app/tandex}")
runs=${BENCH_RUNS:-5}
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
only=${BENCH_ONLY:-trees cores}
for group in $only; do
    case $group in
        trees | cores) ;;
        *) echo "folder_bench: BENCH_ONLY names no group \"$group\" (trees, cores)" >&2; exit 2 ;;
    esac
done
wants() { [[ " $only " == *" $1 "* ]]; }
core_counts=()
for c in ${BENCH_CORES:-2 4 8}; do
    [ "$c" -ge 1 ] && [ "$c" -le "$(nproc)" ] && core_counts+=("$c")
done
busy_loops=${BENCH_BUSY:-8}
[ -x "$bench" ] || { echo "folder_bench: no program at $bench" >&2; exit 2; }
[ -x "$tandex" ] || { echo "folder_bench: no program at $tandex" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "folder_bench: no program at $baseline" >&2; exit 2; }
window=$(dirname "$bench")/window-bench
[ -x "$window" ] || echo "folder_bench: no window-bench beside $bench: its rows are left out" >&2
for tool in diff /usr/bin/python3 /usr/bin/time cp find tar taskset; do
    command -v "$tool" >/dev/null || { echo "folder_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done

# The busy loops of the loaded rows, ended however the script ends.
busy=()
tmpwork=
cleanup() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    [ -z "$tmpwork" ] || rm -rf "$tmpwork"
}
trap cleanup EXIT
start_busy() {
    local c
    for ((c = 0; c < $1; c++)); do
        (while :; do :; done) &
        busy+=($!)
    done
}
stop_busy() {
    kill "${busy[@]}"
    wait "${busy[@]}" 2>/dev/null || true
    busy=()
}

if [ -n "${BENCH_WORK:-}" ]; then
    work=$BENCH_WORK
    rm -rf "$work/left" "$work/right" "$work/changed" "$work/left3" "$work/changed3" "$work/py-equal" \
        "$work/small-left" "$work/small-right" "$work/small-equal-left" "$work/small-equal-right"
    mkdir -p "$work"
else
    work=$(mktemp -d)
    tmpwork=$work
fi
L=$work/left
R=$work/right
edit=$here/seeded_tree_edit.py
seed=20240611
count_files() { find "$1" -type f | wc -l; }

# ---- the trees ------------------------------------------------------------

/usr/bin/python3 - "$work/small-equal-left" "$seed" <<'EOF'
import os, random, sys
root, rng = sys.argv[1], random.Random(int(sys.argv[2]))
for d in range(2000):
    folder = os.path.join(root, "d%04d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.txt" % f), "wb") as out:
            out.write(rng.randbytes(rng.randint(100, 2000)))
EOF
cp -a "$work/small-equal-left" "$work/small-equal-right"
echo "small-equal: $(count_files "$work/small-equal-left") equal files"

pyleft=
if wants trees; then
    mkdir -p "$L"
    n=0
    count=0
    while [ "$count" -lt 50000 ]; do
        n=$((n + 1))
        mkdir -p "$L/$n"
        for src in /usr/include /usr/share; do
            [ -d "$src" ] && cp -r "$src" "$L/$n/" 2>/dev/null || true
        done
        # Only folders and regular files that can be read stay.
        find "$L/$n" ! -type d ! -type f -delete
        find "$L/$n" -type f ! -readable -delete
        new=$(count_files "$L/$n")
        [ "$new" -gt 0 ] || { echo "folder_bench: nothing to copy from /usr" >&2; exit 2; }
        count=$((count + new))
    done
    echo "usr: $count files in the left tree (in $n numbered subfolders)"

    cp -a "$L" "$R"
    /usr/bin/python3 "$edit" "$R" "$seed"
    cp -a "$L" "$work/changed"
    echo "changed: $(/usr/bin/python3 "$edit" "$work/changed" "$seed" 150)"
    # Hard links: the copies cost no room, and each side's files are the
    # side's own.
    mkdir -p "$work/left3" "$work/changed3"
    for i in 1 2 3; do
        cp -al "$L" "$work/left3/$i"
        cp -al "$work/changed" "$work/changed3/$i"
    done

    pylib() { ls -d "$HOME"/.pyenv/versions/"$1".*/lib/python"$1" 2>/dev/null | head -n 1 || true; }
    pyleft=${BENCH_PYLIB_LEFT:-$(pylib 3.11)}
    pyright=${BENCH_PYLIB_RIGHT:-$(pylib 3.12)}
    if [ -n "$pyleft" ] && [ -n "$pyright" ] && [ -d "$pyleft" ] && [ -d "$pyright" ]; then
        cp -a "$pyleft" "$work/py-equal"
        echo "py-equal: $(/usr/bin/python3 "$edit" "$work/py-equal" "$seed")"
        mkdir -p "$work/small-left"
        (cd "$pyright" && find . -type f -readable) | LC_ALL=C sort > "$work/small.txt"
        sed -n '1,2400p' "$work/small.txt" > "$work/small-2400.txt"
        tar -cf - -C "$pyright" -T "$work/small-2400.txt" | tar -xpf - -C "$work/small-left"
        cp -a "$work/small-left" "$work/small-right"
        echo "small: $(/usr/bin/python3 "$edit" "$work/small-right" "$seed")"
    else
        pyleft=
        echo "folder_bench: no Python 3.11 and 3.12 libraries under ~/.pyenv: the py and small trees are left out" >&2
    fi
fi

declare -A left right
left[small-equal]=$work/small-equal-left right[small-equal]=$work/small-equal-right
trees=(small-equal)
if wants trees; then
    left[usr]=$L right[usr]=$R
    left[changed]=$L right[changed]=$work/changed
    left[changed3]=$work/left3 right[changed3]=$work/changed3
    trees+=(usr changed changed3)
fi
if [ -n "$pyleft" ]; then
    left[py]=$pyleft right[py]=$pyright
    left[py-back]=$pyright right[py-back]=$pyleft
    left[py-equal]=$pyleft right[py-equal]=$work/py-equal
    left[small]=$work/small-left right[small]=$work/small-right
    trees+=(py py-back py-equal small)
fi
for t in "${trees[@]}"; do
    find "${left[$t]}" "${right[$t]}" -type f -readable -exec cat {} + > /dev/null 2>&1 || true
done

# ---- the runs ---------------------------------------------------------------

# Per row (tree|command): its times, peak memories, the row its ratio is
# taken to, and the whole run's phases.
declare -A times mems cpus base phases
rows=()
stats=$work/time.txt
out=$work/out.txt
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY)
cc=(/cs /cc /ia /it)

# run TREE LABEL BASE-LABEL WANT COMMAND...: WANT is the exit status the
# command must end with, "le1" for 0 or 1 (diff).
run() {
    local tree=$1 label=$2 against=$3 want=$4
    shift 4
    local key="$tree|$label"
    local status=0
    /usr/bin/time -f '%e %M %U %S' -o "$stats" "$@" > "$out" 2>/dev/null || status=$?
    if { [ "$want" = le1 ] && [ "$status" -gt 1 ]; } || { [ "$want" != le1 ] && [ "$status" -ne "$want" ]; }; then
        echo "folder_bench: '$tree: $label' failed with $status" >&2
        exit 1
    fi
    local t m user sys
    read -r t m user sys < <(tail -n 1 "$stats")
    case $label in
        window-bench*) t=$(sed -n 's/.*ms=\([0-9]*\).*/\1/p' "$out" | awk '{ printf "%.3f", $1 / 1000 }') ;;
        window-typed:\ refresh*)
            t=$(sed -n 's/.*refresh_view_ms=\([0-9.]*\).*/\1/p' "$out" | awk '{ printf "%.3f", $1 / 1000 }') ;;
        window-typed:*)
            t=$(sed -n 's/.* view_ms=\([0-9.]*\).*/\1/p' "$out" | awk '{ printf "%.3f", $1 / 1000 }') ;;
        *window:*)
            t=$(sed -n 's/.*total_ms=\([0-9]*\).*/\1/p' "$out" | awk '{ printf "%.3f", $1 / 1000 }')
            phases[$key]+=$(awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
                printf " %s:%s:%s", v["first_window_ms"], v["options_ms"], v["run_ms"] - v["options_ms"] }' "$out")
            ;;
    esac
    [ -n "${times[$key]+x}" ] || rows+=("$key")
    times[$key]+=" $t"
    mems[$key]+=" $m"
    cpus[$key]+=" $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')"
    base[$key]=$against
}

# The cores rows of round $1: on each core count diff -rqN and tandex /d
# one after the other, the one that goes first turned every round, so that
# neither always finds the other's traces in the caches; quiet, then with
# the busy loops.
cores_round() {
    local round=$1 load c mask l=${left[small-equal]} rr=${right[small-equal]}
    for load in quiet loaded; do
        [ "$load" = quiet ] || start_busy "$busy_loops"
        for c in "${core_counts[@]}"; do
            mask=0-$((c - 1))
            local d=(run cores "$c $load: diff -rqN" "$c $load: diff -rqN" le1 taskset -c "$mask" diff -rqN "$l" "$rr")
            local x=(run cores "$c $load: tandex /d /cs /cc /ia /it" "$c $load: diff -rqN" 0
                taskset -c "$mask" "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}")
            if ((round % 2)); then "${x[@]}"; "${d[@]}"; else "${d[@]}"; "${x[@]}"; fi
            if [ -n "$baseline" ]; then
                run cores "$c $load: before: tandex /d /cs /cc /ia /it" "$c $load: diff -rqN" 0 \
                    taskset -c "$mask" "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}"
            fi
        done
        [ "$load" = quiet ] || stop_busy
    done
}

# The exit status of tandex /d: 1 when the trees differ.
for ((r = 0; r < runs; r++)); do
    if wants cores; then cores_round "$r"; fi
    wants trees || continue
    t=usr; l=${left[$t]}; rr=${right[$t]}
    run $t "folder-bench /cs /cc /ia /it" "diff -rq" 0 "$bench" "$l" "$rr" "${cc[@]}"
    cp "$out" "$work/content.txt"
    run $t "folder-bench /cs /ia /it" "diff -rq" 0 "$bench" "$l" "$rr" /cs /ia /it
    run $t "diff -rq" "diff -rq" le1 diff -rq "$l" "$rr"
    cp "$out" "$work/diff-rq.txt"
    run $t "diff -rqN" "diff -rq" le1 diff -rqN "$l" "$rr"
    run $t "diff -r" "diff -rq" le1 diff -r "$l" "$rr"
    run $t "tandex /d /cs /cc /ia /it" "diff -rq" 1 "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}"
    run $t "tandex /d /cs /ia /it" "diff -rq" 1 "${no_display[@]}" "$tandex" /d "$l" "$rr" /cs /ia /it
    if [ -n "$baseline" ]; then
        run $t "before: tandex /d /cs /cc /ia /it" "diff -rq" 1 "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}"
    fi
    if [ -x "$window" ]; then
        run $t "window-bench /cs /cc /ia /it" "diff -rq" 0 "$window" --folders "$l" "$rr" "${cc[@]}"
        run $t "window-bench /cs /ia /it" "diff -rq" 0 "$window" --folders "$l" "$rr" /cs /ia /it
    fi

    # "/d" against diff -rqN, its memory with and without the listing.
    for t in changed changed3 py-equal small-equal; do
        [ -n "${left[$t]+x}" ] || continue
        l=${left[$t]}; rr=${right[$t]}
        differ=1
        [ "$t" != small-equal ] || differ=0
        run $t "diff -rqN" "diff -rqN" le1 diff -rqN "$l" "$rr"
        run $t "tandex /d /cs /cc /ia /it" "diff -rqN" $differ "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}"
        if [ "$t" != py-equal ] && [ "$t" != small-equal ]; then
            run $t "tandex /d /cs /cc /ia /it /ld" "diff -rqN" 1 "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}" /ld
            cp "$out" "$work/$t.ld.txt"
        fi
        if [ -n "$baseline" ]; then
            run $t "before: tandex /d /cs /cc /ia /it" "diff -rqN" $differ "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}"
            if [ "$t" != py-equal ] && [ "$t" != small-equal ]; then
                run $t "before: tandex /d /cs /cc /ia /it /ld" "diff -rqN" 1 "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}" /ld
            fi
        fi
    done

    # "changed" again with every core busy: what the workers cost when
    # they have no core of their own.
    t=changed; l=${left[$t]}; rr=${right[$t]}
    start_busy "$(nproc)"
    run $t "loaded: diff -rqN" "loaded: diff -rqN" le1 diff -rqN "$l" "$rr"
    run $t "loaded: tandex /d /cs /cc /ia /it" "loaded: diff -rqN" 1 "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}"
    if [ -n "$baseline" ]; then
        run $t "loaded: before: tandex /d /cs /cc /ia /it" "loaded: diff -rqN" 1 "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}"
    fi
    run $t "loaded: folder-bench /cs /cc /ia /it" "loaded: diff -rqN" 0 "$bench" "$l" "$rr" "${cc[@]}"
    run $t "loaded: folder-bench /cs /cc /ia /it --workers=0" "loaded: folder-bench /cs /cc /ia /it" 0 \
        "$bench" "$l" "$rr" "${cc[@]}" --workers=0
    # Small equal files, where every file costs the opens and reads diff
    # pays too.
    t=small-equal; l=${left[$t]}; rr=${right[$t]}
    run $t "loaded: diff -rqN" "loaded: diff -rqN" le1 diff -rqN "$l" "$rr"
    run $t "loaded: tandex /d /cs /cc /ia /it" "loaded: diff -rqN" 0 "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}"
    if [ -n "$baseline" ]; then
        run $t "loaded: before: tandex /d /cs /cc /ia /it" "loaded: diff -rqN" 0 "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}"
    fi
    stop_busy

    # The window's whole run against the command line with the same options.
    for t in py py-back small; do
        [ -n "${left[$t]+x}" ] || continue
        l=${left[$t]}; rr=${right[$t]}
        if [ "$t" = py ]; then
            run $t "diff -rq" "diff -rq" le1 diff -rq "$l" "$rr"
            run $t "diff -rqN" "diff -rq" le1 diff -rqN "$l" "$rr"
        fi
        run $t "tandex /d /cs /cc /ia /it" "diff -rq" 1 "${no_display[@]}" "$tandex" /d "$l" "$rr" "${cc[@]}"
        if [ -n "$baseline" ]; then
            run $t "before: tandex /d /cs /cc /ia /it" "diff -rq" 1 "${no_display[@]}" "$baseline" /d "$l" "$rr" "${cc[@]}"
        fi
        [ -x "$window" ] || continue
        if [ "$t" = py ]; then
            run $t "window-bench /cs /cc /ia /it" "diff -rq" 0 "$window" --folders "$l" "$rr" "${cc[@]}"
        fi
        run $t "window: tandex /d /cs /cc /ia /it /gui" "tandex /d /cs /cc /ia /it" 0 \
            "$window" --folders --whole --program "$tandex" "$l" "$rr" "${cc[@]}"
        run $t "window-typed: Start /cs /cc /ia /it" "tandex /d /cs /cc /ia /it" 0 \
            "$window" --folders --typed "$l" "$rr" "${cc[@]}"
        run $t "window-typed: refresh /cs /cc /ia /it" "tandex /d /cs /cc /ia /it" 0 \
            "$window" --folders --typed "$l" "$rr" "${cc[@]}"
        if [ -n "$baseline" ]; then
            run $t "before: window: tandex /d /cs /cc /ia /it /gui" "before: tandex /d /cs /cc /ia /it" 0 \
                "$window" --folders --whole --program "$baseline" "$l" "$rr" "${cc[@]}"
        fi
    done
done

# ---- the table ----------------------------------------------------------------

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "rounds: $runs, load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"

# spread A B: the ratios of the values of list A to those of list B, the
# same round's against each other: "median [lowest-highest]".
spread() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = split(a, x, " "); split(b, y, " ")
        for (i = 1; i <= n; ++i) r[i] = (y[i] > 0 ? x[i] / y[i] : 0)
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
        m = (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2)
        printf "%.2f [%.2f-%.2f]", m, r[1], r[n] }'
}

if wants cores; then
    echo
    echo "cores: small-equal ($(count_files "${left[small-equal]}") equal files) on the first N cores," \
        "quiet and with $busy_loops busy loops;"
    echo "  ratios to diff -rqN of the same round: median [lowest-highest]"
    printf '  %-5s %-7s %-8s %10s %10s  %-20s %s\n' cores load program "diff cpu" "cpu s" "cpu ratio" "wall ratio"
    for c in "${core_counts[@]}"; do
        for load in quiet loaded; do
            d="cores|$c $load: diff -rqN"
            for program in tandex before; do
                key="cores|$c $load: tandex /d /cs /cc /ia /it"
                [ "$program" = tandex ] || key="cores|$c $load: before: tandex /d /cs /cc /ia /it"
                [ -n "${times[$key]+x}" ] || continue
                printf '  %-5s %-7s %-8s %10.3f %10.3f  %-20s %s\n' "$c" "$load" "$program" \
                    "$(echo "${cpus[$d]}" | median)" "$(echo "${cpus[$key]}" | median)" \
                    "$(spread "${cpus[$key]}" "${cpus[$d]}")" "$(spread "${times[$key]}" "${times[$d]}")"
            done
        done
    done
fi
wants trees || exit 0

shown=
for key in "${rows[@]}"; do
    tree=${key%%|*}
    label=${key#*|}
    [ "$tree" != cores ] || continue
    if [ "$tree" != "$shown" ]; then
        shown=$tree
        echo
        echo "$tree: $(count_files "${left[$tree]}") and $(count_files "${right[$tree]}") files"
        printf '  %-46s %9s %11s %7s  %s\n' "command" "median s" "peak KiB" "ratio" "to"
    fi
    t=$(echo "${times[$key]}" | median)
    m=$(echo "${mems[$key]}" | median)
    b=$(echo "${times[$tree|${base[$key]}]:-}" | median)
    if [ -n "${times[$tree|${base[$key]}]:-}" ]; then
        ratio=$(awk -v a="$t" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        to=${base[$key]}
    else
        ratio=- to=
    fi
    printf '  %-46s %9.3f %11.0f %7s  %s\n' "$label" "$t" "$m" "$ratio" "$to"
    if [[ $tree == changed* || $tree == py-equal || $tree == small-equal || $label == loaded:* ]] && [[ -n $to ]]; then
        c=$(echo "${cpus[$key]}" | median)
        cb=$(echo "${cpus[$tree|${base[$key]}]}" | median)
        echo "    cpu $c s, $(awk -v a="$c" -v b="$cb" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') of ${base[$key]}'s"
    fi
    # What "/ld" takes on top per differing file, beside one listed line.
    if [[ $label == "tandex /d /cs /cc /ia /it /ld" ]]; then
        plain=$(echo "${mems[$tree|tandex /d /cs /cc /ia /it]}" | median)
        files=$(sed -n 's/.*NOT equal: \([0-9]*\) different.*/\1/p' "$work/$tree.ld.txt")
        chars=$(grep -E '^[12]: ' "$work/$tree.ld.txt" | awk '{ n += length($0) } END { printf "%.0f", (NR ? n / NR : 0) }')
        echo "    /ld: $files differing files, $(awk -v a="$m" -v b="$plain" -v f="$files" \
            'BEGIN { printf "%.0f", (f > 0 ? (a - b) * 1024 / f : 0) }') bytes on top a file;" \
            "a listed line $chars characters ($((2 * chars)) bytes as text)"
    fi
    if [ -n "${phases[$key]:-}" ]; then
        read -r first options wait < <(echo "${phases[$key]}" | tr ' ' '\n' | sed '/^$/d' | awk -F: '
            { a[NR] = $1; b[NR] = $2; c[NR] = $3 }
            function med(v, n,   i, j, t) { for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j)
                if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t } return v[int((n + 1) / 2)] }
            END { print med(a, NR), med(b, NR), med(c, NR) }')
        echo "    start to first window ${first} ms, to the folder window ${options} ms; its run began ${wait} ms after it"
    fi
done
echo
echo "usr content run: $(cat "$work/content.txt")"

# The files diff -rq reports: each "differ" line is one, an "Only in" entry
# is one file or every file of its folder.
expected=$(/usr/bin/python3 - "$work/diff-rq.txt" <<'EOF'
import os, sys
total = 0
for line in open(sys.argv[1], encoding="utf-8", errors="surrogateescape"):
    line = line.rstrip("\n")
    if line.startswith("Files ") and line.endswith(" differ"):
        total += 1
    elif line.startswith("Only in "):
        rest = line[len("Only in "):]
        cut = rest.find(": ")
        while cut >= 0 and not os.path.isdir(rest[:cut]):
            cut = rest.find(": ", cut + 1)
        path = os.path.join(rest[:cut], rest[cut + 2:])
        if os.path.isdir(path):
            total += sum(len(files) for _, _, files in os.walk(path))
        else:
            total += 1
print(total)
EOF
)
got=$(sed -n 's/.*differences=\([0-9]*\).*/\1/p' "$work/content.txt")
echo "differences: folder-bench $got, diff -rq $expected"
[ "$got" = "$expected" ] || { echo "folder_bench: the content run's differences are not diff -rq's" >&2; exit 1; }
