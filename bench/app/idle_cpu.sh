#!/usr/bin/env bash
# Starts the program on a private X server with a tray host and an empty clipboard,
# leaves it alone for a while, and prints the CPU time it used and how often it woke.
# Usage: bench/app/idle_cpu.sh [SECONDS] [ENTRIES]   (defaults: 60 s, 10000 entries)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
entries=${2:-10000}
build=${VELLUMOR_BENCH_BUILD_DIR:-build/bench}
./scripts/bench.sh --build-only >/dev/null
program=$(pwd)/$build/app/vellumor
generator=$(pwd)/$build/bench/app/history_generator

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -euo pipefail
data=\$HOME/data
"$generator" "\$data" "$entries" >/dev/null
VELLUMOR_DATA_DIR=\$data "$program" &
pid=\$!
sleep 5   # start-up and the first polls
read_cpu() { awk '{ print \$14 + \$15 }' /proc/\$pid/stat; }
read_wakeups() { awk '/^voluntary_ctxt_switches/ { v = \$2 } /^nonvoluntary_ctxt_switches/ { n = \$2 } END { print v + n }' /proc/\$pid/status; }
ticks=\$(getconf CLK_TCK)
cpu0=\$(read_cpu); wake0=\$(read_wakeups)
sleep "$seconds"
cpu1=\$(read_cpu); wake1=\$(read_wakeups)
kill -TERM \$pid; wait \$pid || true
echo "idle for $seconds s with $entries entries: CPU \$(( (cpu1 - cpu0) * 1000 / ticks )) ms, \$(( wake1 - wake0 )) context switches (\$(( (wake1 - wake0) / $seconds )) per second)"
INNER
chmod +x "$inner"
VELLUMOR_TRAY_HOST=1 VELLUMOR_X11_TEST_TIMEOUT=$((seconds + 120)) tests/app/run-with-xvfb.sh "$inner"
