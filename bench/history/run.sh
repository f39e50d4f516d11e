#!/bin/bash
# Builds and runs the version-cost benchmark; the argument is the number of rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench-history"
mkdir -p "$build"
if ! { cmake -S "$root/bench/history" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" --target history_bench -j 4; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
exec "$build/history_bench" "$@"
