#!/bin/sh
# Times `access-bench readmember` on a file from vsftpd beside curl on the
# same file, in one run, with each side's peak memory:
#
#     bench/ftp_readmember.sh build/bench/access-bench [MB] [ROUNDS]
#
# vsftpd serves a fresh folder on a free port of 127.0.0.1 to an account
# made for the run (a random name and password, no login shell, a PAM
# service of its own; vsftpd needs root to log it in); the server, the
# account and its PAM service go with the script. MB defaults to 200, ROUNDS to 3; each round runs
# curl first, then the bench. The last line gives the ratio of the median
# times (bench over curl).
set -eu

bench=$(realpath "$1")
mb=${2:-200}
rounds=${3:-3}
work=$(mktemp -d)
chmod 755 "$work"
pid=
user=tdxftp-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
password=$(tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 24)
made=
cleanup() {
    # The server's status on its way out must not cut the clean-up short.
    set +e
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$made" ] && userdel "$user"
    rm -f "/etc/pam.d/$user"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

printf 'auth required pam_unix.so\naccount required pam_unix.so\n' > "/etc/pam.d/$user"
useradd --system -M -d / -s /usr/sbin/nologin "$user"
made=1
echo "$user:$password" | chpasswd

mkdir -p "$work/root" "$work/empty"
chmod 755 "$work/root"
head -c $((mb * 1048576)) /dev/urandom > "$work/root/big.bin"
chmod 644 "$work/root/big.bin"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=NO
local_root=$work/root
chroot_local_user=YES
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
pasv_enable=YES
pam_service_name=$user
EOF
vsftpd "$work/vsftpd.conf" &
pid=$!
for _ in $(seq 50); do
    curl -s -o /dev/null "ftp://$user:$password@127.0.0.1:$port/" && break
    sleep 0.1
done

# One line per run: "<name> ms=<time> kb=<peak resident>".
run() {
    name=$1
    shift
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/out"
    end=$(date +%s%N)
    echo "$name ms=$(((end - start) / 1000000)) kb=$(cat "$work/rss")"
}

for _ in $(seq "$rounds"); do
    run curl curl -s -o /dev/null "ftp://$user:$password@127.0.0.1:$port/big.bin"
    TDX_BENCH_FTP_PORT=$port TDX_BENCH_FTP_PASSWORD=$password \
        run access-bench "$bench" readmember "ftp://$user@127.0.0.1/big.bin"
    grep -q "^bytes=$((mb * 1048576)) " "$work/out" || { echo "access-bench read a wrong size: $(cat "$work/out")" >&2; exit 1; }
done | tee "$work/runs"

median() {
    grep "^$1 " "$work/runs" | sed 's/.* ms=\([0-9]*\).*/\1/' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
c=$(median curl)
b=$(median access-bench)
echo "median curl ms=$c access-bench ms=$b ratio=$(awk -v b="$b" -v c="$c" 'BEGIN { printf "%.2f", b / c }')"
