#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Runs apt-get only when something is missing, with sudo when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools libqt6svg6 qcoro-qt6-dev qtkeychain-qt6-dev qt6-translations-l10n
  libboost1.81-dev libssl-dev libxxhash-dev zlib1g-dev libsqlite3-dev nlohmann-json3-dev libsimdjson-dev libqrcodegencpp-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  openssl curl python3 sqlite3 time bc zbar-tools xvfb xauth x11-utils iproute2
  dpkg-dev desktop-file-utils
  wrk nginx jdupes rmlint fdupes rsync xxhash
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
