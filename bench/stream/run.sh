#!/bin/bash
# Builds and runs the stream benchmark; arguments are answer sizes in MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench-stream"
mkdir -p "$build"
if ! { cmake -S "$root/bench/stream" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" --target stream_bench -j 2; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
exec "$root/host/src/commands/testing/with_test_keyring.sh" "$build/stream_bench" "$@"
