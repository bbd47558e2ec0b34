#!/usr/bin/env bash
# Builds the Debian packages from the already built tree and checks what they hold: the
# server package (the PC program's server build, vellmora-phone, vellmora-tool, the systemd
# units, manual pages) with no Qt Widgets, Gui or X11 in its Depends, and the desktop package
# (the window, the menu entry and its icons, the autostart entry) that depends on it; then
# unpacks them into throw-away roots (never onto this machine) and runs the unpacked programs.
#   debpackage_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# cpack only installs (a Ninja tree is not rebuilt): the tree is built before the tests run.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
server=$(ls "$work"/out/vellmora-server_*.deb)
deb=$(ls "$work"/out/vellmora_*.deb)

has_all() {  # has_all PACKAGE PATH...: the package holds every path
  local package=$1 files; shift
  files=$(dpkg-deb -c "$package" | awk '{print $6}')
  for path in "$@"; do
    grep -qxF "$path" <<<"$files" || fail "$(basename "$package") lacks $path"
  done
}
has_all "$server" \
  ./usr/bin/vellmora ./usr/bin/vellmora-phone ./usr/bin/vellmora-tool \
  ./usr/lib/systemd/user/vellmora.service ./usr/lib/systemd/user/vellmora-phone.service \
  ./usr/lib/systemd/user/vellmora-phone.timer \
  ./usr/lib/systemd/system/vellmora.service ./usr/lib/sysusers.d/vellmora.conf \
  ./usr/lib/firewalld/services/vellmora.xml ./etc/ufw/applications.d/vellmora \
  ./usr/share/man/man1/vellmora.1.gz ./usr/share/man/man1/vellmora-phone.1.gz ./usr/share/man/man1/vellmora-tool.1.gz \
  ./usr/share/bash-completion/completions/vellmora ./usr/share/bash-completion/completions/vellmora-phone \
  ./usr/share/bash-completion/completions/vellmora-tool \
  ./usr/share/doc/vellmora-server/copyright ./usr/share/doc/vellmora-server/changelog.gz \
  ./usr/share/doc/vellmora-server/eula.txt ./usr/share/doc/vellmora-server/eula.en.txt
has_all "$deb" \
  ./usr/libexec/vellmora/vellmora \
  ./usr/share/applications/vellmora.desktop \
  ./usr/share/icons/hicolor/scalable/apps/vellmora.svg \
  ./usr/share/icons/hicolor/16x16/apps/vellmora.png ./usr/share/icons/hicolor/48x48/apps/vellmora.png \
  ./usr/share/icons/hicolor/256x256/apps/vellmora.png \
  ./usr/share/vellmora/autostart/vellmora.desktop \
  ./usr/share/metainfo/it.vellmora.Vellmora.metainfo.xml \
  ./usr/share/doc/vellmora/copyright ./usr/share/doc/vellmora/changelog.gz \
  ./usr/share/doc/vellmora/eula.txt ./usr/share/doc/vellmora/eula.en.txt
programs=$(dpkg-deb -c "$server" | awk '{print $6}' | grep -E '^\./usr/bin/.' | sort | tr '\n' ' ')
[ "$programs" = "./usr/bin/vellmora ./usr/bin/vellmora-phone ./usr/bin/vellmora-tool " ] \
  || fail "the server package installs other programs: $programs"
desktop_files=$(dpkg-deb -c "$deb" | awk '{print $6}')
if grep -qE '^\./usr/bin/.' <<<"$desktop_files"; then
  fail "the desktop package installs a program in /usr/bin (the server package's)"
fi

names_of() {  # names_of PACKAGE: its Depends, one name a line; each name once
  local depends names dupes
  depends=$(dpkg-deb -f "$1" Depends)
  names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
  # shlibdeps finds qtkeychain: it must not be listed by hand as well.
  dupes=$(sort <<<"$names" | uniq -d)
  [ -z "$dupes" ] || fail "$(basename "$1") names a package twice: $dupes"
  if grep -qE -- '-dev$' <<<"$names"; then fail "$(basename "$1") names a development package: $depends"; fi
  echo "$names"
}
server_names=$(names_of "$server")
for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqcoro6core0 libqcoro6network0 libssl3 libsqlite3-0 \
               zlib1g libqrcodegencpp1; do
  grep -qxF "$library" <<<"$server_names" || fail "the server package's Depends lacks $library: $server_names"
done
# A headless install pulls no desktop: no widgets, no Gui, no X11.
for library in libqt6widgets6 libqt6gui6 libqt6svg6 libqt6keychain1 libx11-6 libxcb1; do
  if grep -qxF "$library" <<<"$server_names"; then fail "the server package depends on $library"; fi
done
desktop_names=$(names_of "$deb")
for library in vellmora-server libqt6gui6 libqt6widgets6 libqt6svg6; do
  grep -qxF "$library" <<<"$desktop_names" || fail "the desktop package's Depends lacks $library: $desktop_names"
done
version=$(dpkg-deb -f "$deb" Version)
grep -qF "vellmora-server (= $version)" <<<"$(dpkg-deb -f "$deb" Depends)" \
  || fail "the desktop package does not depend on the server package of its own version"
# An upgrade from the single package of earlier versions moves the server's files.
grep -qxF "vellmora (<< $version)" <<<"$(dpkg-deb -f "$server" Replaces)" || fail "the server package replaces no vellmora"
grep -qxF "vellmora (<< $version)" <<<"$(dpkg-deb -f "$server" Breaks)" || fail "the server package breaks no vellmora"

root="$work/root"
dpkg -x "$server" "$root"
dpkg -x "$deb" "$root"
alone="$work/server-only"
dpkg -x "$server" "$alone"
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
  [ "$("$root/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done
for program in vellmora vellmora-phone vellmora-tool; do
  [ "$("$alone/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version (server package alone)"
done
# bin/vellmora hands over to the desktop build where that is installed: with no display, the
# window's start is refused as the desktop program refuses it; without the desktop package
# the server build says which package brings the window. Neither starts anything.
status=0; said=$("$root/usr/bin/vellmora" 2>&1) || status=$?
[ $status -eq 2 ] && grep -qF "No display available" <<<"$said" \
  || fail "bin/vellmora did not hand over to the desktop program (status $status): $said"
status=0; said=$("$alone/usr/bin/vellmora" 2>&1) || status=$?
[ $status -eq 2 ] && grep -qF "Only the vellmora-server package is installed here" <<<"$said" \
  || fail "the server build alone did not name the desktop package (status $status): $said"
# Even where it could (root here), an installed program writes nothing beside itself.
"$root/usr/bin/vellmora-tool" dupes "$HOME" >/dev/null 2>&1 || fail "vellmora-tool dupes"
[ ! -e "$root/usr/bin/dati" ] || fail "the installed program made a data folder in /usr/bin"
QT_QPA_PLATFORM=offscreen "$root/usr/libexec/vellmora/vellmora" --version >/dev/null || fail "the desktop build"
[ ! -e "$root/usr/libexec/vellmora/dati" ] || fail "the desktop build made a data folder in libexec"
grep -qxF 'ExecStart="/usr/bin/vellmora" --headless' "$root/usr/lib/systemd/system/vellmora.service" \
  || fail "the system unit does not start /usr/bin/vellmora --headless"
# Listings are read whole before they are searched: "grep -q" stops at its first match, and
# with pipefail the writer's broken pipe would fail the check.
control=$(dpkg-deb --ctrl-tarfile "$server" | tar -t)
grep -qx './conffiles' <<<"$control" || fail "no conffiles (the ufw profile)"
manual=$(gzip -dc "$root/usr/share/man/man1/vellmora-tool.1.gz")
grep -q '^\.SH NAME' <<<"$manual" || fail "vellmora-tool's manual page"

# Debian's own checks of the package, where lintian is installed: no error.
if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error --tag-display-limit 0 "$server" "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: the package's lintian check is left out"
fi
echo "ok: $(basename "$server"), Depends: $(dpkg-deb -f "$server" Depends)"
echo "ok: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"
