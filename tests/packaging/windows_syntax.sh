#!/usr/bin/env bash
# Syntax-checks, with Debian's mingw-w64 compiler and Qt's own headers, every source that is
# compiled only on Windows or has Windows branches, so that a change cannot break the
# Windows build unseen. Skipped (77) where mingw-w64 is not installed.
#   windows_syntax.sh SOURCE_DIR
set -uo pipefail
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || { echo "$CXX is not installed (g++-mingw-w64-x86-64-posix)"; exit 77; }
cd "$1" || exit 1
QT=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE
       -DQT_NO_CAST_FROM_ASCII -DQT_NO_URL_CAST_FROM_STRING -DQT_NO_CONTEXTLESS_CONNECT
       -DVELLMORA_VERSION='"0"' -I src -I "$QT")
for module in QtCore QtNetwork QtGui QtWidgets QtSvg QtConcurrent; do flags+=(-I "$QT/$module"); done
flags+=(-I /usr/include/qcoro6 -I /usr/include/qcoro6/qcoro -I /usr/include/qcoro6/QCoro)
# Header-only libraries (JSON, Boost) from the system's folder, after mingw's own headers.
flags+=(-idirafter /usr/include)
# Windows-only files, then the shared files with Windows branches.
files=$(find src -name '*_win.cpp' | sort)
files+=" "$(grep -rlE '^#\s*(if|ifdef|elif).*(_WIN32|Q_OS_WIN)' src --include='*.cpp' | grep -v '_win\.cpp$' | sort)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export LOGS=$logs
# Two at a time: each file costs a few seconds of one core.
printf '%s\n' $files | xargs -P 2 -I{} sh -c \
  'log="$LOGS/$(echo {} | tr / _)"; "$0" "$@" {} >"$log" 2>&1 && rm "$log"' "$CXX" "${flags[@]}"
failed=0
for f in $files; do
  log="$logs/$(echo "$f" | tr / _)"
  if [ -f "$log" ]; then
    echo "FAIL $f"; cat "$log"; failed=1
  else
    echo "ok $f"
  fi
done
exit $failed
