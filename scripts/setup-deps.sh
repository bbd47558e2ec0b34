#!/usr/bin/env bash
# Installs the Debian 12 packages of one or more groups, only those missing, with sudo when
# not root:
#   build   what the three programs need to build and run (the default);
#   test    build, plus what the test command needs (test frameworks, clang for the fuzz
#           runs, clang-format for the format check, the QR decoder, the packaging checks:
#           lintian, AppStream, mingw-w64 for the syntax check of the Windows sources);
#   bench   the reference programs the benchmarks compare with (bench/ scripts call it).
#   bash scripts/setup-deps.sh [build|test|bench]...
set -euo pipefail

BUILD=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools libqt6svg6 qcoro-qt6-dev qtkeychain-qt6-dev qt6-translations-l10n
  libboost1.81-dev libssl-dev libxxhash-dev zlib1g-dev libsqlite3-dev nlohmann-json3-dev libsimdjson-dev libqrcodegencpp-dev
)
TEST=(
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-format
  openssl curl python3 sqlite3 time bc zbar-tools xvfb xauth x11-utils iproute2
  dpkg-dev desktop-file-utils appstream lintian g++-mingw-w64-x86-64-posix
)
BENCH=(wrk nginx jdupes rmlint fdupes rsync xxhash openssh-server openssh-client syncthing vde-switch vde-wirefilter iputils-ping iproute2)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build)
wanted=()
for g in "${groups[@]}"; do
  case "$g" in
    build) wanted+=("${BUILD[@]}") ;;
    test) wanted+=("${BUILD[@]}" "${TEST[@]}") ;;
    bench) wanted+=("${BENCH[@]}") ;;
    *) echo "setup-deps.sh: unknown group \"$g\" (build, test or bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# A package's install must not start a system service (nginx would serve port 80): while
# installing, a policy-rc.d denies every start, unless the system already has its own.
POLICY=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$POLICY" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$POLICY" >/dev/null
  $SUDO chmod 755 "$POLICY"
  own_policy=1
fi
cleanup() { [ -n "$own_policy" ] && $SUDO rm -f "$POLICY"; return 0; }
trap cleanup EXIT
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
