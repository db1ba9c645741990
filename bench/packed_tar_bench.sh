#!/bin/bash
# A gzipped or bzipped tar listed against its own tree, on either side,
# beside the listing GNU tar gives of it: a listing needs one pass over
# the packed data, so "tandex /d /cs" must cost about what "tar -tzvf" or
# "tar -tjvf" costs, whichever side the archive is on.
#
#   bench/packed_tar_bench.sh [TANDEX]   (default: build/app/tandex)
#   BENCH_TREE=DIR      the tree packed (/usr/lib/python3.11)
#   BENCH_RUNS=N        rounds (5); every row is the median of its rounds
#   BENCH_BUSY=N        busy loops of the loaded rows (8)
#   BENCH_BASELINE=P    an earlier build's program, timed in the same rounds
#                       (the rows starting "before:")
#
# The archives are packed by GNU tar from the tree ("tar -czf A.tgz -C F .",
# and -cjf for A.tbz). The rows, every command once a round, the rounds
# interleaved, first quiet and then with BENCH_BUSY busy loops:
#   tar -tzvf A.tgz            the peer (tar -tjvf for A.tbz)
#   gzip -dc A.tgz             the codec alone, one thread, no listing
#                              (bzip2 -dc for A.tbz): the floor of a
#                              listing that unpacks on one thread, where
#                              tar's codec runs in a process of its own
#   tandex /d A.tgz F /cs      the archive on the left
#   tandex /d F A.tgz /cs      the archive on the right
# Each row gives the median wall time and its ratio to tar's row of the
# same archive. The "MB read" column is what one more run (quiet, under
# strace) read from the archive file: one pass reads the archive's size.
# The goal: both tandex rows at or under 1.2 times tar, quiet and loaded.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tandex=$(readlink -f "${1:-$repo/build/app/tandex}")
tree=$(readlink -f "${BENCH_TREE:-/usr/lib/python3.11}")
runs=${BENCH_RUNS:-5}
busyCount=${BENCH_BUSY:-8}
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
[ -x "$tandex" ] || { echo "packed_tar_bench: no program at $tandex" >&2; exit 2; }
[ -d "$tree" ] || { echo "packed_tar_bench: no tree at $tree" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "packed_tar_bench: no program at $baseline" >&2; exit 2; }

busy=()
work=$(mktemp -d)
cleanup() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A fresh folder's settings for every program, and settings that add the
# bzipped tar's extension to the archives (.tgz is one already).
export HOME=$work/home
mkdir -p "$HOME"
printf '[Tandex]\nArchiveExt=*.tbz;\n' > "$work/tbz.ini"
ini=/IniFile=$work/tbz.ini
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY)

cp -a "$tree" "$work/F"
tar -czf "$work/A.tgz" -C "$work/F" .
tar -cjf "$work/A.tbz" -C "$work/F" .

declare -A times base
rows=()
nowMs() { date +%s%3N; }

# run KEY BASE-KEY COMMAND...: tar must end with 0; tandex with 0 or 1
# (a tree may hold what a tar stores otherwise, such as links to folders),
# never with an error.
run() {
    local key=$1 against=$2
    shift 2
    local start status=0 t
    start=$(nowMs)
    "$@" > /dev/null 2>&1 || status=$?
    t=$(($(nowMs) - start))
    [ "$status" -le 1 ] || { echo "packed_tar_bench: '$key' failed with $status" >&2; exit 1; }
    [ -n "${times[$key]+x}" ] || rows+=("$key")
    times[$key]+=" $t"
    base[$key]=$against
}

round() {
    local prefix=$1 kind flag codec program label
    for kind in tgz tbz; do
        [ $kind = tgz ] && flag=-tzvf codec=gzip || flag=-tjvf codec=bzip2
        local peer="$kind|${prefix}tar $flag A.$kind"
        run "$peer" "$peer" tar $flag "$work/A.$kind"
        run "$kind|${prefix}$codec -dc A.$kind" "$peer" $codec -dc "$work/A.$kind"
        for program in "$tandex" ${baseline:+"$baseline"}; do
            label=""
            [ "$program" = "$tandex" ] || label="before: "
            run "$kind|${prefix}${label}tandex /d A.$kind F /cs" "$peer" \
                "${no_display[@]}" "$program" /d "$work/A.$kind" "$work/F" /cs "$ini"
            run "$kind|${prefix}${label}tandex /d F A.$kind /cs" "$peer" \
                "${no_display[@]}" "$program" /d "$work/F" "$work/A.$kind" /cs "$ini"
        done
    done
}

# Bytes read from the archive file by one run, from strace's record of the
# opens, reads and closes of every thread.
readMb() {
    local archive=$1
    shift
    command -v strace > /dev/null || { echo "-"; return; }
    strace -f -qq -y -e trace=read,pread64 -o "$work/trace" "$@" > /dev/null 2>&1 || true
    /usr/bin/python3 - "$work/trace" "$archive" <<'EOF'
import re, sys
total = 0
pending = {}
for line in open(sys.argv[1], errors="replace"):
    pid = line.split(None, 1)[0]
    m = re.search(r"(?:read|pread64)\(\d+<([^>]*)>", line)
    if m and "<unfinished" in line:
        pending[pid] = m.group(1)
        continue
    name = m.group(1) if m else pending.pop(pid, None) if "resumed>" in line else None
    r = re.search(r"=\s*(\d+)\s*$", line)
    if name == sys.argv[2] and r:
        total += int(r.group(1))
print("%.1f" % (total / 1e6))
EOF
}

for ((i = 0; i < runs; i++)); do round ""; done
for ((c = 0; c < busyCount; c++)); do
    (while :; do :; done) &
    busy+=($!)
done
for ((i = 0; i < runs; i++)); do round "loaded: "; done
# BENCH_BUSY=0 makes the loaded rounds a second quiet set.
if [ ${#busy[@]} -gt 0 ]; then
    kill "${busy[@]}"
    wait "${busy[@]}" 2>/dev/null || true
fi
busy=()

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "archives: A.tgz $(stat -c %s "$work/A.tgz") bytes, A.tbz $(stat -c %s "$work/A.tbz") bytes"
echo "kind row                                          median_ms  ratio  MB read"
for key in "${rows[@]}"; do
    m=$(echo "${times[$key]}" | median)
    b=$(echo "${times[${base[$key]}]}" | median)
    row=${key#*|}
    kind=${key%%|*}
    read="-"
    case $row in
        loaded:*) ;;
        *tandex*)
            program=$tandex
            [[ $row != before:* ]] || program=$baseline
            set -- ${row##*tandex }
            read=$(readMb "$work/A.$kind" "${no_display[@]}" "$program" /d "$work/$2" "$work/$3" /cs "$ini")
            ;;
        tar*)
            set -- $row
            read=$(readMb "$work/A.$kind" tar "$2" "$work/A.$kind")
            ;;
    esac
    printf "%-4s %-44s %9s  %5.2f  %7s\n" "$kind" "$row" "$m" \
        "$(awk -v m="$m" -v b="$b" 'BEGIN { print m / b }')" "$read"
done
