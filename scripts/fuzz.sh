#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan and runs each one on its seed
# corpus for the given number of seconds (default 30), then prints execs per second,
# total execs and crashes per target. Exits non-zero when any target found a fault.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Objects are shared with earlier builds in other checkouts of the project.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

seconds=${1:-30}
shift || true
build=${VELLUMOR_FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUMOR_BUILD_FUZZERS=ON -DVELLUMOR_BUILD_APP=OFF -DVELLUMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi

seeds="$build/seeds"
rm -rf "$seeds" && bash scripts/make_fuzz_corpus.sh "$seeds"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
printf '%-18s %12s %14s %8s\n' target execs/s "total execs" crashes
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" artifacts="$build/artifacts/$t"
  rm -rf "$artifacts" && mkdir -p "$corpus" "$artifacts"
  log="$build/$t.log"
  status=0
  "$build/fuzz/$t" "$corpus" "$seeds/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  crashes=$(find "$artifacts" -type f | wc -l)
  printf '%-18s %12s %14s %8s\n' "$t" "${speed:-?}" "${execs:-?}" "$crashes"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    echo "--- $t failed (exit $status); last lines of $log:"
    tail -n 40 "$log"
  fi
done
exit "$failed"
