#!/usr/bin/env bash
# Measures the Release program as a user meets it, beside a floor (a minimal Qt tray
# program that reads the same history with QJsonDocument, grabs Super+Shift+V and shows a
# tray icon), on a private X server with openbox and a tray host, with histories of 0,
# 10,000 and 100,000 entries. Prints one table per size with the ratio to the floor, and
# writes the figures as JSON.
#
# Usage: bench/app/measure.sh [--quick] [JSON_FILE]
#   --quick    short waits, for trying the script (idle 5 s, 5 s after hiding, 5 copies)
#   JSON_FILE  where the figures go (default build/bench/measure.json)
# Environment (seconds unless said otherwise):
#   VELLUMOR_MEASURE_SIZES          history sizes (default "0 10000 100000")
#   VELLUMOR_MEASURE_IDLE           the idle CPU window (default 60)
#   VELLUMOR_MEASURE_SETTLE         wait after ready before the idle memory (default 5)
#   VELLUMOR_MEASURE_HIDDEN         wait after hiding the panel (default 35)
#   VELLUMOR_MEASURE_LATENCY_COPIES copies timed one by one (default 20, 0.2-1 s apart)
#   VELLUMOR_MEASURE_READ_PICTURES  1 to let the program read the history's pictures for text
#   VELLUMOR_MEASURE_STARTS         starts timed per program and size, the median shown (default 3)
# A CopyQ column is added when `copyq` is on PATH.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  cd "$(dirname "$0")/../.."
  quick=0
  if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
  build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
  json=$(realpath -m "${1:-$build/measure.json}")
  ./scripts/bench.sh --build-only >/dev/null
  export MEASURE_PROGRAM=$(pwd)/$build/app/vellumor
  export MEASURE_FLOOR=$(pwd)/$build/bench/app/vellumor_floor
  export MEASURE_OWNER=$(pwd)/$build/bench/app/timed_owner
  export MEASURE_PROBE=$(pwd)/$build/bench/app/shortcut_probe
  export MEASURE_GENERATOR=$(pwd)/$build/bench/app/history_generator
  export MEASURE_JSON=$json
  export MEASURE_SIZES=${VELLUMOR_MEASURE_SIZES:-0 10000 100000}
  export MEASURE_STARTS=${VELLUMOR_MEASURE_STARTS:-3}
  if [ "$quick" = 1 ]; then
    export MEASURE_IDLE=${VELLUMOR_MEASURE_IDLE:-5} MEASURE_SETTLE=${VELLUMOR_MEASURE_SETTLE:-2}
    export MEASURE_HIDDEN=${VELLUMOR_MEASURE_HIDDEN:-5} MEASURE_LATENCY_COPIES=${VELLUMOR_MEASURE_LATENCY_COPIES:-5}
  else
    export MEASURE_IDLE=${VELLUMOR_MEASURE_IDLE:-60} MEASURE_SETTLE=${VELLUMOR_MEASURE_SETTLE:-5}
    export MEASURE_HIDDEN=${VELLUMOR_MEASURE_HIDDEN:-35} MEASURE_LATENCY_COPIES=${VELLUMOR_MEASURE_LATENCY_COPIES:-20}
  fi
  export MEASURE_COPYQ=$(command -v copyq || true)
  per_size=$((2 * MEASURE_IDLE + MEASURE_HIDDEN + 180))
  VELLUMOR_TRAY_HOST=1 VELLUMOR_X11_TEST_TIMEOUT=$((3 * per_size + 300)) \
    tests/app/run-with-xvfb.sh "$(realpath "$0")" --inside
  exit
fi

# --- On the private X server ------------------------------------------------------------
. "$(dirname "$0")/timing.sh"
. "$(dirname "$0")/processes.sh"
socket=$XDG_RUNTIME_DIR/vellumor/app.vellumor.Vellumor.socket
results=$HOME/results
: >"$results"
ticks_per_second=$(getconf CLK_TCK)

# Proportional memory now (or its part $2 of smaps_rollup, e.g. Pss_Anon), what the
# program privately holds, and the resident high-water mark, in KiB, summed over the tree.
pss_kib() { sum_over_tree "$1" rollup_of "${2:-Pss}"; }
private_kib() { sum_over_tree "$1" private_of; }
peak_kib() {
  local p total=0
  for p in $(tree "$1"); do
    total=$((total + $(awk '/^VmHWM:/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# CPU ticks, and context switches of every thread (each is a wake-up), over the tree.
cpu_ticks() {
  local p total=0
  for p in $(tree "$1"); do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# Context switches of every thread, a line per thread; a thread that ends in between
# takes its count with it, so only threads seen at the end are compared.
switches() {
  local p t
  for p in $(tree "$1"); do
    for t in /proc/"$p"/task/*; do
      awk -v id="${t#/proc/}" '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print id, s + 0 }' "$t/status" 2>/dev/null
    done
  done
}
switches_between() {
  awk 'NR == FNR { before[$1] = $2; next } { n += $2 - ($1 in before ? before[$1] : 0) } END { print n + 0 }' \
    <(echo "$1") <(echo "$2")
}

# The signs of ready, each tried every 10 ms: often enough to see the moment, seldom
# enough not to slow down the start they time.
shortcut_held() { "$MEASURE_PROBE" || { sleep 0.01; return 1; }; }
count_answered() { "$MEASURE_PROGRAM" --count >/dev/null 2>&1 || { sleep 0.01; return 1; }; }
held_entries() { "$MEASURE_PROGRAM" --count 2>/dev/null || echo -1; }
# Entries in the history document whose text starts with $2.
stored_with_prefix() {
  python3 - "$1" "$2" <<'PY'
import json, sys
try:
    items = json.load(open(sys.argv[1])).get("items", [])
except (OSError, ValueError):
    items = []
print(sum(1 for item in items if isinstance(item.get("text"), str) and item["text"].startswith(sys.argv[2] + " ")))
PY
}

record() {
  echo "$size $who $1 $2" >>"$results"
  echo "  $size $who $1 $2" >&2
}

# Starts a program ($who) and records the time until it is ready, each sign watched on its
# own: the shortcut held (a probe's grab is refused), and --count answered (for CopyQ its
# own count command). A start on two cores varies by tens of milliseconds, so the figures
# are the medians of MEASURE_STARTS starts; the program is stopped between them and the
# last one keeps running. With quiet=1 it starts once, waits for the signs, records nothing.
copyq_answered() { "$MEASURE_COPYQ" count >/dev/null 2>&1 || { sleep 0.01; return 1; }; }
start_once() {
  local watchers=()
  rm -rf "$marks"; mkdir -p "$marks"
  watch() {
    local mark=$1; shift
    (wait_until 120 "$@" && now_ms >"$marks/$mark") &
    watchers+=($!)
  }
  t0=$(now_ms)
  "$@" >>"$HOME/$who-$size.log" 2>&1 &
  pid=$!
  case $who in
    floor) watch held shortcut_held ;;
    vellumor) watch held shortcut_held; watch counted count_answered ;;
    copyq) watch counted copyq_answered ;;
  esac
  wait "${watchers[@]}" || true
}
start_and_time() {
  local marks=$HOME/marks t0 run runs=$MEASURE_STARTS held=() counted=()
  [ "${quiet:-0}" = 1 ] && runs=1
  for ((run = 1; run <= runs; run++)); do
    [ "$run" -gt 1 ] && stop
    start_once "$@"
    [ -s "$marks/held" ] && held+=($(($(cat "$marks/held") - t0)))
    [ -s "$marks/counted" ] && counted+=($(($(cat "$marks/counted") - t0)))
  done
  [ "${quiet:-0}" = 1 ] && return 0
  median() { printf '%s\n' "$@" | median_max | cut -d' ' -f1; }
  [ "${#held[@]}" -gt 0 ] && record ready_held_ms "$(median "${held[@]}")"
  [ "${#counted[@]}" -gt 0 ] && record ready_count_ms "$(median "${counted[@]}")"
  return 0
}

# The idle figures: memory once settled, then CPU and wake-ups while nothing happens.
measure_idle() {
  sleep "$MEASURE_SETTLE"
  record pss_idle_kib "$(pss_kib "$pid")"
  record pss_idle_anon_kib "$(pss_kib "$pid" Pss_Anon)"
  record private_idle_kib "$(private_kib "$pid")"
  local c0 s0 c1 s1
  c0=$(cpu_ticks "$pid"); s0=$(switches "$pid")
  sleep "$MEASURE_IDLE"
  c1=$(cpu_ticks "$pid"); s1=$(switches "$pid")
  record idle_ticks $((c1 - c0))
  record idle_cpu_ms $(((c1 - c0) * 1000 / ticks_per_second))
  record idle_wakeups_per_s "$(awk -v n="$(switches_between "$s0" "$s1")" -v s="$MEASURE_IDLE" 'BEGIN { printf "%.2f", n / s }')"
}

# Copies timed one by one: owner -> first request, owner -> entry in memory (medians, ms).
measure_latency() {
  local log=$HOME/latency-$who-$size.log socket_args=()
  [ "$who" = vellumor ] && socket_args=(--socket "$socket")
  "$MEASURE_OWNER" --copies "$MEASURE_LATENCY_COPIES" --gap-ms 200 --jitter-ms 800 --hold-ms 1000 \
    --prefix "latency $who $size $RANDOM" --log "$log" "${socket_args[@]}"
  python3 - "$log" <<'PY' >>"$HOME/latency-figures"
import statistics, sys
own, request, memory = {}, {}, {}
for line in open(sys.argv[1]):
    v = line.split()
    if v[0] == "own": own[int(v[1])] = int(v[2])
    elif v[0] == "request": request.setdefault(int(v[1]), int(v[3]))
    elif v[0] == "memory": memory[int(v[1])] = int(v[2])
def median(found):
    ms = [(found[i] - own[i]) / 1e6 for i in own if i in found]
    return f"{statistics.median(ms):.1f}" if ms else "-1"
print(median(request), median(memory), len([i for i in own if i in memory]), len(own))
PY
  read -r first in_memory seen copies < <(tail -1 "$HOME/latency-figures")
  record first_request_median_ms "$first"
  record in_memory_median_ms "$in_memory"
  record in_memory_seen "$seen/$copies"
}

# The panel: memory 3 s after it was shown, and after it has been hidden a while.
measure_panel() {
  "$MEASURE_PROGRAM" --show-panel
  if wait_until 30 panel_shown; then
    sleep 3
    record pss_panel_kib "$(pss_kib "$pid")"
    record pss_panel_anon_kib "$(pss_kib "$pid" Pss_Anon)"
    record private_panel_kib "$(private_kib "$pid")"
    xdotool key Escape
    wait_until 10 panel_hidden || true
    sleep "$MEASURE_HIDDEN"
    record pss_hidden_kib "$(pss_kib "$pid")"
    record pss_hidden_anon_kib "$(pss_kib "$pid" Pss_Anon)"
    record private_hidden_kib "$(private_kib "$pid")"
  fi
}

# 100 copies GAP ms apart: how many the program holds 3 s after the last, and how many
# are in its history document after a SIGKILL then.
measure_burst() {
  local gap=$1 before prefix
  prefix="burst-$gap $who $size $RANDOM"
  before=$(held_entries)
  "$MEASURE_OWNER" --copies 100 --gap-ms "$gap" --hold-ms 3000 --prefix "$prefix" --log "$HOME/burst-$gap-$size.log"
  record "burst_${gap}_read" $(($(held_entries) - before))
  kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
  record "burst_${gap}_durable" "$(stored_with_prefix "$data/history.json" "$prefix")"
}

stop() { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

for size in $MEASURE_SIZES; do
  data=$HOME/data-$size
  pristine=$HOME/pristine-$size
  rm -rf "$pristine"; mkdir -p "$pristine"
  [ "$size" -gt 0 ] && "$MEASURE_GENERATOR" "$pristine" "$size" >/dev/null
  # Reading the generated pictures for text is a one-off task at idle priority, not
  # idleness: it is left out unless asked for.
  if [ "${VELLUMOR_MEASURE_READ_PICTURES:-0}" = 1 ]; then
    echo '{"hasSeenWelcome":true}' >"$pristine/settings.json"
  else
    echo '{"findTextInPictures":false,"hasSeenWelcome":true}' >"$pristine/settings.json"
  fi
  fresh_data() { rm -rf "$data"; cp -a "$pristine" "$data"; sync; }

  # The floor: ready, idle memory and CPU, peak.
  who=floor; fresh_data
  start_and_time env VELLUMOR_DATA_DIR="$data" "$MEASURE_FLOOR" "$data"
  measure_idle
  record peak_kib "$(peak_kib "$pid")"
  stop

  # Vellumor: every figure; the bursts end with a SIGKILL, so each starts it anew.
  who=vellumor; fresh_data
  rm -f "$socket"
  start_and_time env VELLUMOR_DATA_DIR="$data" "$MEASURE_PROGRAM"
  measure_idle
  record peak_start_kib "$(peak_kib "$pid")"
  measure_latency
  measure_panel
  record peak_kib "$(peak_kib "$pid")"
  measure_burst 100
  quiet=1 start_and_time env VELLUMOR_DATA_DIR="$data" "$MEASURE_PROGRAM"
  measure_burst 30

  # CopyQ, when it is there: its own history, the same clipboard.
  if [ -n "$MEASURE_COPYQ" ]; then
    who=copyq
    start_and_time "$MEASURE_COPYQ"
    measure_idle
    measure_latency
    record peak_kib "$(peak_kib "$pid")"
    "$MEASURE_COPYQ" exit >/dev/null 2>&1 || stop
  fi
done

python3 - "$results" "$MEASURE_JSON" "$MEASURE_IDLE" "$MEASURE_HIDDEN" <<'PY'
import json, sys
results, out, idle, hidden = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
figures = {}
for line in open(results):
    size, who, key, value = line.split(maxsplit=3)
    figures.setdefault(int(size), {}).setdefault(who, {})[key] = value.strip()
json.dump({"idle_seconds": int(idle), "hidden_seconds": int(hidden),
           "sizes": {str(s): w for s, w in sorted(figures.items())}}, open(out, "w"), indent=2)

def seconds(ms): return f"{int(ms) / 1000:.2f}"
def mib(kib): return f"{int(kib) / 1024:.0f}"
def mib1(kib): return f"{int(kib) / 1024:.1f}"
def both(a, b): return lambda f: f"{f[a]} / {f[b]}" if a in f and b in f else None
rows = [
    ("start to ready: shortcut held, s", lambda f: seconds(f["ready_held_ms"]) if "ready_held_ms" in f else None, True),
    ("start to ready: --count answered, s", lambda f: seconds(f["ready_count_ms"]) if "ready_count_ms" in f else None, False),
    ("owner -> first request, median ms", lambda f: f.get("first_request_median_ms"), False),
    ("owner -> entry in memory, median ms", lambda f: f.get("in_memory_median_ms") and
        f"{f['in_memory_median_ms']} ({f['in_memory_seen']} seen)", False),
    ("100 copies 0.1 s apart: read / durable", both("burst_100_read", "burst_100_durable"), False),
    ("100 copies 30 ms apart: read / durable", both("burst_30_read", "burst_30_durable"), False),
    ("PSS idle, MiB", lambda f: mib(f["pss_idle_kib"]) if "pss_idle_kib" in f else None, True),
    ("PSS 3 s after the panel was shown, MiB", lambda f: mib(f["pss_panel_kib"]) if "pss_panel_kib" in f else None, False),
    (f"PSS {hidden} s after hiding it, MiB", lambda f: mib(f["pss_hidden_kib"]) if "pss_hidden_kib" in f else None, False),
    # The rest is pages of files: libraries, fonts, caches.
    ("  of which anonymous: idle / shown / hidden", lambda f: " / ".join(
        mib(f[k]) for k in ("pss_idle_anon_kib", "pss_panel_anon_kib", "pss_hidden_anon_kib")) if "pss_hidden_anon_kib" in f else None, False),
    # What the program itself holds, beside the file pages that stay cached for everyone.
    ("private idle, MiB", lambda f: mib1(f["private_idle_kib"]) if "private_idle_kib" in f else None, True),
    ("private: panel shown / hidden, MiB", lambda f: " / ".join(
        mib1(f[k]) for k in ("private_panel_kib", "private_hidden_kib")) if "private_hidden_kib" in f else None, False),
    ("peak resident (high-water mark), MiB", lambda f: mib(f["peak_kib"]) if "peak_kib" in f else None, True),
    ("  of which by the end of the idle time", lambda f: mib(f["peak_start_kib"]) if "peak_start_kib" in f else None, False),
    (f"idle CPU over {idle} s: ticks (ms)", lambda f: f"{f['idle_ticks']} ({f['idle_cpu_ms']})" if "idle_ticks" in f else None, True),
    ("idle wake-ups per s (all threads)", lambda f: f.get("idle_wakeups_per_s"), True),
]
def number(text):
    try: return float(text.split()[0])
    except (ValueError, AttributeError, IndexError): return None
for size, programs in sorted(figures.items()):
    columns = [w for w in ("floor", "vellumor", "copyq") if w in programs]
    header = ["figure"] + columns + ["vellumor / floor"]
    table = [header]
    for name, get, ratio in rows:
        cells = [get(programs[w]) or "—" for w in columns]
        floor, ours = (number(get(programs.get(w, {})) if programs.get(w) else None) for w in ("floor", "vellumor"))
        share = f"{ours / floor:.2f}×" if ratio and floor and ours is not None else ""
        table.append([name] + cells + [share])
    widths = [max(len(r[i]) for r in table) for i in range(len(header))]
    print(f"\n== {size:,} entries")
    for n, r in enumerate(table):
        print(" | ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
        if n == 0: print("-+-".join("-" * w for w in widths))
print(f"\nfigures written to {out}")
PY
