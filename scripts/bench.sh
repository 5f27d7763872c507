#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests). With a name (bench_pivot, ...)
# only that program runs; further arguments go to the benchmark programs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
# pandas is the peer the pivot benchmark measures itself against.
"$ROOT/scripts/deps.sh" python3-pandas
BUILD_DIR="$BUILD_DIR" BUILD_TYPE=Release "$ROOT/scripts/build.sh" -DLUMORA_BENCH=ON
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
if [[ $# -gt 0 && "$1" == bench_* ]]; then
    name="$1"
    shift
    exec "$BUILD_DIR/bin/$name" "$@"
fi
for program in "$BUILD_DIR"/bin/bench_*; do
    echo "== $(basename "$program")"
    "$program" "$@"
done
