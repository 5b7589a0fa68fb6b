#!/usr/bin/env bash
# Measures the Release program as a user meets it, on a private X server with openbox and
# a tray host, with histories of 0, 10,000 and 100,000 entries: start-up until a second
# start's request to show the panel is answered, memory after the start and after 200
# copies, CPU time while idle, capture latency, the panel's opening and typing, and what
# survives a SIGKILL. Prints a table and writes the figures as JSON.
#
# Usage: bench/app/measure.sh [IDLE_SECONDS] [JSON_FILE]
#   IDLE_SECONDS  how long to leave the program alone for the CPU figure (default 60)
#   JSON_FILE     where the figures go (default build/bench/measure.json)
# Environment: VELLUMOR_MEASURE_SIZES (default "0 10000 100000"), VELLUMOR_MEASURE_COPIES
# (default 200), VELLUMOR_MEASURE_COPY_GAP (seconds between copies, default 0.55: the
# program looks at the clipboard twice a second, so each copy is seen).
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  cd "$(dirname "$0")/../.."
  idle=${1:-60}
  build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
  json=$(realpath -m "${2:-$build/measure.json}")
  ./scripts/bench.sh --build-only >/dev/null
  export MEASURE_PROGRAM=$(pwd)/$build/app/vellumor
  export MEASURE_GENERATOR=$(pwd)/$build/bench/app/history_generator
  export MEASURE_PANEL_BENCH=$(pwd)/$build/bench/app/panel_bench
  export MEASURE_IDLE=$idle MEASURE_JSON=$json
  export MEASURE_SIZES=${VELLUMOR_MEASURE_SIZES:-0 10000 100000}
  export MEASURE_COPIES=${VELLUMOR_MEASURE_COPIES:-200}
  export MEASURE_COPY_GAP=${VELLUMOR_MEASURE_COPY_GAP:-0.55}
  VELLUMOR_TRAY_HOST=1 VELLUMOR_X11_TEST_TIMEOUT=$((3 * (idle + 600))) \
    tests/app/run-with-xvfb.sh "$(realpath "$0")" --inside
  exit
fi

# --- On the private X server ------------------------------------------------------------
. "$(dirname "$0")/timing.sh"
socket=$XDG_RUNTIME_DIR/vellumor/app.vellumor.Vellumor.socket
results=$HOME/results
: >"$results"

# The panel is a pop-up that grabs the keyboard: shown is a window of the program on the
# screen that is wider than its tray icon.
panel_shown() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')" -gt 100 ] && return 0
  done
  return 1
}
panel_hidden() { ! panel_shown; }
stored() { grep -qF "\"$1\"" "$data/history.json" 2>/dev/null; }
# Rss and Pss of the program in KiB.
memory() { awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r, p }' "/proc/$pid/smaps_rollup"; }
cpu_ms() { awk -v t="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$pid/stat"; }
copy() { printf '%s' "$1" | xclip -selection clipboard -i 2>/dev/null; }
start_program() {
  rm -f "$socket"
  VELLUMOR_DATA_DIR=$data "$MEASURE_PROGRAM" &
  pid=$!
}
show_by_second_start() {
  wait_until 60 test -S "$socket"
  VELLUMOR_DATA_DIR=$data "$MEASURE_PROGRAM"
  wait_until 60 panel_shown
}
hide_panel() { xdotool key Escape; wait_until 10 panel_hidden || true; }

# The panel's own figures, measured in-process on this X server.
panel_json=$HOME/panel.json
"$MEASURE_PANEL_BENCH" --benchmark_filter='BM_(OpenPanel|TypeCharacter)' --benchmark_format=json \
  >"$panel_json" 2>/dev/null || echo '{"benchmarks": []}' >"$panel_json"

for size in $MEASURE_SIZES; do
  data=$HOME/data-$size
  rm -rf "$data"; mkdir -p "$data"
  [ "$size" -gt 0 ] && "$MEASURE_GENERATOR" "$data" "$size" >/dev/null
  echo '{"hasSeenWelcome":true}' >"$data/settings.json"
  sync

  # Start-up: until a second start's request to show the panel is answered.
  t0=$(now_ms); start_program; show_by_second_start; t1=$(now_ms)
  startup=$((t1 - t0))
  hide_panel
  sleep 2
  read -r rss_start pss_start < <(memory)

  # The hot key, end to end: until the panel is on the screen.
  hotkeys=()
  for _ in 1 2 3 4 5; do
    t0=$(now_ms); xdotool key super+shift+v; wait_until 10 panel_shown; t1=$(now_ms)
    hotkeys+=($((t1 - t0)))
    hide_panel
  done
  read -r hotkey_median hotkey_max < <(printf '%s\n' "${hotkeys[@]}" | median_max)

  # Capture latency: from an xclip write until the entry is in the history document.
  latencies=()
  for i in $(seq 1 20); do
    text="latency probe $size $i $RANDOM"
    t0=$(now_ms); copy "$text"; wait_until 30 stored "$text"; t1=$(now_ms)
    latencies+=($((t1 - t0)))
  done
  read -r capture_median capture_max < <(printf '%s\n' "${latencies[@]}" | median_max)

  # Memory after copies, each seen by a poll.
  for i in $(seq 1 "$MEASURE_COPIES"); do copy "measured copy $size $i"; sleep "$MEASURE_COPY_GAP"; done
  sleep 2
  read -r rss_copies pss_copies < <(memory)

  # CPU time while nothing happens.
  c0=$(cpu_ms); sleep "$MEASURE_IDLE"; c1=$(cpu_ms)
  idle_cpu=$((c1 - c0))

  # Durability: 100 copies, SIGKILL 3 s after the last, then count what is on disk.
  for i in $(seq 1 100); do copy "durable $size $i"; sleep "$MEASURE_COPY_GAP"; done
  sleep 3
  kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
  survived=$(grep -oF "\"durable $size " "$data/history.json" | wc -l)
  entries=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["items"]))' "$data/history.json")

  echo "$size $startup $rss_start $pss_start $rss_copies $pss_copies $idle_cpu $capture_median $capture_max $hotkey_median $hotkey_max $survived $entries" >>"$results"
done

python3 - "$results" "$panel_json" "$MEASURE_JSON" "$MEASURE_IDLE" "$MEASURE_COPIES" <<'PY'
import json, sys
results, panel_file, out, idle, copies = sys.argv[1:6]
panel = {}
for b in json.load(open(panel_file)).get("benchmarks", []):
    name, _, size = b["name"].partition("/")
    panel[(name, int(size.split("/")[0] or 0))] = round(b["real_time"], 2)
rows = []
for line in open(results):
    v = line.split()
    size = int(v[0])
    rows.append({
        "entries": size,
        "startup_to_ready_ms": int(v[1]),
        "rss_after_start_kib": int(v[2]), "pss_after_start_kib": int(v[3]),
        "rss_after_copies_kib": int(v[4]), "pss_after_copies_kib": int(v[5]),
        "idle_cpu_ms": int(v[6]), "idle_seconds": int(idle),
        "capture_latency_median_ms": int(v[7]), "capture_latency_max_ms": int(v[8]),
        "hotkey_to_panel_shown_median_ms": int(v[9]), "hotkey_to_panel_shown_max_ms": int(v[10]),
        "panel_open_painted_ms": panel.get(("BM_OpenPanel", size)),
        "typed_character_repainted_ms": panel.get(("BM_TypeCharacter", size)),
        "durability_survived_of_100": int(v[11]), "entries_after_kill": int(v[12]),
        "copies": int(copies),
    })
json.dump({"rows": rows}, open(out, "w"), indent=2)

def mib(kib): return f"{kib / 1024:.0f}"
def ms(x): return "n/a" if x is None else f"{x:g}"
header = ["entries", "start-up ms", "RSS/PSS start MiB", f"RSS/PSS +{copies} copies MiB",
          f"CPU {idle} s idle ms", "capture med/max ms", "hot key→panel (e2e) ms",
          "panel painted ms", "typed char ms", "survived SIGKILL"]
table = [header]
for r in rows:
    table.append([f"{r['entries']:,}", str(r["startup_to_ready_ms"]),
                  f"{mib(r['rss_after_start_kib'])}/{mib(r['pss_after_start_kib'])}",
                  f"{mib(r['rss_after_copies_kib'])}/{mib(r['pss_after_copies_kib'])}",
                  str(r["idle_cpu_ms"]),
                  f"{r['capture_latency_median_ms']}/{r['capture_latency_max_ms']}",
                  f"{r['hotkey_to_panel_shown_median_ms']}/{r['hotkey_to_panel_shown_max_ms']}",
                  ms(r["panel_open_painted_ms"]), ms(r["typed_character_repainted_ms"]),
                  f"{r['durability_survived_of_100']}/100"])
widths = [max(len(row[i]) for row in table) for i in range(len(header))]
for n, row in enumerate(table):
    print(" | ".join(cell.rjust(w) for cell, w in zip(row, widths)))
    if n == 0: print("-+-".join("-" * w for w in widths))
print(f"\nfigures written to {out}")
PY
