#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/plain -j "$(nproc)"
if [ -x build/plain/tarvik ]; then
  exec build/plain/tarvik "$@"
fi
echo "run: the program itself is not built yet; the tests are: scripts/test.sh"
