#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak of the trade store's bounds: the headless program against quote-sim --flood on loopback, six
# watched instruments each with its history started, resident memory sampled every 10 seconds, and
# the CPU time (user + system) of the whole run.
#
#   bench/soak_flood.sh [BUILD_DIR] [MINUTES]      (defaults: build/plain, 10)
#
# Prints one line per sample ("t=SECONDS rss_kb=N") and a summary. Everything listens and connects
# on 127.0.0.1 only.
set -euo pipefail
. "$(dirname "$0")/../scripts/sim_home.sh"

build=${1:-build/plain}
minutes=${2:-10}
tarvik=$build/tarvik
sim=$build/tools/quote-sim/quote-sim
[[ -x $tarvik && -x $sim ]] || { echo "build $build first (tarvik and quote-sim)" >&2; exit 1; }

home=$(mktemp -d /tmp/tarvik-soak-XXXXXX)
sim_pid='' prog_pid=''
trap 'sim_cleanup "$home"' EXIT

# The simulator on free ports, its trading session long enough for the whole soak.
sim_start "$sim" "$home/sim.log" --flood --gateway2 off --pre-open 1 --opening 1 \
  --session $((minutes * 60 + 600)) || { cat "$home/sim.log" >&2; exit 1; }

sim_make_home "$home"
sim_registry "$home" bAutonet=1 GatewayPort="$gateway_port" GatewayServerPort="$server_port"
# "sserver.nfo": port, user and a password (taken into memory at start; no Secret Service here),
# the server and both gateways on loopback.
sim_server_settings "$home" "$server_port" soak soak-password

export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-soak
sim_headless_start "$tarvik" "$home" "$home/out.log" "$home/input"

# Six instruments of the server's list that trade (indices have no trades), from "PWIns.dat".
sim_watch_trading "$home" 6 || { echo "no list from the simulator" >&2; tail "$home/out.log" >&2; exit 1; }
echo "wait 3" >&3
# The history of an instrument is asked for while its transaction list is shown; from then on its
# live trades are stored.
for i in 0 1 2 3 4 5; do printf 'select %d\nview 2\nwait 3\n' "$i" >&3; done
echo "view 0" >&3

start=$(date +%s)
peak=0
for ((t = 0; t <= minutes * 60; t += 10)); do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$prog_pid/status")
  ((rss > peak)) && peak=$rss
  echo "t=$t rss_kb=$rss"
  sleep $((start + t + 10 - $(date +%s) > 0 ? start + t + 10 - $(date +%s) : 0))
done
read -r utime stime < <(awk '{print $14, $15}' "/proc/$prog_pid/stat")
hz=$(getconf CLK_TCK)
echo "quit" >&3
exec 3>&-
wait "$prog_pid" || true
prog_pid=''
echo "instruments: ${codes[*]}"
echo "peak_rss_kb=$peak cpu_user_s=$(echo "scale=1; $utime / $hz" | bc) cpu_sys_s=$(echo "scale=1; $stime / $hz" | bc) wall_s=$((minutes * 60))"
echo "limit notices: $(grep -c 'status: Limit transakcji' "$home/out.log" || true)"
grep -m 8 'Limit transakcji\|^box:' "$home/out.log" || true
