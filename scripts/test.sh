#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the tests from the presets of CMakePresets.json, where warnings are errors.
#
#   scripts/test.sh         the plain build (g++) and every one of its tests: in-process, between
#                           programs, the window on an X server of its own (window.x11) and
#                           under weston (window.wayland), and the Debian package (package.deb).
#                           Minutes, for every change.
#   scripts/test.sh --full  that, then a ThreadSanitizer build and an AddressSanitizer +
#                           UndefinedBehaviorSanitizer build (clang, the second with the fuzz targets,
#                           each run for TARVIK_FUZZ_SECONDS) with all their tests; a Release build
#                           configured without a preset, as someone building the program would, with
#                           its tests; and every test binary of the three preset builds once more as a
#                           whole, in three shuffled orders. What CI runs.
#
# Any failure or sanitizer report fails the run. The last line printed is CTest's summary line, of the
# plain build or, with --full, of the AddressSanitizer build: CI reads it.
set -euo pipefail
cd "$(dirname "$0")/.."

full=false
case ${1-} in
  '') ;;
  --full) full=true ;;
  *) echo "usage: scripts/test.sh [--full]" >&2; exit 2 ;;
esac

scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${TARVIK_FUZZ_SECONDS:-60}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# phase TEXT: the heading of a part of the run, with the seconds since the start.
phase() {
  echo "== $1 (at $SECONDS s)"
}

summary_line() {
  grep -E 'tests passed, [0-9]+ tests failed' "build/$1.ctest.log" | tail -n 1
}

# run_ctest NAME [ctest options]: the tests of build/NAME, their output also in build/NAME.ctest.log;
# after a failure CTest's summary line comes last again, below the list of what failed.
run_ctest() {
  local name=$1 status=0; shift
  ctest "$@" -j "$jobs" 2>&1 | tee "build/$name.ctest.log" || status=$?
  if ((status != 0)); then
    summary_line "$name"
    return 1
  fi
}

# configure_and_test PRESET [extra cache variables]: configure, build and test build/PRESET.
configure_and_test() {
  local preset=$1; shift
  local dir=build/$preset
  cmake --preset "$preset" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs"
  run_ctest "$preset" --preset "$preset"
}

# shuffle_binary DIR BINARY: the test binary once more as a whole, in three shuffled orders, its output
# in DIR/BINARY.shuffle.log, ending with a FAILED line when an order failed. CTest runs each test in a
# process of its own, so state one test leaves behind for another shows only here. The orders of one
# binary run one after another: a test may write a file of a fixed name into its build folder.
shuffle_binary() {
  local dir=$1 bin=$2 seed log=$1/$2.shuffle.log
  # The window's tests get their ThreadSanitizer suppressions as CTest gives them (CMakeLists.txt).
  local extra=()
  if [[ $bin == test_qt ]]; then extra=("TSAN_OPTIONS=$TSAN_OPTIONS:suppressions=$PWD/tests/qt/tsan.supp"); fi
  : > "$log"
  for seed in 1 2 3; do
    if ! (cd "$dir" && env "${extra[@]}" "./$bin" --gtest_shuffle --gtest_random_seed="$seed") >> "$log" 2>&1; then
      echo "FAILED: $dir/$bin --gtest_shuffle --gtest_random_seed=$seed" >> "$log"
      return 1
    fi
  done
}

# shuffle_all DIR...: shuffle_binary for every test binary of the DIRs, several at once. The binaries
# mostly wait on timers and sockets (a shuffled pass of all of them keeps about a third of the cores
# busy), so twice as many as there are cores run together, the window's and the shell's, the longest,
# first. Tests of different binaries and builds share nothing: CTest already runs them side by side.
shuffle_all() {
  local dir bin running=0 order=() failed=()
  for bin in test_qt test_shell; do
    for dir in "$@"; do
      if [[ -x $dir/$bin ]]; then order+=("$dir/$bin"); fi
    done
  done
  for dir in "$@"; do
    for bin in "$dir"/test_*; do
      if [[ -f $bin && -x $bin && $bin != */test_qt && $bin != */test_shell ]]; then order+=("$bin"); fi
    done
  done
  for bin in "${order[@]}"; do
    if ((running >= 2 * jobs)); then
      wait -n || true
      running=$((running - 1))
    fi
    shuffle_binary "${bin%/*}" "${bin##*/}" &
    running=$((running + 1))
  done
  wait
  for bin in "${order[@]}"; do
    if grep -q '^FAILED: ' "$bin.shuffle.log"; then
      tail -n 40 "$bin.shuffle.log"
      failed+=("$bin")
    fi
  done
  echo "shuffled ${#order[@]} test binaries three times each, ${#failed[@]} failed${failed:+: ${failed[*]}}"
  ((${#failed[@]} == 0))
}

mkdir -p build
phase "plain build"
configure_and_test plain
if ! $full; then
  phase summary
  summary_line plain
  exit 0
fi

phase "ThreadSanitizer build"
configure_and_test tsan
phase "AddressSanitizer + UndefinedBehaviorSanitizer build, with fuzz targets"
configure_and_test asan -DTARVIK_FUZZ_SECONDS="$fuzz_seconds"

phase "Release build, configured without a preset"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release > build/release.configure.log 2>&1 ||
  { cat build/release.configure.log; exit 1; }
cmake --build build/release -j "$jobs"
run_ctest release --test-dir build/release --output-on-failure --timeout 900

phase "every test binary as a whole, shuffled"
shuffle_all build/plain build/tsan build/asan

phase summary
printf 'plain: %s\n' "$(summary_line plain)"
printf 'tsan: %s\n' "$(summary_line tsan)"
printf 'release: %s\n' "$(summary_line release)"
# The asan line last, as CTest printed it: CI reads the last line.
printf 'asan:\n'
summary_line asan
