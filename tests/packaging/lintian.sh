#!/usr/bin/env bash
# Builds the Debian package of the build folder into a temporary folder and runs lintian on
# it: any error fails; warnings are printed. Skipped (77) where lintian is not installed.
#   lintian.sh BUILD_DIR
set -uo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-dev is not installed"; exit 77; }
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: the package could not be built"; exit 1; }
debs=("$work"/*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no package in $work"; exit 1; }
# lintian refuses to run as root unless told: test runs in containers often are root.
lintian --allow-root --fail-on error --no-tag-display-limit --display-info "${debs[@]}"
status=$?
[ $status -eq 0 ] && echo "ok: no lintian error in $(basename "${debs[@]}")"
exit $status
