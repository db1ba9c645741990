#!/bin/bash
# The set-up of the run and of the test command on a machine where nothing
# is installed yet, with the package and account tools replaced by stand-ins
# that record what they were asked: the run's set-up installs no server,
# proxy, test or benchmark package, and neither set-up makes an account.
#   setup_test.sh SETUP-SCRIPT
set -u
setup=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Nothing is installed, no user exists; apt-get notes what it installs.
stub() { printf '#!/bin/sh\n%s\n' "$2" > "$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query 'exit 1'
stub id 'exit 1'
stub apt-get "[ \"\$1\" = install ] || exit 0
shift
for p; do case \"\$p\" in -*) ;; *) echo \"\$p\" >> '$work/installed' ;; esac; done"
for tool in useradd adduser usermod chpasswd passwd groupadd addgroup; do
    stub "$tool" "echo $tool >> '$work/accounts'; exit 0"
done

status=0
for mode in run test; do
    : > "$work/installed"
    : > "$work/accounts"
    if ! PATH="$work/bin:$PATH" "$setup" "$mode" > "$work/out" 2>&1; then
        echo "setup.sh $mode failed: $(cat "$work/out")"
        status=1
    fi
    if [ -s "$work/accounts" ]; then
        echo "setup.sh $mode changed accounts: $(tr '\n' ' ' < "$work/accounts")"
        status=1
    fi
    [ -s "$work/installed" ] || { echo "setup.sh $mode installed nothing"; status=1; }
    if [ "$mode" = run ]; then
        # Servers, a proxy, the tests' and the benchmarks' own tools.
        for p in vsftpd tinyproxy python3-pyftpdlib python3-openssl python3-oauthlib libgtest-dev \
                 libgmock-dev libbenchmark-dev clang rsync imagemagick emf2svg libuemf-dev; do
            if grep -qx "$p" "$work/installed"; then
                echo "setup.sh run installed $p"
                status=1
            fi
        done
        grep -qx qt6-base-dev "$work/installed" || { echo "setup.sh run left out Qt"; status=1; }
    else
        for p in vsftpd libgtest-dev qt6-base-dev; do
            grep -qx "$p" "$work/installed" || { echo "setup.sh test left out $p"; status=1; }
        done
    fi
done
exit $status
