#!/usr/bin/env bash
# Builds and runs every test three times: a plain build, AddressSanitizer + UndefinedBehaviorSanitizer
# (with the fuzz targets, each run for TARVIK_FUZZ_SECONDS), and ThreadSanitizer. Any failure or
# sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${TARVIK_FUZZ_SECONDS:-60}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

configure_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900) 2>&1 | tee "$dir.ctest.log"
  return "${PIPESTATUS[0]}"
}

mkdir -p build
echo "== plain build"
configure_and_test build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== ThreadSanitizer build"
configure_and_test build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZER=thread \
  -DTARVIK_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build, with fuzz targets"
configure_and_test build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZER=address \
  -DTARVIK_FUZZ=ON -DTARVIK_FUZZ_SECONDS="$fuzz_seconds" -DTARVIK_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

echo "== summary"
for dir in build/plain build/tsan build/asan; do
  printf '%s: %s\n' "${dir#build/}" "$(grep -E 'tests passed, [0-9]+ tests failed' "$dir.ctest.log" | tail -n 1)"
done
grep -E 'tests passed, [0-9]+ tests failed' build/asan.ctest.log | tail -n 1
