#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, and any further
# packages named as arguments (the benchmarks ask for their own).
# Idempotent: apt is only asked when something is missing.
set -euo pipefail

PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-charts-dev qt6-translations-l10n libgl-dev
    libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils
    libgsf-1-dev libsodium-dev
    libx11-dev
    python3 python3-xlrd poppler-utils
    xvfb xauth fonts-dejavu-core desktop-file-utils dpkg-dev
    "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Kurulacak paketler: ${missing[*]}"
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
