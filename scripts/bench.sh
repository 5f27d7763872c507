#!/usr/bin/env bash
# Builds the benchmark programs (Release, in build-bench/) and runs them; not part of the tests.
#
#   scripts/bench.sh                  every benchmark of bench/, each in a process of its own,
#                                     then one table (scripts/benchtable.py): operation, size,
#                                     median of the repetitions, peak memory, ratio to its
#                                     baseline measured in the same run
#   scripts/bench.sh bench_pivot ...  one program as it is, further arguments to Google Benchmark
#
# Settings (environment):
#   LUMORA_BENCH_REPETITIONS  repetitions of every benchmark (default 3)
#   LUMORA_BENCH_RESULTS      folder for the JSON output, logs and table.md
#                             (default build-bench/bench-results/<date-time>)
#   LUMORA_FUZZ_SECONDS       seconds for each fuzz target run after the table when
#                             scripts/fuzz.sh exists (default 60; 0 skips it)
# Arguments after the program name, or all arguments of a full run, go to Google Benchmark.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
# pandas is the peer the pivot benchmark measures itself against.
"$ROOT/scripts/deps.sh" python3-pandas libbenchmark-dev
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target lumora_benchmarks
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# The server of bench_serverlogin: one already started by hand is used and left running; one
# started here is stopped however this script ends.
FBSERVER="$ROOT/scripts/fbserver.sh"
if ! "$FBSERVER" env >/dev/null 2>&1; then
    trap '"$FBSERVER" stop' EXIT
    "$FBSERVER" start >/dev/null
fi
eval "$("$FBSERVER" env)"
if [[ $# -gt 0 && "$1" == bench_* ]]; then
    name="$1"
    shift
    "$BUILD_DIR/bin/$name" "$@"
    exit
fi

results="${LUMORA_BENCH_RESULTS:-$BUILD_DIR/bench-results/$(date -u +%Y%m%d-%H%M%S)}"
status=0
python3 "$ROOT/scripts/benchtable.py" run "$BUILD_DIR/bin" "$results" \
    --repetitions "${LUMORA_BENCH_REPETITIONS:-3}" -- "$@" || status=$?
echo "Results, logs and the table (table.md): $results"

# --- Fuzzing: scripts/fuzz.sh runs the parsers' fuzz targets, each for LUMORA_FUZZ_SECONDS.
fuzz_seconds="${LUMORA_FUZZ_SECONDS:-60}"
if [[ "$fuzz_seconds" != 0 && -x "$ROOT/scripts/fuzz.sh" ]]; then
    echo "== fuzz targets, ${fuzz_seconds} s each"
    FUZZ_SECONDS="$fuzz_seconds" "$ROOT/scripts/fuzz.sh" || status=$?
fi
exit "$status"
