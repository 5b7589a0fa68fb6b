#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs them; --build-only just builds.
# Extra arguments are passed to every benchmark (e.g. --benchmark_filter=Load).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Objects are shared with earlier builds in other checkouts of the project.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_BUILD_TESTS=OFF \
  -DVELLUMOR_BUILD_APP=ON -DVELLUMOR_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ "${1:-}" = "--build-only" ]; then exit 0; fi
for b in "$build"/bench/*_bench "$build"/bench/app/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
