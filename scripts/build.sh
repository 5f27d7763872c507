#!/usr/bin/env bash
# Configures and builds the project into build/ (override with BUILD_DIR).
#
# With ccache on the PATH every compile goes through it (LUMORA_CCACHE=0 turns that off), so
# a build of another clone or an earlier state of the sources takes its objects from the cache.
# Its settings travel with the compiler command instead of the user's ccache configuration:
# the precompiled headers need pch_defines and time_macros, and the files the build generates
# just before compiling (moc, the precompiled header itself) would otherwise be too new for
# ccache to trust; depend mode reads the compiler's dependency file instead of running the
# preprocessor a second time, so a cold cache costs the build next to nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"

launcher=""
if [[ ${LUMORA_CCACHE:-1} != 0 ]] && command -v ccache >/dev/null; then
    launcher="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    launcher+=";CCACHE_DEPEND=1;CCACHE_BASEDIR=$ROOT;ccache"
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
