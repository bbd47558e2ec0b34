#!/usr/bin/env bash
# Renders the main screens to PNG files (offscreen, no display needed):
#   scripts/screenshots.sh [OUTDIR]   (default: ./screenshots)
# Home page without and with a paired phone and during a backup (wide and narrow), every
# section, every settings section, the schedule editor, the deletion dialog, and the screens
# whose test suites are named "...Shots".
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-screenshots}")
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target ui_tests
mkdir -p "$OUT"
VELLMORA_SCREENSHOT_DIR="$OUT" QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/ui_tests" \
  --gtest_filter='PcHomeTest.*:ScheduleEditorTest.*:DeleteBackupDialog.*:*Shots.*'
ls -1 "$OUT"/*.png
