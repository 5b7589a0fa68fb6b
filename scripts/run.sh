#!/usr/bin/env bash
# Builds Vellumor and starts the application. Arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${VELLUMOR_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

app="$build/app/vellumor"
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Vellumor needs an X11 desktop: DISPLAY is not set." >&2
  exit 1
fi
exec "$app" "$@"
