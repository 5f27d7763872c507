#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
"$ROOT/scripts/deps.sh"
BUILD_DIR="$BUILD_DIR" BUILD_TYPE=Release "$ROOT/scripts/build.sh" -DLUMORA_BENCH=ON
"$BUILD_DIR/bin/bench_dataset" "$@"
