#!/usr/bin/env bash
# Measures the history from the command line on the Release program, on a private X
# server with openbox and a tray host, with a long-used history (default 100,000 entries):
#   list | head -1     a launcher's first line            (bound: 50 ms)
#   list               the whole list, to /dev/null        (bound: 500 ms)
#   list --json, list --search WORDS
#   get                one text entry                      (bound: 10 ms)
#   a copy recorded, and the panel shown, while lists stream one after another, beside
#   the same with nothing else going on
# Every figure is the median (and maximum) of several runs, in milliseconds, the start of
# the command's process included.
#
# Usage: bench/app/command_line.sh [ENTRIES]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  cd "$(dirname "$0")/../.."
  build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
  ./scripts/bench.sh --build-only >/dev/null
  export MEASURE_PROGRAM=$(pwd)/$build/app/vellumor
  export MEASURE_OWNER=$(pwd)/$build/bench/app/timed_owner
  export MEASURE_GENERATOR=$(pwd)/$build/bench/app/history_generator
  export MEASURE_ENTRIES=${1:-100000}
  VELLUMOR_TRAY_HOST=1 VELLUMOR_X11_TEST_TIMEOUT=900 tests/app/run-with-xvfb.sh "$(realpath "$0")" --inside
  exit
fi

# --- On the private X server ------------------------------------------------------------
. "$(dirname "$0")/timing.sh"
V=$MEASURE_PROGRAM
socket=$XDG_RUNTIME_DIR/vellumor/app.vellumor.Vellumor.socket
data=$HOME/data
mkdir -p "$data"
echo '{"hasSeenWelcome":true}' >"$data/settings.json"
touch "$data/.no-tray-told"
"$MEASURE_GENERATOR" "$data" "$MEASURE_ENTRIES" >/dev/null
export VELLUMOR_DATA_DIR=$data

"$V" >>"$HOME/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
# Ready once the history is in: `status` waits for it.
wait_until 120 sh -c '"$0" status >/dev/null 2>&1' "$V"
sleep 2

# Milliseconds that a shell command takes, start of its processes included, RUNS times:
# prints "median max". Timed with bash's own clock, so no process of the timing counts.
timed() {
  local runs=$1 i t0 t1; shift
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    eval "$1" >/dev/null
    t1=$EPOCHREALTIME
    echo $(((${t1/./} - ${t0/./}) / 1000))
  done | median_max
}
row() {  # row NAME "median max" BOUND
  local median max
  read -r median max <<<"$2"
  local verdict=""
  [ -n "${3:-}" ] && { [ "$median" -le "$3" ] && verdict="within $3" || verdict="OVER $3"; }
  printf '  %-40s %7s %7s   %s\n' "$1" "$median" "$max" "$verdict"
}

entries=$("$V" status | awk '/^entries:/ { print $2 }')
text_id=$("$V" list --kind text --limit 1 | cut -f1)
export V text_id
"$V" list >/dev/null  # the first run pages in what the others find there

echo "== the command line, $entries entries (ms: median, max)"
row "list | head -1" "$(timed 20 '"$V" list | head -1')" 50
row "list (all of it)" "$(timed 10 '"$V" list')" 500
row "list --json (all of it)" "$(timed 5 '"$V" list --json')"
row "list --search needle-like words" "$(timed 10 '"$V" list --search "quarterly report"')"
row "get (a text)" "$(timed 20 '"$V" get "$text_id"')" 10
row "status" "$(timed 20 '"$V" status')"
row "--version (the program's start alone)" "$(timed 20 '"$V" --version')"
lines=$("$V" list | wc -l)
echo "  lines listed: $lines"

# --- Capture and the panel while lists stream -------------------------------------------
latency() {  # prints the median and maximum ms from a copy to its entry in memory
  local log=$HOME/latency-$1.log
  "$MEASURE_OWNER" --copies 12 --gap-ms 300 --jitter-ms 400 --hold-ms 1000 \
    --prefix "command line $1 $RANDOM" --log "$log" --socket "$socket"
  python3 - "$log" <<'PY'
import statistics, sys
own, memory = {}, {}
for line in open(sys.argv[1]):
    v = line.split()
    if v[0] == "own": own[int(v[1])] = int(v[2])
    elif v[0] == "memory": memory[int(v[1])] = int(v[2])
ms = [(memory[i] - own[i]) / 1e6 for i in own if i in memory]
print(f"{statistics.median(ms):.0f} {max(ms):.0f}" if ms else "-1 -1", f"{len(ms)}/{len(own)}")
PY
}
panel() {  # prints the median and maximum ms from --show-panel to the panel on screen
  local i t0
  for ((i = 0; i < 6; i++)); do
    t0=$(date +%s%N)
    "$V" --show-panel
    wait_until 20 panel_shown
    echo $((($(date +%s%N) - t0) / 1000000))
    xdotool key Escape
    wait_until 10 panel_hidden
    sleep 0.3
  done | median_max
}
# Lists one after another, and one reader that takes a little and stops reading.
start_streaming() {
  touch "$HOME/streaming"
  ( while [ -e "$HOME/streaming" ]; do "$V" list >/dev/null; done ) &
  loop=$!
  ( "$V" list | sleep 600 ) 2>/dev/null &
  stall=$!
}
stop_streaming() {
  rm -f "$HOME/streaming"
  wait "$loop" || true
  pkill -P "$stall" 2>/dev/null || true
  wait "$stall" 2>/dev/null || true
}

echo "== while lists stream (ms: median, max)"
read -r quiet_median quiet_max quiet_seen < <(latency quiet)
row "copy to entry, nothing else going on" "$quiet_median $quiet_max"
start_streaming
read -r busy_median busy_max busy_seen < <(latency busy)
stop_streaming
row "copy to entry, lists streaming" "$busy_median $busy_max"
echo "  copies seen: $quiet_seen quietly, $busy_seen while streaming"
row "panel shown, nothing else going on" "$(panel)"
start_streaming
row "panel shown, lists streaming" "$(panel)"
stop_streaming
kill -0 "$pid" && echo "  the program still runs"
