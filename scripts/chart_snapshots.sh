#!/usr/bin/env bash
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

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
pick_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    if port_is_free "$p"; then echo "$p"; return 0; fi
  done
  return 1
}
hex() { printf '%08x' "$1"; }

# One day: both gateways refuse, so the client goes to the server named in "sserver.nfo". The day's
# session lasts 45 s; 15-minute intervals give about thirty candles.
day_length=45
run_day() {
  local type=$1 name=$2
  local home="$work/$name" server_port gateway_port
  mkdir -p "$home/QEL data"
  server_port=$(pick_port)
  gateway_port=$(pick_port)
  "$sim" --seed 11 --date 20080111 --server-port "$server_port" --gateway-port "$gateway_port" \
    --gateway1 off --gateway2 off --pre-open 2 --opening 1 --session "$day_length" --closing 1 \
    --rate 3 --messages 0 --duration $((day_length + 30)) > "$home/sim.log" 2>&1 &
  pids+=($!)
  cat > "$home/registry.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]
"bAutonet"=dword:00000001
"GatewayPort"=dword:$(hex "$gateway_port")
"typWykresu1"=dword:$(hex "$type")
"WW_InterwalINN1"=dword:$(hex 15)
"WW_BWcandles1"=dword:$(hex 0)
REG
  local nfo="$home/QEL data/sserver.nfo"
  head -c 1472 /dev/zero > "$nfo"
  put() { printf '%s' "$2" | dd of="$nfo" bs=1 seek="$1" conv=notrunc status=none; }
  put 128 "$server_port"
  put 160 snapshots
  put 192 snapshots
  put 1088 127.0.0.1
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
