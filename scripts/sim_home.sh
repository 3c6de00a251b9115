# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2034
# The quote simulator on loopback and a home folder that points the program at it, for the scripts
# that run the program against quote-sim (scripts/*.sh, bench/*.sh). Source it; it defines functions
# only and changes no shell option.
#
#   sim_start SIM LOG [ARGS...]
#       Starts quote-sim SIM in the background on ports the system picks (--server-port 0
#       --gateway-port 0) with ARGS, its output into LOG, and waits for its "quote server" line. Sets
#       sim_pid, server_port (the quote server's) and gateway_port (gateway #1's). Returns 1 if the
#       line does not come within 10 s; sim_pid is set even then, for the caller's clean-up.
#       Gateway #2 gets a port of its own, so a home folder that needs both gateways on one port
#       (scripts/run.sh) picks its ports itself.
#   sim_stop
#       Ends the simulator sim_start started, if any, and waits for it.
#   sim_cleanup FOLDER
#       For the trap at the script's exit: closes file descriptor 3, ends the program prog_pid names
#       (if any), the simulator and every other job of the script, and removes FOLDER.
#   sim_make_home HOME
#       Creates HOME and its "QEL data" folder.
#   sim_window_work NAME
#       For a script that runs the window against the simulator: a new work folder
#       /tmp/tarvik-NAME-XXXXXX (work) removed at exit by sim_cleanup, its home folder (home), a
#       private XDG_RUNTIME_DIR in it, no session bus (so no desktop keyring and no notifications:
#       the password stays in the program's memory), and neither TARVIK_HOME nor WAYLAND_DISPLAY.
#       Sets work, home, sim_pid and prog_pid.
#   sim_window_caption TARVIK
#       Prints the title of the main window of the program TARVIK: "Qel v" and the version its
#       --version names.
#   sim_main_window PID CAPTION
#       Prints the X id of the visible window of process PID titled CAPTION (sim_window_caption),
#       waiting up to 10 s for it (the banner shows first); prints nothing when none came.
#   sim_registry HOME NAME=VALUE...
#       Writes HOME/registry.reg with the program's settings NAME as dwords of the decimal VALUEs, in
#       the order given.
#   sim_server_settings HOME PORT USER PASSWORD [SERVER GATEWAY1 GATEWAY2]
#       Writes HOME/"QEL data"/sserver.nfo (1472 bytes): the quote server's port, the user, the
#       password and the addresses of the server and the two gateways (default 127.0.0.1, 127.0.0.1
#       and 127.0.0.2; an empty one stays zeros). The program takes the password into its memory or
#       the credential store at its start and saves the file without it, so a run that needs it again
#       writes the file again.
#   sim_nfo_put FILE OFFSET TEXT
#       Writes TEXT into FILE at byte OFFSET in place.
#   sim_trading_codes PWINS COUNT
#       Prints the codes of the first COUNT instruments of the list file PWINS (PWIns.dat) that trade,
#       one a line; indices (group 00I) have no trades and are left out.
#   sim_headless_start TARVIK HOME LOG FIFO
#       Starts the headless program TARVIK on HOME without a display, its commands from the new fifo
#       FIFO held open as file descriptor 3, its output into LOG, and waits up to 30 s for it to have
#       the server's instrument list. Sets prog_pid.
#   sim_watch_trading HOME COUNT
#       Puts the first COUNT instruments of HOME's list that trade on the watch list of the program
#       sim_headless_start started. Sets the array codes; returns 1 if the list has fewer.

sim_start() {
  local binary=$1 log=$2 ports
  shift 2
  "$binary" --server-port 0 --gateway-port 0 "$@" >"$log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^quote server' "$log" && break; sleep 0.1; done
  ports=$(sed -n 's/^quote server 127\.0\.0\.1:\([0-9]*\); gateway #1 127\.0\.0\.1:\([0-9]*\).*/\1 \2/p' "$log")
  server_port='' gateway_port=''
  read -r server_port gateway_port <<<"$ports" || true
  [[ -n $gateway_port ]]
}

sim_stop() {
  if [[ -n ${sim_pid:-} ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=''
  fi
}

sim_cleanup() {
  exec 3>&-
  [[ -z ${prog_pid:-} ]] || kill "$prog_pid" 2>/dev/null || true
  sim_stop
  wait 2>/dev/null || true
  rm -rf "$1"
}

sim_make_home() {
  mkdir -p "$1/QEL data"
}

sim_window_work() {
  work=$(mktemp -d "/tmp/tarvik-$1-XXXXXX")
  home=$work/home
  sim_pid='' prog_pid=''
  trap 'sim_cleanup "$work"' EXIT
  sim_make_home "$home"
  mkdir -p "$work/run"
  chmod 700 "$work/run"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-$1 XDG_RUNTIME_DIR=$work/run
  unset TARVIK_HOME WAYLAND_DISPLAY
}

sim_window_caption() {
  local answer
  answer=$("$1" --version) || return 1
  echo "Qel v${answer#Tarvik }"
}

sim_main_window() {
  local id='' w
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
      [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$2" ]] && id=$w
    done
    [[ -n $id ]] && break
    sleep 0.1
  done
  echo "$id"
}

sim_registry() {
  local home=$1 entry
  shift
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n'
    for entry in "$@"; do printf '"%s"=dword:%08x\n' "${entry%%=*}" "${entry#*=}"; done
  } >"$home/registry.reg"
}

sim_nfo_put() {
  printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

sim_server_settings() {
  local nfo="$1/QEL data/sserver.nfo"
  head -c 1472 /dev/zero >"$nfo"
  sim_nfo_put "$nfo" 128 "$2"
  sim_nfo_put "$nfo" 160 "$3"
  sim_nfo_put "$nfo" 192 "$4"
  [[ -z ${5-127.0.0.1} ]] || sim_nfo_put "$nfo" 1088 "${5-127.0.0.1}"
  [[ -z ${6-127.0.0.1} ]] || sim_nfo_put "$nfo" 1216 "${6-127.0.0.1}"
  [[ -z ${7-127.0.0.2} ]] || sim_nfo_put "$nfo" 1344 "${7-127.0.0.2}"
}

sim_trading_codes() {
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
picked = []
for i in range(len(data) // 408):
    record = data[i * 408:(i + 1) * 408]
    code = record[0:32].split(b"\0")[0].decode("cp1250")
    group = record[72:80].split(b"\0")[0]
    if code and group != b"00I":
        picked.append(code)
print("\n".join(picked[:int(sys.argv[2])]))
PY
}

sim_headless_start() {
  local tarvik=$1 home=$2 log=$3 fifo=$4
  mkfifo "$fifo"
  DISPLAY= "$tarvik" --headless --home "$home" <"$fifo" >"$log" 2>&1 &
  prog_pid=$!
  exec 3>"$fifo"
  for _ in $(seq 300); do grep -q 'status: Inicjalizacja danych\.\.\.$' "$log" && break; sleep 0.1; done
}

sim_watch_trading() {
  local c
  mapfile -t codes < <(sim_trading_codes "$1/QEL data/PWIns.dat" "$2")
  [[ ${#codes[@]} -eq $2 ]] || return 1
  for c in "${codes[@]}"; do echo "watch $c" >&3; done
}
