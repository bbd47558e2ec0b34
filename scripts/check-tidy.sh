#!/usr/bin/env bash
# Runs the checks of the root .clang-tidy over the sources of a configured build (its compile
# database), reporting every finding as an error. Slow (a few seconds per source file), so it
# is not part of the test command.
#   bash scripts/check-tidy.sh [BUILD_DIR] [FILE_REGEX]
#   (default: build, every source under src/; the build must have been configured, which
#   writes compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
FILES=${2:-"$PWD/src/"}
RUN_CLANG_TIDY=${RUN_CLANG_TIDY:-run-clang-tidy-14}
if ! command -v "$RUN_CLANG_TIDY" >/dev/null; then
  echo "check-tidy.sh: $RUN_CLANG_TIDY not found (apt-get install clang-tidy)" >&2
  exit 2
fi
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "check-tidy.sh: no $BUILD_DIR/compile_commands.json (configure the build first)" >&2
  exit 2
fi
# GCC's -fcoroutines (which QCoro asks for) is unknown to clang, which has coroutines in C++20.
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
sed 's/ -fcoroutines//g' "$BUILD_DIR/compile_commands.json" >"$db/compile_commands.json"
"$RUN_CLANG_TIDY" -p "$db" -quiet -j "${JOBS:-$(nproc)}" -header-filter="$PWD/src/" "$FILES"
