#!/usr/bin/env bash
# Builds and runs every test three times, from the presets of CMakePresets.json: a plain build (g++),
# ThreadSanitizer (clang), and AddressSanitizer + UndefinedBehaviorSanitizer (clang, with the fuzz
# targets, each run for TARVIK_FUZZ_SECONDS). Warnings are errors in all three. Any failure or
# sanitizer report fails the run. The last line printed is CTest's summary line of the last build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${TARVIK_FUZZ_SECONDS:-60}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# configure_and_test PRESET [extra cache variables]: configure, build and test build/PRESET.
configure_and_test() {
  local preset=$1; shift
  local dir=build/$preset
  cmake --preset "$preset" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$dir.ctest.log"
  return "${PIPESTATUS[0]}"
}

summary_line() {
  grep -E 'tests passed, [0-9]+ tests failed' "build/$1.ctest.log" | tail -n 1
}

# shuffle_tests DIR: every test binary of DIR once more as a whole, in three shuffled orders. CTest
# runs each test in a process of its own, so state one test leaves behind for another shows only here.
shuffle_tests() {
  local bin seed
  for bin in "$1"/test_*; do
    [[ -f $bin && -x $bin ]] || continue
    # The window's tests get their ThreadSanitizer suppressions as CTest gives them (CMakeLists.txt).
    local extra=()
    if [[ ${bin##*/} == test_qt ]]; then extra=("TSAN_OPTIONS=$TSAN_OPTIONS:suppressions=$PWD/tests/qt/tsan.supp"); fi
    for seed in 1 2 3; do
      if ! (cd "$1" && env "${extra[@]}" "./${bin##*/}" --gtest_shuffle --gtest_random_seed="$seed") \
          > "$bin.shuffle.log" 2>&1; then
        tail -n 40 "$bin.shuffle.log"
        echo "FAILED: $bin --gtest_shuffle --gtest_random_seed=$seed"
        return 1
      fi
    done
    echo "shuffled: $bin"
  done
}

mkdir -p build
echo "== plain build"
configure_and_test plain
echo "== ThreadSanitizer build"
configure_and_test tsan
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build, with fuzz targets"
configure_and_test asan -DTARVIK_FUZZ_SECONDS="$fuzz_seconds"

echo "== every test binary as a whole, shuffled"
for dir in build/plain build/tsan build/asan; do shuffle_tests "$dir"; done

echo "== summary"
printf 'plain: %s\n' "$(summary_line plain)"
printf 'tsan: %s\n' "$(summary_line tsan)"
# The asan line last, as CTest printed it: CI reads the last line.
printf 'asan:\n'
summary_line asan
