#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's costs under a real X server (Xvfb), against quote-sim on loopback:
#  - the program's CPU (user + system, /proc/PID/stat) with the window open in view 0 at 320 x 240 and
#    1280 x 800, and with the four views in panes (bPanes 1) at 1280 x 800 and 1920 x 1080, in the
#    default refresh and in live refresh (bLiveRefresh 1), beside the CPU of a bare Qt widget
#    (bare_image_window) that shows an image of the same size at the paint rate measured; "own" is
#    the window's CPU beyond the headless program's under the same load, and its ratio to the bare
#    widget's;
#  - the rate of model changes the program applied (messages per second as received), its paints
#    per second (the panes' paints of one turn of the event loop count as one), and the time from a trade's message being applied to the end of the first paint
#    that shows it (median, p99), from the program's TARVIK_PAINT_TRACE;
#  - resident memory and CPU of the headless program under the same load, beside the window's;
#  - start-up to the first painted frame with 5 000 instruments and 256 watched (no connection).
#
#   bench/window_bench.sh [BUILD_DIR] [SECONDS] [SIM_RATE]     (defaults: build/plain, 20, 60)
#
# SIM_RATE is quote-sim's --rate; 60 gives about 2 000 messages a second. Runs itself under xvfb-run
# when no X display is given. Everything listens and connects on 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/plain}")
seconds=${2:-20}
sim_rate=${3:-60}

if [[ -z ${TARVIK_BENCH_X:-} ]]; then
  command -v xvfb-run >/dev/null || { echo "needs xvfb-run (scripts/setup.sh)" >&2; exit 1; }
  export TARVIK_BENCH_X=1
  exec xvfb-run -a -s "-screen 0 2000x1200x24" "$0" "$build" "$seconds" "$sim_rate"
fi
for tool in xdotool python3; do
  command -v $tool >/dev/null || { echo "needs $tool (scripts/setup.sh)" >&2; exit 1; }
done
tarvik=$build/tarvik
sim=$build/tools/quote-sim/quote-sim
bare=$build/bare_image_window
[[ -x $tarvik && -x $sim && -x $bare ]] || { echo "build $build first (tarvik, quote-sim, bare_image_window)" >&2; exit 1; }

. scripts/sim_home.sh
sim_window_work window-bench
caption=$(sim_window_caption "$tarvik")
hz=$(getconf CLK_TCK)

sim_start "$sim" "$work/sim.log" --seed 7 --date 20080111 --gateway2 off --pre-open 2 --opening 1 \
  --session 7200 --rate "$sim_rate" --messages 0 || { cat "$work/sim.log" >&2; exit 1; }

registry() {  # $1: bLiveRefresh, $2: bAutonet, $3: bPanes (default 0)
  sim_registry "$home" Zoom=1 bLiveRefresh="$1" bAutonet="$2" bPanes="${3:-0}" GatewayPort="$gateway_port" \
    GatewayServerPort="$server_port"
}
# The password, which each run takes into its memory.
server_settings() { sim_server_settings "$home" "$server_port" bench bench-password; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
now_ns() { date +%s%N; }
# "PERCENT" of one core between two samples.
percent() { echo "scale=2; 100 * ($2 - $1) / $hz / (($4 - $3) / 1000000000)" | bc; }

# The headless program fetches the instrument list; six instruments that trade go on the watch list.
registry 0 1
server_settings
sim_headless_start "$tarvik" "$home" "$work/prepare.log" "$work/input"
sleep 1
sim_watch_trading "$home" 6 || { echo "no list from the simulator" >&2; cat "$work/prepare.log" >&2; exit 1; }
printf 'wait 2\n' >&3
# The same load on the headless program: its resident memory after the settling time, and its CPU
# (intake, model, ticker; no window) over the same span as each window run.
sleep 5
headless_rss=$(rss_kb "$prog_pid")
c0=$(cpu_ticks "$prog_pid") t0=$(now_ns)
sleep "$seconds"
c1=$(cpu_ticks "$prog_pid") t1=$(now_ns)
headless_cpu=$(percent "$c0" "$c1" "$t0" "$t1")
echo quit >&3
exec 3>&-
wait "$prog_pid" || { cat "$work/prepare.log" >&2; exit 1; }
prog_pid=''
cp "$home/QEL data/PWIns.dat" "$work/PWIns.sim"


# The figures of a trace between two wall-clock times.
analyse() {  # $1 trace, $2 from ns, $3 to ns
  python3 - "$@" <<'PY'
import sys
path, t0, t1 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
changes, paints = [], []
for line in open(path):
    f = line.split()
    if f[0] == "c": changes.append((int(f[1]), f[2], int(f[3])))
    elif f[0] == "p": paints.append((int(f[1]), int(f[2])))
span = (t1 - t0) / 1e9
n_changes = sum(1 for c in changes if t0 <= c[2] < t1)
# The panes paint one after another in one turn of the event loop: one frame.
frames, last = [], None
for p in paints:
    if last is None or p[1] - last > 2_000_000: frames.append(p)
    last = p[1]
n_paints = sum(1 for p in frames if t0 <= p[1] < t1)
# A trade's message is shown by the first paint that ends after it with a change count that takes it in.
latencies, j = [], 0
for count, kind, ns in changes:
    if not (t0 <= ns < t1) or kind[0] != "T": continue
    while j < len(paints) and (paints[j][0] < count or paints[j][1] < ns): j += 1
    if j == len(paints): break
    latencies.append((paints[j][1] - ns) / 1e6)
latencies.sort()
def q(x): return latencies[min(len(latencies) - 1, int(x * len(latencies)))] if latencies else float("nan")
print(f"{n_changes / span:.0f} {n_paints / span:.2f} {q(0.5):.1f} {q(0.99):.1f} {len(latencies)}")
PY
}

printf '\n%-16s %-8s %9s %8s %8s %8s %9s %8s %9s %9s %9s\n' size refresh "msg/s" "paints/s" "cpu %" "base %" \
  "ratio" "own %" "own/base" "lat p50" "lat p99"
for row in 320x240:0 1280x800:0 1280x800:1 1920x1080:1; do
  size=${row%:*} panes=${row#*:}
  width=${size%x*} height=${size#*x}
  for live in 0 1; do
    registry "$live" 1 "$panes"

    server_settings
    trace=$work/trace-$size-$live
    TARVIK_PAINT_TRACE=$trace "$tarvik" --home "$home" >"$work/window.log" 2>&1 &
    prog_pid=$!
    id=$(sim_main_window "$prog_pid" "$caption")
    [[ -n $id ]] || { echo "no window" >&2; cat "$work/window.log" >&2; exit 1; }
    xdotool windowsize "$id" "$width" "$height"
    sleep 6  # the banner, the login, the list and the watched quotes
    c0=$(cpu_ticks "$prog_pid") t0=$(now_ns)
    sleep "$seconds"
    c1=$(cpu_ticks "$prog_pid") t1=$(now_ns)
    window_rss=$(rss_kb "$prog_pid")
    kill -TERM "$prog_pid"
    wait "$prog_pid" || { echo "the window ended with $?" >&2; cat "$work/window.log" >&2; exit 1; }
    prog_pid=''
    read -r rate paints p50 p99 samples < <(analyse "$trace" "$t0" "$t1")
    cpu=$(percent "$c0" "$c1" "$t0" "$t1")
    # The baseline at the same size and paint rate.
    "$bare" "$width" "$height" "$paints" $((seconds + 4)) >"$work/bare.log" 2>&1 &
    prog_pid=$!
    sleep 2
    b0=$(cpu_ticks "$prog_pid") s0=$(now_ns)
    sleep "$seconds"
    b1=$(cpu_ticks "$prog_pid") s1=$(now_ns)
    wait "$prog_pid" || true
    prog_pid=''
    base=$(percent "$b0" "$b1" "$s0" "$s1")
    ratio=$(echo "scale=2; if ($base > 0) $cpu / $base else 0" | bc)
    own=$(echo "scale=2; $cpu - $headless_cpu" | bc)
    own_ratio=$(echo "scale=2; if ($base > 0) $own / $base else 0" | bc)
    mode=default; ((live)) && mode=live
    label=$size; ((panes)) && label="$size panes"
    printf '%-16s %-8s %9s %8s %8s %8s %9s %8s %9s %9s %9s   (rss %s kB, %s trades timed)\n' "$label" "$mode" "$rate" \
      "$paints" "$cpu" "$base" "$ratio" "$own" "$own_ratio" "$p50 ms" "$p99 ms" "$window_rss" "$samples"
  done
done
echo "resident memory: window (${size}${panes:+ panes=$panes}, last run) ${window_rss} kB, headless program ${headless_rss} kB"
echo "headless program under the same load: ${headless_cpu} % of a core"

# Start-up: 5 000 instruments (the simulator's list repeated under new codes) and 256 watched; no
# connection, so the time is the program's own (files, model, window, first paint).
python3 - "$work/PWIns.sim" "$home/QEL data/PWIns.dat" "$home/QEL data/PWWal.dat" <<'PY'
import sys
src = open(sys.argv[1], "rb").read()
records = [src[i * 408:(i + 1) * 408] for i in range(len(src) // 408)]
out, watch = bytearray(), bytearray()
for n in range(5000):
    r = bytearray(records[n % len(records)])
    code = records[n % len(records)][0:32].split(b"\0")[0] if n < len(records) else b"B%05d" % n
    r[0:32] = code.ljust(32, b"\0")
    out += r
    if n < 256:
        entry = bytearray(212)
        entry[0:len(code)] = code
        entry[64:64 + len(code)] = code
        watch += entry
open(sys.argv[2], "wb").write(out)
open(sys.argv[3], "wb").write(watch)
PY
registry 0 0
times=()
for run in 1 2 3 4 5; do
  trace=$work/trace-start-$run
  start=$(now_ns)
  TARVIK_PAINT_TRACE=$trace "$tarvik" --home "$home" >"$work/start.log" 2>&1 &
  prog_pid=$!
  sleep 3
  kill -TERM "$prog_pid"
  wait "$prog_pid" || { echo "the window ended with $?" >&2; cat "$work/start.log" >&2; exit 1; }
  prog_pid=''
  first=$(awk '$1 == "p" {print $3; exit}' "$trace")
  times+=($(((first - start) / 1000000)))
done
echo "start-up to the first paint, 5000 instruments, 256 watched: ${times[*]} ms"
