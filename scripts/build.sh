#!/usr/bin/env bash
# Installs the build packages, configures ./build (Release with debug info by default) and
# builds the three programs and their icons; extra arguments go to the configure step.
# TARGETS="all" builds everything the configuration has (tests included when available).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh build
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
read -r -a targets <<< "${TARGETS:-vellmora_programs}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}"
