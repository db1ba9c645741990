#!/usr/bin/env bash
# Sets up a Debian machine to build and run Tandex (no test or benchmark
# package), builds the program and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" run
# A fresh tree builds the program alone, which needs none of the tests'
# packages; a tree configured before keeps its options (the test command
# turns the tests on in it).
options=()
if [ ! -f "$top/build/CMakeCache.txt" ]; then
  options=(-DTANDEX_TESTS=OFF -DTANDEX_BENCH=OFF)
fi
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
cmake --build "$top/build" --target tandex
exec "$top/build/app/tandex" "$@"
