#!/usr/bin/env bash
# Capture latency of the Release program on sway: from a wl-copy returning until the
# entry is in the history document, over a number of copies in a private headless sway
# session. Prints each copy's figure, then the median and the maximum. On X11,
# bench/app/measure.sh times the owner's first request and the entry held in memory.
#
# Usage: bench/app/sway_latency.sh [COPIES]   (default 20)
# Environment: VELLUMOR_BENCH_PROGRAM, a program already built, instead of building the
# benchmarks' Release build.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  cd "$(dirname "$0")/../.."
  if [ -n "${VELLUMOR_BENCH_PROGRAM:-}" ]; then
    MEASURE_PROGRAM=$(realpath "$VELLUMOR_BENCH_PROGRAM")
  else
    build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
    ./scripts/bench.sh --build-only >/dev/null
    MEASURE_PROGRAM=$(pwd)/$build/app/vellumor
  fi
  export MEASURE_PROGRAM MEASURE_COPIES=${1:-20}
  exec tests/app/run-with-sway.sh "$(realpath "$0")" --inside
fi

# --- In the sway session -----------------------------------------------------------------
. "$(dirname "$0")/timing.sh"

data=$HOME/data
mkdir -p "$data"
echo '{"hasSeenWelcome":true}' >"$data/settings.json"
stored() { grep -qF "\"$1\"" "$data/history.json" 2>/dev/null; }
copy() { wl-copy -- "$1"; }

VELLUMOR_DATA_DIR=$data "$MEASURE_PROGRAM" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT

# What is on the clipboard when the program starts is not recorded, so it is up once a
# copy made after the start is.
up=""
for i in $(seq 1 60); do
  copy "warming up $i"
  if wait_until 1 stored "warming up $i"; then up=1; break; fi
done
[ -n "$up" ] || { echo "the program recorded no copy" >&2; exit 1; }

latencies=()
for i in $(seq 1 "$MEASURE_COPIES"); do
  text="latency probe $i $RANDOM"
  t0=$(now_ms); copy "$text"; wait_until 30 stored "$text"; t1=$(now_ms)
  latencies+=($((t1 - t0)))
done
read -r median max < <(printf '%s\n' "${latencies[@]}" | median_max)
echo "copies: ${latencies[*]} ms"
echo "sway capture latency over $MEASURE_COPIES copies: median $median ms, max $max ms"
