#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of every dialog page (group, add instrument, server, user, chart settings, price
# alert, the server messages "Komunikaty", keys, find, a list's name, network choice) at 240 x 320 and at 480 x 640
# with zoom 2, into docs/snapshots/dialog_NAME_WIDTH.png, made
# by the window tests' QtDialogSnapshots on Qt's offscreen platform.
#
#   scripts/dialog_snapshots.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/snapshots}")
mkdir -p "$out"

cmake --preset plain > /dev/null
cmake --build --preset plain --target test_qt > /dev/null
TARVIK_SNAPSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen build/plain/test_qt --gtest_filter='QtDialogSnapshots.*'
ls "$out"/dialog_*.png
