#!/usr/bin/env bash
# Checks that the C++ sources follow the root .clang-format; prints each place that differs and
# exits 1 when any does. Changes nothing (run clang-format -i on the files it names to mend them).
#   bash scripts/check-format.sh [FILE...]    (default: every tracked source in src tests bench fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format.sh: $CLANG_FORMAT not found (bash scripts/setup-deps.sh test installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$CLANG_FORMAT" --style=file --dry-run -Werror; then
  echo "check-format.sh: the files above differ from .clang-format ($CLANG_FORMAT -i FILE mends one)" >&2
  exit 1
fi
