#!/usr/bin/env bash
# Builds the Debian package from the already built tree and checks what it holds: the
# programs, the menu entry and its icons, the autostart entry, the systemd user units, a
# Depends line of runtime packages only; then unpacks it into a throw-away root (never onto
# this machine) and runs the unpacked programs.
#   debpackage_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# cpack only installs (a Ninja tree is not rebuilt): the tree is built before the tests run.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/vellmora_*.deb)

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in \
  ./usr/bin/vellmora ./usr/bin/vellmora-phone ./usr/bin/vellmora-tool \
  ./usr/share/applications/vellmora.desktop \
  ./usr/share/icons/hicolor/scalable/apps/vellmora.svg \
  ./usr/share/icons/hicolor/16x16/apps/vellmora.png ./usr/share/icons/hicolor/48x48/apps/vellmora.png \
  ./usr/share/icons/hicolor/256x256/apps/vellmora.png \
  ./usr/share/vellmora/autostart/vellmora.desktop \
  ./usr/lib/systemd/user/vellmora.service ./usr/lib/systemd/user/vellmora-phone.service \
  ./usr/lib/systemd/user/vellmora-phone.timer \
  ./usr/lib/systemd/system/vellmora.service ./usr/lib/sysusers.d/vellmora.conf \
  ./usr/lib/firewalld/services/vellmora.xml ./etc/ufw/applications.d/vellmora \
  ./usr/share/man/man1/vellmora.1.gz ./usr/share/man/man1/vellmora-phone.1.gz ./usr/share/man/man1/vellmora-tool.1.gz \
  ./usr/share/bash-completion/completions/vellmora ./usr/share/bash-completion/completions/vellmora-phone \
  ./usr/share/bash-completion/completions/vellmora-tool \
  ./usr/share/metainfo/it.vellmora.Vellmora.metainfo.xml \
  ./usr/share/doc/vellmora/copyright ./usr/share/doc/vellmora/changelog.gz \
  ./usr/share/doc/vellmora/eula.txt ./usr/share/doc/vellmora/eula.en.txt; do
  grep -qxF "$path" <<<"$files" || fail "the package lacks $path"
done
programs=$(grep -E '^\./usr/bin/.' <<<"$files" | sort | tr '\n' ' ')
[ "$programs" = "./usr/bin/vellmora ./usr/bin/vellmora-phone ./usr/bin/vellmora-tool " ] \
  || fail "the package installs other programs: $programs"

depends=$(dpkg-deb -f "$deb" Depends)
# Each dependency once (shlibdeps finds qtkeychain: it must not be listed by hand as well).
dupes=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends" | sort | uniq -d)
[ -z "$dupes" ] || fail "Depends names a package twice: $dupes"
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqt6gui6 libqt6widgets6 libqt6svg6 \
               libqcoro6core0 libqcoro6network0 libssl3 libsqlite3-0 zlib1g libqrcodegencpp1; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done
if grep -qE -- '-dev$' <<<"$names"; then fail "Depends names a development package: $depends"; fi

root="$work/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/vellmora.desktop" || fail "menu entry"
desktop-file-validate "$root/usr/share/vellmora/autostart/vellmora.desktop" || fail "autostart entry"
grep -qxF 'Exec="/usr/bin/vellmora" --hidden' "$root/usr/share/vellmora/autostart/vellmora.desktop" \
  || fail "the autostart entry does not start /usr/bin/vellmora --hidden"
grep -qxF 'ExecStart="/usr/bin/vellmora" --headless' "$root/usr/lib/systemd/user/vellmora.service" || fail "vellmora.service"
grep -qxF 'ExecStart="/usr/bin/vellmora-phone" run' "$root/usr/lib/systemd/user/vellmora-phone.service" \
  || fail "vellmora-phone.service"
grep -qxF 'SuccessExitStatus=3 4' "$root/usr/lib/systemd/user/vellmora-phone.service" || fail "exit statuses"

# The unpacked programs run with the system's libraries, with no display and no data folder.
export HOME="$work/home" LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM VELLMORA_DATA_DIR VELLMORA_PHONE_DIR
mkdir -p "$HOME"
for program in vellmora vellmora-phone vellmora-tool; do
  [ "$("$root/usr/bin/$program" --version)" = "$program $(dpkg-deb -f "$deb" Version)" ] || fail "$program --version"
done
# Even where it could (root here), an installed program writes nothing beside itself.
"$root/usr/bin/vellmora-tool" dupes "$HOME" >/dev/null 2>&1 || fail "vellmora-tool dupes"
[ ! -e "$root/usr/bin/dati" ] || fail "the installed program made a data folder in /usr/bin"
grep -qxF 'ExecStart="/usr/bin/vellmora" --headless' "$root/usr/lib/systemd/system/vellmora.service" \
  || fail "the system unit does not start /usr/bin/vellmora --headless"
# Listings are read whole before they are searched: "grep -q" stops at its first match, and
# with pipefail the writer's broken pipe would fail the check.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qx './conffiles' <<<"$control" || fail "no conffiles (the ufw profile)"
manual=$(gzip -dc "$root/usr/share/man/man1/vellmora-tool.1.gz")
grep -q '^\.SH NAME' <<<"$manual" || fail "vellmora-tool's manual page"

# Debian's own checks of the package, where lintian is installed: no error.
if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: the package's lintian check is left out"
fi
echo "ok: $(basename "$deb"), Depends: $depends"
