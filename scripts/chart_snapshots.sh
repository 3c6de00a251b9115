#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the chart view after a simulated trading day once per interval chart type, into
# docs/snapshots/view3_candlesticks.png, view3_candlevolume.png and view3_bars.png. Each type gets its
# own quote simulator on loopback and its own home folder (the chart type is a registry setting read
# at start), and the three days run side by side, so the whole run takes about a minute.
#
#   scripts/chart_snapshots.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/snapshots}
mkdir -p "$out"

cmake --preset plain > /dev/null
cmake --build --preset plain --target tarvik quote-sim > /dev/null
tarvik=build/plain/tarvik
sim=build/plain/tools/quote-sim/quote-sim

. scripts/sim_home.sh
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One day: both gateways refuse, so the client goes to the server named in "sserver.nfo". The day's
# session lasts 45 s; 15-minute intervals give about thirty candles.
day_length=45
run_day() {
  local type=$1 name=$2
  local home="$work/$name"
  sim_make_home "$home"
  sim_start "$sim" "$home/sim.log" --seed 11 --date 20080111 --gateway1 off --gateway2 off \
    --pre-open 2 --opening 1 --session "$day_length" --closing 1 --rate 3 --messages 0 \
    --duration $((day_length + 30)) || true
  pids+=("$sim_pid")
  [[ -n $gateway_port ]] || { cat "$home/sim.log" >&2; exit 1; }
  sim_registry "$home" bAutonet=1 GatewayPort="$gateway_port" typWykresu1="$type" WW_InterwalINN1=15 \
    WW_BWcandles1=0
  sim_server_settings "$home" "$server_port" snapshots snapshots 127.0.0.1 "" ""
  printf 'wait 4\nwatch FW20H08\nwait %s\nselect 0\nview 3\nwait 3\nsnapshot %s\nquit\n' \
    "$((day_length + 2))" "$(realpath "$out")/view3_$name.png" |
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-snapshots \
    "$tarvik" --headless --home "$home" > "$home/tarvik.log" 2>&1 &
  pids+=($!)
}

run_day 3 candlesticks
run_day 2 candlevolume
run_day 5 bars
for p in "${pids[@]:1:1}" "${pids[@]:3:1}" "${pids[@]:5:1}"; do wait "$p"; done
for name in candlesticks candlevolume bars; do
  if grep -q '^error' "$work/$name/tarvik.log"; then cat "$work/$name/tarvik.log"; exit 1; fi
  echo "chart snapshots: $out/view3_$name.png"
done
