#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and runs it against the quote simulator on loopback with a prepared home folder.
# With a display (DISPLAY or WAYLAND_DISPLAY) it opens the window, following a few instruments, until
# the window is closed; without one, or with --demo, the headless program connects through the
# gateways, logs in, loads the instrument list and follows the same instruments for about 20 seconds,
# printing every change of the status line.
#
#   scripts/run.sh                            the window (or the headless demo without a display)
#   scripts/run.sh --demo [--seconds N]       the headless demo (N seconds of quotes, default 20)
#   scripts/run.sh --headless [--home DIR]    the headless program on its own, commands on stdin
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/sim_home.sh

mode=demo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then mode=window; fi
seconds=20
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) mode=demo ;;
    --seconds) seconds=$2; shift ;;
    *) mode=program; args+=("$1") ;;
  esac
  shift
done

scripts/setup.sh
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/plain -j "$(nproc)" --target tarvik quote-sim

if [ "$mode" = program ]; then
  exec build/plain/tarvik "${args[@]}"
fi

# ---- the demo ----
sim_bin=build/plain/tools/quote-sim/quote-sim
home=$root/build/demo-home
data="$home/QEL data"
user=demo
password=demo-$RANDOM$RANDOM   # a throw-away password of this demo run only

# A free port on 127.0.0.1 and 127.0.0.2: nothing answers a connect there. Both gateways share one
# port, which the system's choice (sim_start) does not give.
port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && ! (exec 3<>"/dev/tcp/127.0.0.2/$1") 2>/dev/null; }
pick_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    if port_is_free "$p"; then echo "$p"; return 0; fi
  done
  return 1
}

rm -rf "$home"
sim_make_home "$home"
sim_dir=$(mktemp -d)
sim_pid=
cleanup() {
  sim_stop
  rm -rf "$sim_dir"
}
trap cleanup EXIT
umask 077
printf '%s\n' "$password" > "$sim_dir/password"

# The simulator: gateway #1 refuses, gateway #2 (on 127.0.0.2, same port) names the server, which
# listens on another high port. A short pre-opening so that trades flow within the demo.
started=0
sim_seconds=$((seconds + 30))
[ "$mode" = window ] && sim_seconds=86400  # as long as the window stays open
for _ in 1 2 3 4 5; do
  gateway_port=$(pick_port) && server_port=$(pick_port) || break
  [ "$gateway_port" != "$server_port" ] || continue
  "$sim_bin" --seed 7 --date 20080111 --server-port "$server_port" --gateway-port "$gateway_port" \
    --gateway1 off --gateway2 answer --user "$user" --password-file "$sim_dir/password" \
    --pre-open 4 --opening 2 --session 600 --rate 4 --messages 12 \
    --duration "$sim_seconds" > "$sim_dir/sim.log" 2>&1 &
  sim_pid=$!
  sleep 0.5
  if kill -0 "$sim_pid" 2>/dev/null && grep -q "quote server" "$sim_dir/sim.log"; then started=1; break; fi
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
done
if [ "$started" != 1 ]; then
  echo "demo: the quote simulator did not start"; cat "$sim_dir/sim.log" 2>/dev/null || true; exit 1
fi
sed 's/^/sim: /' "$sim_dir/sim.log"

# The registry: connect at start; the gateways' port and the server's port after a gateway answer.
sim_registry "$home" bAutonet=1 GatewayPort="$gateway_port" GatewayServerPort="$server_port"

# "sserver.nfo": the password goes into its field once, and the program moves it into the credential
# store at start and rewrites the file without it.
nfo="$data/sserver.nfo"
sim_server_settings "$home" "$server_port" "$user" "$password"

echo "demo: home $home; gateways 127.0.0.1/127.0.0.2:$gateway_port, server 127.0.0.1:$server_port"
# The demo's password lives in this run's memory only: no desktop keyring is touched.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-demo
status=0
if [ "$mode" = window ]; then
  # The headless program fills the watch list once (it is saved at its quit), then the window opens
  # on the same home; the password goes into the file again, as the first run took it into memory.
  printf 'wait 4\nwatch WIG20\nwatch FW20H08\nwatch CERSTAL\nwatch EURPLN\nquit\n' |
    build/plain/tarvik --headless --home "$home" > "$sim_dir/prepare.log" 2>&1 || { cat "$sim_dir/prepare.log"; exit 1; }
  sim_nfo_put "$nfo" 192 "$password"
  password=
  echo "demo: the window opens; close it to end the demo"
  build/plain/tarvik --home "$home" || status=$?
else
  password=
  {
    sleep 4
    echo "watch WIG20"
    echo "watch FW20H08"
    echo "watch CERSTAL"
    echo "watch EURPLN"
    sleep "$seconds"
    echo "quit"
  } | build/plain/tarvik --headless --home "$home" || status=$?
fi

if od -An -tx1 -j192 -N32 "$nfo" | grep -q '[1-9a-f]'; then
  echo "demo: the password field of sserver.nfo is not empty"; exit 1
fi
echo "demo: tarvik ended with $status; files saved in $data:"
ls -l "$data"
exit "$status"
