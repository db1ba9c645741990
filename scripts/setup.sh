#!/usr/bin/env bash
# Installs, from Debian's packages only, what Tandex needs:
#
#     scripts/setup.sh run     what building and running the program need
#                              (scripts/deps/run/*.txt)
#     scripts/setup.sh test    that and what the tests and the benchmarks
#                              need besides (scripts/deps/test/*.txt)
#
# Only the missing packages are installed. Nothing else on the machine is
# changed: tests that need a server account make their own for the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

case "${1:-}" in
  run) lists=("$here"/deps/run/*.txt) ;;
  test) lists=("$here"/deps/run/*.txt "$here"/deps/test/*.txt) ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

wanted=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
