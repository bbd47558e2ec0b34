#!/usr/bin/env bash
# Builds and starts the PC program. Without a display it runs headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
args=("$@")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ ! " ${args[*]} " =~ " --headless " ]]; then
  args=(--headless "${args[@]}")
fi
exec ./build/bin/vellmora "${args[@]}"
