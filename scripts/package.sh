#!/usr/bin/env bash
# Builds the program with optimisation and makes its Debian package with CPack;
# --check then unpacks the package and checks what it holds (tests/packaging/check-deb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Objects are shared with earlier builds in other checkouts of the project.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build=${VELLUMOR_PACKAGE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/vellumor_*.deb | head -n1)
echo "$deb"
if [ "${1:-}" = "--check" ]; then
  bash tests/packaging/check-deb.sh "$deb"
fi
