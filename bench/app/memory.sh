#!/usr/bin/env bash
# Where the running program's memory stands with a long history, on a private X server
# with openbox and a tray host: the proportional set size (PSS) at its peak while the
# history loads, idle (5 s after the history is in), 3 s after the panel was shown, and
# 35 s after it was hidden.
# Beside each PSS, in brackets, the memory the program privately holds: its anonymous pages
# (heap, stacks, pages it changed in mapped files) and the pages of shared mappings that
# only it has changed. Pages of libraries and fonts that stay in the file cache are not
# in it; PSS counts them, and moves as other programs map or unmap the same files.
#
# Usage: bench/app/memory.sh [PROGRAM [GENERATOR]]
#   PROGRAM    the vellumor binary to measure (default: the Release build in build/bench,
#              built first)
#   GENERATOR  the history_generator binary (default: the one beside PROGRAM's build)
# Environment: VELLUMOR_MEMORY_SIZES (default "0 10000 100000"), VELLUMOR_MEMORY_READ_PICTURES
# (1 to let the program read the history's pictures for text meanwhile).
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  cd "$(dirname "$0")/../.."
  build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
  if [ -z "${1:-}" ]; then
    ./scripts/bench.sh --build-only >/dev/null
    program=$(pwd)/$build/app/vellumor
  else
    program=$(realpath "$1")
  fi
  generator=$(realpath "${2:-$(dirname "$program")/../bench/app/history_generator}")
  export MEMORY_PROGRAM=$program MEMORY_GENERATOR=$generator
  export MEMORY_SIZES=${VELLUMOR_MEMORY_SIZES:-0 10000 100000}
  export VELLUMOR_MEMORY_READ_PICTURES=${VELLUMOR_MEMORY_READ_PICTURES:-0}
  VELLUMOR_TRAY_HOST=1 VELLUMOR_X11_TEST_TIMEOUT=1200 tests/app/run-with-xvfb.sh "$(realpath "$0")" --inside
  exit
fi

# --- On the private X server ------------------------------------------------------------
. "$(dirname "$0")/timing.sh"
. "$(dirname "$0")/processes.sh"
socket=$XDG_RUNTIME_DIR/vellumor/app.vellumor.Vellumor.socket

# Every figure is summed over the process and its descendants.
pss() { sum_over_tree "$pid" rollup_of Pss; }
private() { sum_over_tree "$pid" private_of; }
both() { echo "$(mib "$(pss)") ($(mib "$(private)"))"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# Samples PSS every 20 ms for SECONDS; prints the highest.
peak_for() {
  local deadline=$(( $(now_ms) + $1 * 1000 )) peak=0 value
  while [ "$(now_ms)" -lt "$deadline" ]; do
    value=$(pss); [ "$value" -gt "$peak" ] && peak=$value
    sleep 0.02
  done
  echo "$peak"
}

printf '%-8s %10s %20s %20s %20s\n' entries "load peak" idle "panel shown" "35 s after hide"
for size in $MEMORY_SIZES; do
  data=$HOME/data-$size
  rm -rf "$data"; mkdir -p "$data"
  [ "$size" -gt 0 ] && "$MEMORY_GENERATOR" "$data" "$size" >/dev/null
  # Reading the generated pictures for text is a one-off task, not idleness: left out
  # unless asked for, as in measure.sh.
  if [ "${VELLUMOR_MEMORY_READ_PICTURES:-0}" = 1 ]; then
    echo '{"hasSeenWelcome":true}' >"$data/settings.json"
  else
    echo '{"findTextInPictures":false,"hasSeenWelcome":true}' >"$data/settings.json"
  fi
  sync
  rm -f "$socket"
  VELLUMOR_DATA_DIR=$data "$MEMORY_PROGRAM" &
  pid=$!
  peak=$(peak_for 8)
  # Idle: the history taken in (--count answers from it), then a while with nothing to do.
  wait_until 60 test -S "$socket"
  wait_until 60 "$MEMORY_PROGRAM" --count >/dev/null 2>&1
  sleep 5
  idle=$(both)
  VELLUMOR_DATA_DIR=$data "$MEMORY_PROGRAM"
  wait_until 60 panel_shown
  sleep 3
  shown=$(both)
  windows=$(xdotool search --pid "$pid" 2>/dev/null | wc -l)
  xdotool key Escape; wait_until 10 panel_hidden || true
  sleep 35
  hidden=$(both)
  echo "windows of the program: $windows shown, $(xdotool search --pid "$pid" 2>/dev/null | wc -l) after" >&2
  kill "$pid"; wait "$pid" 2>/dev/null || true
  printf '%-8s %10s %20s %20s %20s\n' "$size" "$(mib "$peak")" "$idle" "$shown" "$hidden"
done
