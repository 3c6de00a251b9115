#!/usr/bin/env bash
# Soak of the trade store's bounds: the headless program against quote-sim --flood on loopback, six
# watched instruments each with its history started, resident memory sampled every 10 seconds, and
# the CPU time (user + system) of the whole run.
#
#   bench/soak_flood.sh [BUILD_DIR] [MINUTES]      (defaults: build/plain, 10)
#
# Prints one line per sample ("t=SECONDS rss_kb=N") and a summary. Everything listens and connects
# on 127.0.0.1 only.
set -euo pipefail

build=${1:-build/plain}
minutes=${2:-10}
tarvik=$build/tarvik
sim=$build/tools/quote-sim/quote-sim
[[ -x $tarvik && -x $sim ]] || { echo "build $build first (tarvik and quote-sim)" >&2; exit 1; }

home=$(mktemp -d /tmp/tarvik-soak-XXXXXX)
sim_pid='' prog_pid=''
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n $prog_pid ]] && kill "$prog_pid" 2>/dev/null || true
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# The simulator on free ports, its trading session long enough for the whole soak.
"$sim" --flood --server-port 0 --gateway-port 0 --gateway2 off --pre-open 1 --opening 1 \
  --session $((minutes * 60 + 600)) >"$home/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^quote server' "$home/sim.log" && break; sleep 0.1; done
ports=$(sed -n 's/^quote server 127\.0\.0\.1:\([0-9]*\); gateway #1 127\.0\.0\.1:\([0-9]*\).*/\1 \2/p' "$home/sim.log")
read -r server_port gateway_port <<<"$ports"
[[ -n ${gateway_port:-} ]] || { cat "$home/sim.log" >&2; exit 1; }

mkdir -p "$home/QEL data"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"bAutonet"=dword:00000001\n"GatewayPort"=dword:%08x\n"GatewayServerPort"=dword:%08x\n' \
  "$gateway_port" "$server_port" >"$home/registry.reg"
# "sserver.nfo": port, user and a password (taken into memory at start; no Secret Service here),
# the server and both gateways on loopback.
python3 - "$home/QEL data/sserver.nfo" "$server_port" <<'PY'
import sys
image = bytearray(1472)
def put(offset, text):
    image[offset:offset + len(text)] = text.encode()
put(128, sys.argv[2]); put(160, "soak"); put(192, "soak-password")
put(1088, "127.0.0.1"); put(1216, "127.0.0.1"); put(1344, "127.0.0.2")
open(sys.argv[1], "wb").write(image)
PY

mkfifo "$home/input"
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-soak DISPLAY= \
  "$tarvik" --headless --home "$home" <"$home/input" >"$home/out.log" 2>&1 &
prog_pid=$!
exec 3>"$home/input"
for _ in $(seq 300); do grep -q 'status: Inicjalizacja danych\.\.\.$' "$home/out.log" && break; sleep 0.1; done

# Six instruments of the server's list that trade (indices have no trades), from "PWIns.dat".
mapfile -t codes < <(python3 - "$home/QEL data/PWIns.dat" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
picked = []
for i in range(len(data) // 408):
    record = data[i * 408:(i + 1) * 408]
    code = record[0:32].split(b"\0")[0].decode("cp1250")
    group = record[72:80].split(b"\0")[0]
    if code and group != b"00I":
        picked.append(code)
print("\n".join(picked[:6]))
PY
)
[[ ${#codes[@]} -eq 6 ]] || { echo "no list from the simulator" >&2; tail "$home/out.log" >&2; exit 1; }
for c in "${codes[@]}"; do echo "watch $c" >&3; done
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
