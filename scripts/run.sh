#!/usr/bin/env bash
# Builds Vellumor and starts the application. Arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Objects are shared with earlier builds in other checkouts of the project.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build=${VELLUMOR_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

app="$build/app/vellumor"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Vellumor needs a desktop session and neither WAYLAND_DISPLAY nor DISPLAY is set; rendering its screenshots into build/screenshots/ instead." >&2
  exec "$app" --render-screenshots "$(pwd)/build/screenshots" "$@"
fi
exec "$app" "$@"
