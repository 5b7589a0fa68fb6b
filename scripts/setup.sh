#!/usr/bin/env bash
# Installs every Debian 12 package Vellumor needs to build, test and run.
# Safe to run again: when everything is present it returns at once.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core libraries
  libicu-dev libssl-dev libsimdjson-dev liburiparser-dev libvips-dev libvips-tools
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-nld
  # user interface and desktop
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  libx11-dev libx11-xcb-dev libxtst-dev libxcb1-dev libxcb-xtest0-dev
  libxcb-xfixes0-dev libxcb-keysyms1-dev libxcb-res0-dev libgl-dev
  libwayland-dev libwayland-bin libxkbcommon-dev qt6-wayland plasma-wayland-protocols
  # desktop tests
  xvfb xauth x11-xkb-utils openbox tint2 xdotool xclip x11-utils dbus-x11
  sway wl-clipboard xwayland
  # screen captures of the headless sway session (the notices are drawn on no window)
  grim
  # a small X11 terminal, pasted into by the tests
  stterm
  # a small Wayland terminal, the client of the headless sway tests
  foot
  # KWin's own Wayland session, for the application in front on Plasma, and KDE's service
  # cache, where KWin finds the desktop entry that lets a program type the paste
  kwin-wayland libkf5service-bin
  # a headless GNOME Shell with our extension, and gjs for the extension's own tests
  gnome-shell gjs python3-dbusmock dbus-user-session
  # packaging and checking what is installed
  dpkg-dev desktop-file-utils appstream
  # the manual page, rendered with warnings on
  groff-base
  # fonts for the interface and screenshots
  fonts-dejavu-core fonts-noto-core
  # fuzzing and sanitizers
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm, for the type check of the GNOME Shell extension: Debian's, unless a node that brings
# its own npm is installed already (the two conflict).
command -v npm >/dev/null || missing+=(nodejs npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
