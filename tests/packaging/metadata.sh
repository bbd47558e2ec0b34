#!/usr/bin/env bash
# Validates the installed metadata with the distribution's own checkers, each where it is
# installed: the desktop entries (desktop-file-validate), the AppStream metainfo
# (appstreamcli) and the systemd units (systemd-analyze verify). Skipped (77) when none is.
#   metadata.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build=$2
linux=$src/packaging/linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ran=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@" >"$work/out" 2>&1; then echo "ok $name"; else echo "FAIL $name"; failed=1; fi
  cat "$work/out"
}
# The entries and units name the installed programs: here those of the build folder.
bindir=$(cd "$build/bin" && pwd)
for name in vellmora.service vellmora-phone.service vellmora-autostart.desktop; do
  sed "s|@VELLMORA_BINDIR@|$bindir|g" "$linux/$name.in" >"$work/$name"
done
mkdir "$work/system"
sed "s|@VELLMORA_BINDIR@|$bindir|g" "$linux/system/vellmora.service.in" >"$work/system/vellmora.service"
cp "$linux/vellmora-phone.timer" "$work/"
if command -v desktop-file-validate >/dev/null; then
  ran=1
  check "desktop entry" desktop-file-validate "$linux/vellmora.desktop"
  check "autostart entry" desktop-file-validate "$work/vellmora-autostart.desktop"
fi
if command -v appstreamcli >/dev/null; then
  ran=1
  check "AppStream metainfo" appstreamcli validate --no-net "$linux/vellmora.metainfo.xml"
fi
if command -v systemd-analyze >/dev/null; then
  ran=1
  # Man pages named in Documentation= are not looked up: the check runs before installing.
  # The user manager wants a runtime folder, which a test run may lack.
  mkdir -m 700 "$work/run"
  check "user units" env XDG_RUNTIME_DIR="$work/run" systemd-analyze --user --man=no verify \
    "$work/vellmora.service" "$work/vellmora-phone.service" "$work/vellmora-phone.timer"
fi
if command -v systemd-analyze >/dev/null; then
  check "system unit" systemd-analyze --man=no verify "$work/system/vellmora.service"
  # The sandbox's exposure, printed for the record (below 2 is "OK").
  systemd-analyze security --offline=true "$work/system/vellmora.service" 2>/dev/null | tail -1
fi
[ $ran -eq 0 ] && { echo "no checker installed"; exit 77; }
exit $failed
