#!/bin/bash
# The folder comparison with an archive or an FTP server on one side, as a
# user waits for it: whole "tandex /d" processes, from their start to the
# result, beside the same folders compared on the local disk and beside
# the server's own listing, in one run.
#
#   bench/remote_side_bench.sh [TANDEX]   (default: build/app/tandex)
#   BENCH_RUNS=N          rounds (5); every row is the median of its rounds
#   BENCH_ZIP_FILES="N.." files of the folders of the archive rows
#                         ("20000 40000")
#   BENCH_FTP_FILES=N     files of the folder of the FTP rows (100000; 0
#                         leaves them out)
#   BENCH_LOADED=0        leaves the loaded rounds out
#   BENCH_BASELINE=P      an earlier build's program, timed in the same
#                         rounds (the rows starting "before:", each with
#                         its ratio to the same command of TANDEX)
#
# Each folder F is flat: N small files of distinct content, made in a fresh
# temporary folder. F.zip is Info-ZIP's "zip -qr" of it (its members in the
# order the file system lists them, not by name), F-copy a "cp -a" copy.
# The FTP server is the tests' pyftpdlib server (tests/access/ftp_server.py)
# serving F anonymously on a free port of 127.0.0.1, reached through a
# profile in a settings file of the run's own (/IniFile=, also given to
# every other run).
#
# The rows of each folder, every command once a round, the rounds
# interleaved, each round's order turned by one from the round before;
# quiet rounds first, then as many with every core busy (a busy loop a
# core; the rows starting "loaded:"):
#   tandex /d F F.zip /cs      the archive on the right
#   tandex /d F.zip F /cs      the archive on the left
#   tandex /d F F-copy /cs     both sides local
#   curl -X MLSD               the server's listing of F, by a client that
#                              does nothing else with it
#   tandex /d F ftp:// /cs     the server on the right
#   tandex /d ftp:// F /cs     the server on the left
# Each row gives the median wall time, the median peak memory (the
# program's, /usr/bin/time's %M) and its ratio to the row named last on
# it. The goals: an archive on either side at or under 1.2 times the
# other side (the ratio column of the two archive rows); the server on
# either side at or under the listing plus twice the local run (the "goal"
# line under the FTP rows: the row's time over that sum, at or under
# 1.00). It fails when a run ends with another status than 0 (the folders
# are equal) or prints other lines than the local run of its folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tandex=$(readlink -f "${1:-$repo/build/app/tandex}")
runs=${BENCH_RUNS:-5}
zip_sizes=${BENCH_ZIP_FILES:-20000 40000}
ftp_files=${BENCH_FTP_FILES:-100000}
loaded=${BENCH_LOADED:-1}
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
[ -x "$tandex" ] || { echo "remote_side_bench: no program at $tandex" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "remote_side_bench: no program at $baseline" >&2; exit 2; }
for tool in zip curl /usr/bin/python3 /usr/bin/time cp; do
    command -v "$tool" >/dev/null || { echo "remote_side_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done
if [ "$ftp_files" -gt 0 ] && ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    echo "remote_side_bench: pyftpdlib is missing (scripts/setup.sh test)" >&2
    exit 2
fi

work=$(mktemp -d)
server=
busy=()
cleanup() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export XDG_CONFIG_HOME=$work/config

# make_folder DIR N: N files of a line each.
make_folder() {
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for i in range(count):
    with open(os.path.join(folder, "file%06d.txt" % i), "w") as f:
        f.write("content %d\n" % i)
EOF
}

# ---- the folders --------------------------------------------------------------

groups=()
for n in $zip_sizes; do
    g=zip-$n
    make_folder "$work/$g/F" "$n"
    (cd "$work/$g/F" && zip -qr ../F.zip .)
    cp -a "$work/$g/F" "$work/$g/F-copy"
    groups+=("$g")
done
ini=$work/bench.ini
printf '[Tandex]\n' > "$ini"
if [ "$ftp_files" -gt 0 ]; then
    g=ftp-$ftp_files
    make_folder "$work/$g/F" "$ftp_files"
    cp -a "$work/$g/F" "$work/$g/F-copy"
    # The server's first line is its port.
    exec {ports}< <(exec /usr/bin/python3 "$repo/tests/access/ftp_server.py" --root "$work/$g/F" --anonymous 2>/dev/null)
    server=$!
    read -r -u "$ports" port
    ftp=ftp://anonymous@127.0.0.1:$port/
    printf 'FTPAnoEmail=bench@example.com\nFTPProfile[0]=bench;127.0.0.1;anonymous;%s;;0;0;0;0;0;1;20;60;1;1;0\n' \
        "$port" >> "$ini"
    groups+=("$g")
fi
# Every command finds the files in the page cache.
find "$work" -type f -exec cat {} + > /dev/null

# ---- the runs -------------------------------------------------------------------

declare -A times mems base
rows=()
stats=$work/time.txt
out=$work/out.txt

# run GROUP LABEL BASE-LABEL WANT COMMAND...: WANT is the exit status the
# command must end with; a tandex run must print what the group's local
# run printed.
run() {
    local group=$1 label=$2 against=$3 want=$4
    shift 4
    local key="$group|$label" status=0
    /usr/bin/time -f '%e %M' -o "$stats" "$@" > "$out" 2>/dev/null || status=$?
    if [ "$status" -ne "$want" ]; then
        echo "remote_side_bench: '$group: $label' ended with $status" >&2
        exit 1
    fi
    if [[ $label == *"tandex /d"* ]]; then
        if [ -f "$work/$group.expected" ]; then
            cmp -s "$out" "$work/$group.expected" ||
                { echo "remote_side_bench: '$group: $label' printed another result" >&2; cat "$out" >&2; exit 1; }
        else
            cp "$out" "$work/$group.expected"
        fi
    fi
    local t m
    read -r t m < <(tail -n 1 "$stats")
    [ -n "${times[$key]+x}" ] || rows+=("$key")
    times[$key]+=" $t"
    mems[$key]+=" $m"
    base[$key]=$against
}

# The commands of a group, one a line: label, the label its ratio is
# taken to, the program's arguments (or "curl").
commands() {
    local g=$1
    case $g in
        zip-*)
            echo "tandex /d F F-copy /cs|tandex /d F F-copy /cs|F F-copy"
            echo "tandex /d F F.zip /cs|tandex /d F.zip F /cs|F F.zip"
            echo "tandex /d F.zip F /cs|tandex /d F F.zip /cs|F.zip F"
            ;;
        ftp-*)
            echo "tandex /d F F-copy /cs|tandex /d F F-copy /cs|F F-copy"
            echo "curl -X MLSD|tandex /d F F-copy /cs|curl"
            echo "tandex /d F ftp:// /cs|tandex /d F F-copy /cs|F ftp"
            echo "tandex /d ftp:// F /cs|tandex /d F F-copy /cs|ftp F"
            ;;
    esac
}

round() {
    local prefix=$1 turn=$2 g line label against args side
    local -a lines argv
    for g in "${groups[@]}"; do
        mapfile -t lines < <(commands "$g")
        local count=${#lines[@]}
        for ((i = 0; i < count; i++)); do
            line=${lines[(i + turn) % count]}
            IFS='|' read -r label against args <<< "$line"
            if [ "$args" = curl ]; then
                run "$g" "$prefix$label" "$prefix$against" 0 curl -s -o /dev/null -X MLSD "$ftp"
                continue
            fi
            argv=()
            for side in $args; do
                case $side in
                    ftp) argv+=("$ftp") ;;
                    *) argv+=("$work/$g/$side") ;;
                esac
            done
            run "$g" "$prefix$label" "$prefix$against" 0 "$tandex" /d "${argv[@]}" /cs "/IniFile=$ini"
            if [ -n "$baseline" ]; then
                run "$g" "${prefix}before: $label" "$prefix$label" 0 "$baseline" /d "${argv[@]}" /cs "/IniFile=$ini"
            fi
        done
    done
}

for ((r = 0; r < runs; r++)); do
    round "" "$r"
done
if [ "$loaded" != 0 ]; then
    for ((c = 0; c < $(nproc); c++)); do
        (while :; do :; done) &
        busy+=($!)
    done
    for ((r = 0; r < runs; r++)); do
        round "loaded: " "$r"
    done
    kill "${busy[@]}"
    wait "${busy[@]}" 2>/dev/null || true
    busy=()
fi

# ---- the table --------------------------------------------------------------------

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "rounds: $runs, load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
shown=
for key in "${rows[@]}"; do
    group=${key%%|*}
    label=${key#*|}
    if [ "$group" != "$shown" ]; then
        shown=$group
        echo
        echo "$group: ${group#*-} files a side"
        printf '  %-46s %9s %11s %7s  %s\n' "command" "median s" "peak KiB" "ratio" "to"
    fi
    t=$(echo "${times[$key]}" | median)
    m=$(echo "${mems[$key]}" | median)
    against=${base[$key]}
    ratio=- to=
    if [ "$against" != "$label" ] && [ -n "${times[$group|$against]:-}" ]; then
        b=$(echo "${times[$group|$against]}" | median)
        ratio=$(awk -v a="$t" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        to=$against
    fi
    printf '  %-46s %9.3f %11.0f %7s  %s\n' "$label" "$t" "$m" "$ratio" "$to"
    # The FTP goal: the server's listing plus twice the local run.
    if [[ $label == *ftp://* ]]; then
        prefix=${label%%tandex*}
        prefix=${prefix%before: }
        listing=$(echo "${times[$group|${prefix}curl -X MLSD]}" | median)
        local_run=$(echo "${times[$group|${prefix}tandex /d F F-copy /cs]}" | median)
        echo "    goal: $(awk -v a="$t" -v l="$listing" -v d="$local_run" \
            'BEGIN { printf "%.2f", a / (l + 2 * d) }') of the listing plus twice the local run"
    fi
done
