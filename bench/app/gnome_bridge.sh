#!/usr/bin/env bash
# The program on a private headless GNOME Shell with its extension (GNOME Shell 43 here):
#   - owner -> first request: from a window taking the clipboard with a file list (a type
#     GNOME Shell keeps no copy of, so the first request is the program's) until the
#     program asks that window for it, over a number of copies; median and maximum;
#   - 100 copies 0.1 s apart: how many are in the history document on disk afterwards;
#   - GNOME Shell's own CPU time while idle for SECONDS, with the extension and the
#     program running, and without either.
# On X11, bench/app/measure.sh times the owner's first request the same way.
#
# Usage: bench/app/gnome_bridge.sh [COPIES] [SECONDS]   (defaults: 20 copies, 60 s)
# It uses the Release program of the benchmarks' build and the test window of the test
# build (build/test, made by ./scripts/test.sh).
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  cd "$(dirname "$0")/../.."
  build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
  tests=${VELLUMOR_TEST_BUILD_DIR:-build/test}
  ./scripts/bench.sh --build-only >/dev/null
  cmake --build "$tests" --target gnome_client >/dev/null
  export MEASURE_PROGRAM=$(pwd)/$build/app/vellumor MEASURE_CLIENT=$(pwd)/$tests/tests/e2e/gnome/gnome_client
  export MEASURE_COPIES=${1:-20} MEASURE_SECONDS=${2:-60}
  helper=$(pwd)/tests/e2e/gnome/vellumor-test-helper@vellumor.app
  bridge=$(pwd)/$build/gnome-extension/legacy/vellumor-bridge@vellumor.app
  VELLUMOR_GNOME_TEST_TIMEOUT=$((MEASURE_SECONDS + 300)) VELLUMOR_GNOME_EXTENSIONS=$bridge:$helper \
    tests/app/run-with-gnome.sh "$(realpath "$0")" --inside with 2>/dev/null
  VELLUMOR_GNOME_TEST_TIMEOUT=$((MEASURE_SECONDS + 60)) VELLUMOR_GNOME_EXTENSIONS=$helper \
    tests/app/run-with-gnome.sh "$(realpath "$0")" --inside without 2>/dev/null
  exit 0
fi

# --- In the GNOME session ----------------------------------------------------------------
. "$(dirname "$0")/timing.sh"
shell_pid=$(cat "$(dirname "$VELLUMOR_GNOME_SHELL_CONTROL")/shell.pid")
shell_cpu_ms() { awk -v t="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$shell_pid/stat"; }
idle() {
  sleep 3
  local c0; c0=$(shell_cpu_ms); sleep "$MEASURE_SECONDS"
  echo "GNOME Shell idle for $MEASURE_SECONDS s $1: CPU $(( $(shell_cpu_ms) - c0 )) ms"
}
if [ "$2" = without ]; then idle "without the extension"; exit 0; fi

data=$HOME/data
mkdir -p "$data"
echo '{"hasSeenWelcome":true}' >"$data/settings.json"
touch "$data/.no-tray-told"
VELLUMOR_DATA_DIR=$data "$MEASURE_PROGRAM" 2>/dev/null &
program=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null || true' EXIT
keys() { gdbus call --session --dest org.gnome.Shell --object-path /app/vellumor/TestHelper \
  --method app.vellumor.TestHelper.Keys "$1" >/dev/null; }
registered() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetNameOwner app.vellumor.Vellumor >/dev/null 2>&1; }
wait_until 20 registered
sleep 2

coproc CLIENT { VELLUMOR_CLIENT_TIMES=1 QT_QPA_PLATFORM=wayland exec "$MEASURE_CLIENT" org.example.Bench 2>"$HOME/client.log"; }
exec 3<&"${CLIENT[0]}" 4>&"${CLIENT[1]}"
line=""
next() {  # next PREFIX: the next line of the window that starts so, in $line
  while IFS= read -r -t 10 line <&3; do
    [[ $line == "$1"* ]] && return 0
  done
  return 1
}
# A window hears it has the keyboard once a key is typed in the session.
for _ in $(seq 10); do
  keys shift
  if IFS= read -r -t 1 line <&3 && [ "$line" = ready ]; then break; fi
done
[ "$line" = ready ] || { echo "the window did not start:" >&2; cat "$HOME/client.log" >&2; exit 1; }
copy() { echo "$1" >&4; next armed; keys c; }

latencies=()
for i in $(seq 1 "$MEASURE_COPIES"); do
  copy "files /etc/hostname"
  next copied; t0=${line##* t=}
  next "requested text/uri-list"; t1=${line##* t=}
  latencies+=($(( (t1 - t0) / 1000 )))
  sleep 0.2
done
read -r median max < <(printf '%s\n' "${latencies[@]}" | median_max)
echo "owner -> first request over $MEASURE_COPIES copies: ${latencies[*]} ms; median $median ms, max $max ms"

for i in $(seq 1 100); do
  copy "text burst copy $i"
  next copied
  sleep 0.1
done
stored() { [ "$(grep -o '"burst copy [0-9]*"' "$data/history.json" 2>/dev/null | sort -u | wc -l)" -eq 100 ]; }
wait_until 30 stored || true
echo "100 copies 0.1 s apart: $(grep -o '"burst copy [0-9]*"' "$data/history.json" 2>/dev/null | sort -u | wc -l) in the history on disk"
# The window's blinking cursor would keep the shell drawing: it goes first.
echo quit >&4
wait "$CLIENT_PID" 2>/dev/null || true
idle "with the extension and the program"
