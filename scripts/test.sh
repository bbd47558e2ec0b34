#!/usr/bin/env bash
# Builds the programs and the tests (no benchmark) and runs every test: unit, integration,
# packaging checks, then short fuzz runs in a separate clang build of the parsers alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh test
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DVELLMORA_BUILD_TESTS=ON -DVELLMORA_BUILD_BENCH=OFF -DVELLMORA_WERROR=${VELLMORA_WERROR:-OFF}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error --timeout 600 -j "$(nproc)"

# Short libFuzzer runs of the parsers of outside input. The build compiles the core library
# and the few PC sources the targets test, with the sanitizers, and nothing else.
if command -v clang++ >/dev/null; then
  FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLMORA_FUZZ=ON \
    -DVELLMORA_FUZZ_SECONDS=${VELLMORA_FUZZ_SECONDS:-20}
  cmake --build "$FUZZ_DIR" --parallel "$(nproc)"
  ctest --test-dir "$FUZZ_DIR" --output-on-failure --no-tests=error -j "$(nproc)"
fi
