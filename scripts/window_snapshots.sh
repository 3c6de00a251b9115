#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the window in each of its four views, taken from a real X server (Xvfb) with
# ImageMagick's import, into docs/snapshots/window_WIDTHxHEIGHT_viewN.png. The window is 240 x 320,
# 320 x 240 and 480 x 640 of the program's own pixels shown at zoom 2 (registry "Zoom"=2): its drawing
# surface is WIDTH x HEIGHT and the X window, and so each picture, twice that in each direction. Then
# the desktop's window with the four views in panes, docs/snapshots/window_panes_WIDTHxHEIGHT_zoomZ.png:
# an X window of 1280 x 800 and 1920 x 1080 at zoom 1 and 2 (its surface half that at zoom 2). The
# program runs against quote-sim on loopback with trades; the selected instrument's transactions and
# chart come from the history asked for while the view shows it, so each view is given a few seconds
# before its picture.
#
#   scripts/window_snapshots.sh [OUTPUT_FOLDER] [BUILD_DIR]     (defaults: docs/snapshots, build/plain)
#
# Runs itself under xvfb-run when no X display is given.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/snapshots}")
build=$(realpath -m "${2:-build/plain}")

if [[ -z ${TARVIK_SNAPSHOT_X:-} ]]; then
  command -v xvfb-run >/dev/null || { echo "needs xvfb-run (scripts/setup.sh)" >&2; exit 1; }
  export TARVIK_SNAPSHOT_X=1
  exec xvfb-run -a -s "-screen 0 2000x1600x24" "$0" "$out" "$build"
fi
for tool in xdotool import python3; do
  command -v $tool >/dev/null || { echo "needs $tool (scripts/setup.sh)" >&2; exit 1; }
done
tarvik=$build/tarvik
sim=$build/tools/quote-sim/quote-sim
[[ -x $tarvik && -x $sim ]] || { echo "build $build first (tarvik and quote-sim)" >&2; exit 1; }
mkdir -p "$out"

. scripts/sim_home.sh
sim_window_work window-shots
caption=$(sim_window_caption "$tarvik")

# The simulator on free ports of 127.0.0.1 with a long session and a steady flow of trades.
sim_start "$sim" "$work/sim.log" --seed 7 --date 20080111 --gateway2 off --pre-open 2 --opening 1 \
  --session 3600 --rate 4 --messages 0 || { cat "$work/sim.log" >&2; exit 1; }

registry() {  # $1: the zoom
  sim_registry "$home" Zoom="$1" bAutonet=1 GatewayPort="$gateway_port" GatewayServerPort="$server_port"
}

# "sserver.nfo" with the password, which each run takes into its memory and saves the file without.
server_settings() { sim_server_settings "$home" "$server_port" demo demo-snapshots; }

# The headless program fetches the instrument list once; six instruments that trade go on the
# watch list (saved at its quit).
registry 2
server_settings
sim_headless_start "$tarvik" "$home" "$work/prepare.log" "$work/input"
sleep 1
sim_watch_trading "$home" 6 || { echo "no list from the simulator" >&2; cat "$work/prepare.log" >&2; exit 1; }
printf 'wait 2\nquit\n' >&3
exec 3>&-
wait "$prog_pid" || { cat "$work/prepare.log" >&2; exit 1; }
prog_pid=''

for size in 240x320 320x240 480x640; do
  width=${size%x*} height=${size#*x}
  registry 2
  server_settings
  "$tarvik" --home "$home" >"$work/window-$size.log" 2>&1 &
  prog_pid=$!
  id=$(sim_main_window "$prog_pid" "$caption")
  [[ -n $id ]] || { echo "no window" >&2; cat "$work/window-$size.log" >&2; exit 1; }
  xdotool windowsize "$id" $((2 * width)) $((2 * height))
  # No window manager: the keys go to the window given the focus.
  xdotool windowfocus "$id"
  sleep 4
  # The arrow key selects an instrument of the table, whose details the other views show.
  xdotool key --clearmodifiers Down
  sleep 1
  for view in 0 1 2 3; do
    if ((view > 0)); then
      xdotool key --clearmodifiers Right
      sleep 3.5
    fi
    import -window "$id" "$out/window_${size}_view$view.png"
  done
  kill -TERM "$prog_pid"
  wait "$prog_pid" || { echo "the window ended with $?" >&2; cat "$work/window-$size.log" >&2; exit 1; }
  prog_pid=''
done
# The desktop: the four views at once, the second instrument selected in the table.
for size in 1280x800 1920x1080; do
  width=${size%x*} height=${size#*x}
  for zoom in 1 2; do
    registry "$zoom"
    server_settings
    "$tarvik" --home "$home" >"$work/panes-$size-$zoom.log" 2>&1 &
    prog_pid=$!
    id=$(sim_main_window "$prog_pid" "$caption")
    [[ -n $id ]] || { echo "no window" >&2; cat "$work/panes-$size-$zoom.log" >&2; exit 1; }
    # At the screen's corner: a first start centres the window, and what lies past the screen's
    # edge is not in the picture.
    xdotool windowmove "$id" 0 0
    xdotool windowsize "$id" "$width" "$height"
    xdotool windowfocus "$id"
    sleep 4
    xdotool key --clearmodifiers Down
    sleep 4
    import -window "$id" "$out/window_panes_${size}_zoom$zoom.png"
    kill -TERM "$prog_pid"
    wait "$prog_pid" || { echo "the window ended with $?" >&2; cat "$work/panes-$size-$zoom.log" >&2; exit 1; }
    prog_pid=''
  done
done
ls "$out"/window_*.png
