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
#   BENCH_FTP_TREE="D F"  folders and files of the nested tree of the FTP
#                         tree rows ("422 8957", a language's library; 0
#                         leaves them out)
#   BENCH_LOADED=0        leaves the loaded rounds out
#   BENCH_BASELINE=P      an earlier build's program, timed in the same
#                         rounds (the rows starting "before:", each with
#                         its ratio to the same command of TANDEX)
#
# Each folder F is flat: N small files of distinct content, made in a fresh
# temporary folder; the tree's F holds F files in D folders, nested up to
# eight deep with a few folders of many subfolders, its files of 1 to
# 8 KiB (a seeded draw, the same tree every run). F.zip is Info-ZIP's "zip -qr" of it (its members in the
# order the file system lists them, not by name), F-copy a "cp -a" copy.
# The FTP server is the tests' pyftpdlib server (tests/access/ftp_server.py)
# serving F anonymously on a free port of 127.0.0.1 (one a group), reached
# through a profile in a settings file of the run's own (/IniFile=, also
# given to every other run).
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
# and of the tree the same, with the server's listing of the whole tree in
# place of curl's: a walk of Python's ftplib that lists each folder once
# (MLSD) and goes into its subfolders. Before the rounds, one run of each
# side on a server that logs its commands counts the listings the server
# gave (the "listings" lines: the goal is one a folder).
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
read -r tree_folders tree_files <<< "${BENCH_FTP_TREE:-422 8957}"
tree_files=${tree_files:-0}
loaded=${BENCH_LOADED:-1}
baseline=${BENCH_BASELINE:+$(readlink -f "$BENCH_BASELINE")}
[ -x "$tandex" ] || { echo "remote_side_bench: no program at $tandex" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "remote_side_bench: no program at $baseline" >&2; exit 2; }
for tool in zip curl /usr/bin/python3 /usr/bin/time cp; do
    command -v "$tool" >/dev/null || { echo "remote_side_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done
if { [ "$ftp_files" -gt 0 ] || [ "$tree_folders" -gt 0 ]; } && ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    echo "remote_side_bench: pyftpdlib is missing (scripts/setup.sh test)" >&2
    exit 2
fi

work=$(mktemp -d)
servers=()
busy=()
cleanup() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    [ ${#servers[@]} -eq 0 ] || kill "${servers[@]}" 2>/dev/null || true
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

# make_tree DIR D N: N files in D folders, DIR the first of them.
make_tree() {
    /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import os, random, sys
root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
draw = random.Random(3120)
paths, depth = [root], {root: 0}
os.makedirs(root)
# A new folder goes below one of the first few most of the time, so that
# some hold dozens of subfolders, as a library's top and test folders do.
for i in range(1, folders):
    parent = paths[draw.randrange(min(len(paths), 12))] if draw.random() < 0.35 else draw.choice(paths)
    if depth[parent] >= 8:
        parent = root
    path = os.path.join(parent, "pkg%03d" % i)
    os.mkdir(path)
    paths.append(path)
    depth[path] = depth[parent] + 1
for i in range(files):
    folder = paths[min(int(draw.paretovariate(1.2)) - 1, len(paths) - 1)] if draw.random() < 0.3 else draw.choice(paths)
    with open(os.path.join(folder, "mod%05d.py" % i), "w") as f:
        f.write(("# module %d\n" % i) * draw.randint(80, 650))
EOF
}

# serve GROUP [ARG...]: the tests' FTP server on the group's F, anonymous,
# the arguments added, with a profile in $ini that reaches it;
# ftp_of[GROUP] is its location.
declare -A ftp_of
profiles=0
serve() {
    local g=$1 port ports
    shift
    # The server's first line is its port.
    exec {ports}< <(exec /usr/bin/python3 "$repo/tests/access/ftp_server.py" --root "$work/$g/F" --anonymous "$@" 2>/dev/null)
    servers+=($!)
    read -r -u "$ports" port
    ftp_of[$g]=ftp://anonymous@127.0.0.1:$port/
    printf 'FTPProfile[%d]=bench%d;127.0.0.1;anonymous;%s;;0;0;0;0;0;1;20;60;1;1;0\n' \
        "$profiles" "$profiles" "$port" >> "$ini"
    profiles=$((profiles + 1))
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
printf '[Tandex]\nFTPAnoEmail=bench@example.com\n' > "$ini"
if [ "$ftp_files" -gt 0 ]; then
    g=ftp-$ftp_files
    make_folder "$work/$g/F" "$ftp_files"
    cp -a "$work/$g/F" "$work/$g/F-copy"
    serve "$g"
    groups+=("$g")
fi
if [ "$tree_folders" -gt 0 ]; then
    g=tree-$tree_files
    make_tree "$work/$g/F" "$tree_folders" "$tree_files"
    cp -a "$work/$g/F" "$work/$g/F-copy"
    serve "$g"
    groups+=("$g")
fi
# Every command finds the files in the page cache.
find "$work" -type f -exec cat {} + > /dev/null

# The ftplib walk: every folder listed once, its subfolders walked after.
cat > "$work/ftplib_walk.py" <<'EOF'
import ftplib, sys, urllib.parse
url = urllib.parse.urlparse(sys.argv[1])
ftp = ftplib.FTP()
ftp.connect(url.hostname, url.port)
ftp.login()
pending, files = ["/"], 0
while pending:
    folder = pending.pop()
    for name, facts in ftp.mlsd(folder, ["type", "size", "modify"]):
        if facts["type"] == "dir":
            pending.append(folder.rstrip("/") + "/" + name)
        elif facts["type"] == "file":
            files += 1
ftp.quit()
print(files)
EOF

# The listings a run of each side asks of a server that logs its commands,
# in a settings file of their own.
if [ "$tree_folders" -gt 0 ]; then
    g=tree-$tree_files
    log=$work/commands.log
    shared_ini=$ini shared_ftp=${ftp_of[$g]}
    ini=$work/counted.ini
    cp "$shared_ini" "$ini"
    serve "$g" --log "$log"
    for sides in "F ftp" "ftp F"; do
        argv=()
        for side in $sides; do
            case $side in ftp) argv+=("${ftp_of[$g]}") ;; *) argv+=("$work/$g/$side") ;; esac
        done
        : > "$log"
        "$tandex" /d "${argv[@]}" /cs "/IniFile=$ini" > /dev/null 2>&1 || true
        echo "$g listings ($sides): $(grep -c -E '^(MLSD|LIST)' "$log" || true) for $tree_folders folders;" \
            "$(grep -c -E '^CWD' "$log" || true) CWD"
    done
    kill "${servers[-1]}" 2>/dev/null || true
    ini=$shared_ini
    ftp_of[$g]=$shared_ftp
fi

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
        tree-*)
            echo "tandex /d F F-copy /cs|tandex /d F F-copy /cs|F F-copy"
            echo "ftplib walk|tandex /d F F-copy /cs|ftplib"
            echo "tandex /d F ftp:// /cs|ftplib walk|F ftp"
            echo "tandex /d ftp:// F /cs|ftplib walk|ftp F"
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
                run "$g" "$prefix$label" "$prefix$against" 0 curl -s -o /dev/null -X MLSD "${ftp_of[$g]}"
                continue
            fi
            if [ "$args" = ftplib ]; then
                run "$g" "$prefix$label" "$prefix$against" 0 /usr/bin/python3 "$work/ftplib_walk.py" "${ftp_of[$g]}"
                continue
            fi
            argv=()
            for side in $args; do
                case $side in
                    ftp) argv+=("${ftp_of[$g]}") ;;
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
        peer="curl -X MLSD"
        [[ $group != tree-* ]] || peer="ftplib walk"
        listing=$(echo "${times[$group|${prefix}$peer]}" | median)
        local_run=$(echo "${times[$group|${prefix}tandex /d F F-copy /cs]}" | median)
        echo "    goal: $(awk -v a="$t" -v l="$listing" -v d="$local_run" \
            'BEGIN { printf "%.2f", a / (l + 2 * d) }') of the listing plus twice the local run"
    fi
done
