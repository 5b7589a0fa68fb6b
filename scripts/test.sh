#!/usr/bin/env bash
# Builds Vellumor with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Objects are shared with earlier builds in other checkouts of the project.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build=${VELLUMOR_TEST_BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUMOR_SANITIZE=ON \
  -DVELLUMOR_BUILD_TESTS=ON -DVELLUMOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest_options=(--test-dir "$build" --output-on-failure -j "$(nproc)")
# VELLUMOR_FAIL_ON_SKIP=1 (continuous integration) makes a skipped test a failure, so that
# a package missing from scripts/setup.sh cannot hide a test. CTest reports the tests it
# skipped itself; a test program that runs many GoogleTest cases in one CTest test says
# "[  SKIPPED ]" in its output, which the report keeps whole.
report=""
if [ "${VELLUMOR_FAIL_ON_SKIP:-0}" = 1 ]; then
  report=$(realpath "$build")/ctest-report.xml
  rm -f "$report"
  ctest_options+=(--output-junit "$report" --test-output-size-passed 100000000 --test-output-size-failed 100000000)
fi
status=0
ctest "${ctest_options[@]}" "$@" || status=$?

if [ -n "$report" ]; then
  [ -f "$report" ] || { echo "test.sh: ctest wrote no report" >&2; exit 1; }
  skipped=$({
    grep -o '<testcase name="[^"]*"[^>]*status="notrun"' "$report" | sed 's/<testcase name="\([^"]*\)".*/\1/' || true
    grep -o '\[  SKIPPED \] [A-Za-z_][A-Za-z0-9_/]*\.[A-Za-z0-9_/]*' "$report" | sed 's/^\[  SKIPPED \] //' || true
  } | sort -u)
  if [ -n "$skipped" ]; then
    echo "test.sh: these tests were skipped, which fails this run (VELLUMOR_FAIL_ON_SKIP=1):" >&2
    sed 's/^/  /' <<<"$skipped" >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit "$status"
