#!/usr/bin/env bash
# Checks a built Debian package: its control fields, the files it installs, the desktop
# entry and AppStream metadata as their validators see them, the manual page as groff
# sees it, and that its dependencies resolve on this system.  Usage: check-deb.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "check-deb: $*" >&2; failures=$((failures + 1)); }
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = vellumor ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
for needed in qt6-qpa-plugins libqt6widgets6 libqt6gui6 libqt6core6 libvips42 libicu72 libssl3 libx11-6 libxtst6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$deb" "$root"
for file in \
  usr/bin/vellumor \
  usr/share/applications/app.vellumor.Vellumor.desktop \
  usr/share/metainfo/app.vellumor.Vellumor.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/app.vellumor.Vellumor.svg \
  usr/share/icons/hicolor/48x48/apps/app.vellumor.Vellumor.png \
  usr/share/icons/hicolor/256x256/apps/app.vellumor.Vellumor.png \
  usr/share/man/man1/vellumor.1.gz; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
[ -x "$root/usr/bin/vellumor" ] || fail "/usr/bin/vellumor is not executable"
# The GNOME Shell extension, for the GNOME Shell versions it names, allowing the installed
# program alone.
extension=usr/share/gnome-shell/extensions/vellumor-bridge@vellumor.app
for file in metadata.json extension.js bridge.js; do
  [ -f "$root/$extension/$file" ] || fail "missing /$extension/$file"
done
if [ -f "$root/$extension/metadata.json" ]; then
  versions=$(/usr/bin/python3 - "$root/$extension/metadata.json" <<'PY' || echo "unreadable"
import json, sys
meta = json.load(open(sys.argv[1]))
assert meta["uuid"] == "vellumor-bridge@vellumor.app", meta["uuid"]
assert meta["vellumor-program"] == "/usr/bin/vellumor", meta["vellumor-program"]
versions = meta["shell-version"]
assert versions in (["43", "44"], ["45", "46", "47", "48", "49"]), versions
print(", ".join(versions))
PY
  )
  case "$versions" in
    unreadable|"") fail "the extension's metadata.json is not in order" ;;
    *) echo "check-deb: the GNOME Shell extension is for GNOME Shell $versions" ;;
  esac
fi
# The picture library, which the program loads from its own folder's ../lib.../vellumor.
pictures=$(cd "$root" && find usr/lib -path '*/vellumor/libvellumor-pictures.so' 2>/dev/null | head -n1 || true)
[ -n "$pictures" ] || fail "missing the picture library /usr/lib/.../vellumor/libvellumor-pictures.so"
# The application, which the program loads from the same folder for all but its commands.
application=$(cd "$root" && find usr/lib -path '*/vellumor/libvellumor-application.so' 2>/dev/null | head -n1 || true)
[ -n "$application" ] || fail "missing the application library /usr/lib/.../vellumor/libvellumor-application.so"
# The text reader, which the program starts from the same folder.
reader=$(cd "$root" && find usr/lib -path '*/vellumor/vellumor-text-reader' 2>/dev/null | head -n1 || true)
[ -n "$reader" ] || fail "missing the text reader /usr/lib/.../vellumor/vellumor-text-reader"
[ -z "$reader" ] || [ -x "$root/$reader" ] || fail "/$reader is not executable"
[ -z "$reader" ] || [ "$(dirname "$reader")" = "$(dirname "${pictures:-none}")" ] || fail "the text reader is not beside the picture library"
grep -q '^Categories=Utility;$' "$root/usr/share/applications/app.vellumor.Vellumor.desktop" || fail "Categories"
# An absolute path, with the request for KWin's fake input: how Plasma lets it paste.
grep -q '^Exec=/usr/bin/vellumor$' "$root/usr/share/applications/app.vellumor.Vellumor.desktop" || fail "Exec"
grep -q '^X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input$' "$root/usr/share/applications/app.vellumor.Vellumor.desktop" ||
  fail "X-KDE-Wayland-Interfaces"
if find "$root" -type f -perm -o+w | grep -q .; then fail "world-writable files"; fi

desktop-file-validate "$root/usr/share/applications/app.vellumor.Vellumor.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/app.vellumor.Vellumor.metainfo.xml" ||
  appstreamcli validate --no-net "$root/usr/share/metainfo/app.vellumor.Vellumor.metainfo.xml" || fail "appstreamcli validate"

# The manual page renders without a single warning and names this version.
manual=$root/usr/share/man/man1/vellumor.1.gz
if [ -f "$manual" ]; then
  if command -v groff >/dev/null; then
    warnings=$(zcat "$manual" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff cannot render the manual page"
    [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
  else
    fail "groff is not installed (scripts/setup.sh installs groff-base)"
  fi
  version=$(field Version)
  zcat "$manual" | grep -q "^\.TH VELLUMOR 1 .*\"Vellumor ${version%-*}\"" || fail "the manual page does not name version ${version%-*}"
fi

# Every library the program needs is found on this system.
for program in usr/bin/vellumor ${pictures:+"$pictures"} ${reader:+"$reader"}; do
  if env -u LD_LIBRARY_PATH ldd "$root/$program" | grep -q "not found"; then fail "unresolved libraries in /$program"; fi
done
# The program itself no longer needs libvips; its package still does, for the picture library.
if env -u LD_LIBRARY_PATH ldd "$root/usr/bin/vellumor" | grep -q "libvips"; then fail "/usr/bin/vellumor links libvips at start"; fi
# Only the text reader loads the engine; the program, even with its libraries, never does.
for program in usr/bin/vellumor ${application:+"$application"} ${pictures:+"$pictures"}; do
  if env -u LD_LIBRARY_PATH ldd "$root/$program" | grep -q "libtesseract"; then fail "/$program links libtesseract"; fi
done
if [ -n "$reader" ] && ! env -u LD_LIBRARY_PATH ldd "$root/$reader" | grep -q "libtesseract"; then fail "/$reader does not link libtesseract"; fi
# The dependencies resolve, as an installation would need them to.
if [ "$(id -u)" -eq 0 ]; then
  apt-get install --simulate -qq "$deb" >/dev/null 2>"$root/apt.log" || { cat "$root/apt.log" >&2; fail "apt-get cannot install it"; }
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "check-deb: $(basename "$deb") is in order ($(du -h "$deb" | cut -f1))"
