#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan) and runs each
# for a bounded time: FUZZ_SECONDS seconds each (default 30). With names (fuzz_money ...) only
# those run. Inputs that stop a target are kept in build-fuzz/findings/<target>/; the corpus
# grows in build-fuzz/corpus/<target>/. Exits non-zero when a target found a fault.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-30}"

# clang and its libFuzzer runtime are needed for these targets only.
"$ROOT/scripts/deps.sh" clang-14 libclang-rt-14-dev
cmake -S "$ROOT/fuzz" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-14}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
    for program in "$BUILD_DIR"/bin/fuzz_*; do targets+=("$(basename "$program")"); done
fi

failed=()
printf '%-20s %10s %8s %8s  %s\n' "hedef" "çalıştırma" "kapsam" "süre" "sonuç"
for name in "${targets[@]}"; do
    corpus="$BUILD_DIR/corpus/$name"
    findings="$BUILD_DIR/findings/$name"
    log="$BUILD_DIR/$name.log"
    mkdir -p "$corpus" "$findings"
    status=0
    "$BUILD_DIR/bin/$name" "$corpus" -max_total_time="$SECONDS_EACH" -timeout=20 \
        -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 ||
        status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    if ((status == 0)); then
        result="temiz"
    else
        result="HATA: $(ls -t "$findings" | head -1) ($log)"
        failed+=("$name")
    fi
    printf '%-20s %10s %8s %7ss  %s\n' "$name" "${runs:-?}" "${cov:-?}" "$SECONDS_EACH" "$result"
done
((${#failed[@]} == 0))
