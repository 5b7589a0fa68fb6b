#!/usr/bin/env bash
# Builds Vellumor and starts the application. Arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${VELLUMOR_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

app="$build/app/Vellumor"
if [ ! -x "$app" ]; then
  echo "Vellumor: the core library is built; the desktop application is not there yet."
  exit 0
fi
exec "$app" "$@"
