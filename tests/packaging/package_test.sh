#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a person gets it: built once with CPack from this build tree, checked by
# lintian and hardening-check, its licences, desktop entry, AppStream metadata and manual pages validated, then unpacked into a
# scratch folder whose tarvik and tarvik-quote-sim run there, far from the build tree, on loopback.
#
#   package_test.sh BUILD_DIR SOURCE_DIR [window]     (window: the build has the Qt window)
set -uo pipefail
build=$1
source=$2
with_window=${3:-}
app_id=pl.tarvik.Tarvik

scratch=$(mktemp -d /tmp/tarvik-package-XXXXXX)
sim_pid=
program_pid=
xvfb_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "---- $*"; }

step "cpack"
if ! cpack -G DEB -B "$scratch/cpack" --config "$build/CPackConfig.cmake" > "$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1
fi
deb=$(ls "$scratch"/cpack/tarvik_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$scratch/cpack.log"; echo "FAIL: no package"; exit 1; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvik ] || fail "Package is $(field Package)"
[ "$(field Version)" = 2.15 ] || fail "Version is $(field Version)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
# The dependencies come from the libraries the programs link, not from a hand-written list.
for library in libc6 libstdc++6 libqt6widgets6 libqt6dbus6 libpng16-16 zlib1g; do
  field Depends | grep -q "\b$library\b" || fail "Depends lacks $library: $(field Depends)"
done

# Qt's Polish translations come with the package unless recommendations are declined.
field Recommends | grep -q "\bqt6-translations-l10n\b" || fail "Recommends lacks qt6-translations-l10n: $(field Recommends)"

step "lintian"
# Every tag down to the pedantic and informational ones, each with its explanation; any tag but
# these, exactly as lintian prints it (tag, words and file), fails the test.
allowed_tags=(
  # "Za dużo procesów" (too many processes), a socket error text: Polish in CP1250, which strings
  # cuts at the "ż", leaving "proces" for lintian's list of English misspellings.
  "spelling-error-in-binary proces process [usr/bin/tarvik]"
)
lintian --fail-on none --pedantic --display-info --info "$deb" > "$scratch/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$scratch/lintian.log"
[ $status -eq 0 ] || fail "lintian did not run (exit $status)"
while IFS= read -r tag; do
  allowed=
  for a in "${allowed_tags[@]}"; do [ "$tag" = "$a" ] && allowed=yes; done
  [ -n "$allowed" ] || fail "lintian: $tag"
done < <(sed -n 's/^[EWIPXCO]: tarvik[^:]*: //p' "$scratch/lintian.log")

step "unpack"
root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for f in usr/bin/tarvik usr/bin/tarvik-quote-sim usr/share/applications/$app_id.desktop \
         usr/share/metainfo/$app_id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         usr/share/icons/hicolor/48x48/apps/$app_id.png usr/share/icons/hicolor/256x256/apps/$app_id.png \
         usr/share/man/man1/tarvik.1.gz usr/share/man/man1/tarvik-quote-sim.1.gz usr/share/doc/tarvik/copyright; do
  [ -f "$root/$f" ] || fail "missing $f"
done
for px in 48 256; do
  file "$root/usr/share/icons/hicolor/${px}x${px}/apps/$app_id.png" | grep -q "$px x $px" || fail "icon of $px px"
done
# The program's licence and the font tables', in Debian's machine-readable form.
copyright=$root/usr/share/doc/tarvik/copyright
grep -q "Wine project" "$copyright" || fail "the font tables' origin is not in copyright"
awk '/^Files: \*$/ { f = 1 } f && /^License:/ { print; exit }' "$copyright" | grep -qx "License: GPL-3+" ||
  fail "copyright does not give the program GPL-3+"
awk '/^Files: res\/fonts\// { f = 1 } f && /^License:/ { print; exit }' "$copyright" | grep -qx "License: LGPL-2.1+" ||
  fail "copyright does not give the font tables LGPL-2.1+"
grep -q "/usr/share/common-licenses/GPL-3\.\?$" "$copyright" || fail "copyright does not point to the GPL-3 text"

step "hardening"
# As dpkg-buildflags hardens a package: PIE, stack protector, fortified functions, read-only
# relocations, immediate binding. Not control-flow protection: Debian 12's start-up files (Scrt1.o,
# crti.o, crtn.o) carry no IBT/SHSTK marks, so no program linked here has them, whatever it is built with.
if command -v hardening-check > /dev/null; then
  hardening-check --nocfprotection "$root/usr/bin/tarvik" "$root/usr/bin/tarvik-quote-sim" || fail "hardening-check"
else
  fail "hardening-check is not installed (scripts/setup.sh installs devscripts)"
fi

step "desktop entry"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
grep -qx "Exec=tarvik" "$root/usr/share/applications/$app_id.desktop" || fail "the entry does not start the window"
grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" || fail "the entry's icon"

step "AppStream metadata"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metadata's project_license"
shots=$(grep -o '<image[^>]*>[^<]*' "$root/usr/share/metainfo/$app_id.metainfo.xml" | sed 's/.*>//')
[ -n "$shots" ] || fail "no screenshot"
for url in $shots; do
  [ -f "$source/docs/snapshots/$(basename "$url")" ] || fail "screenshot $url is not one of docs/snapshots/"
done

step "manual pages"
for page in tarvik tarvik-quote-sim; do
  MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" > "$scratch/$page.txt" 2> "$scratch/$page.err"
  [ $? -eq 0 ] || fail "man -l $page"
  [ -s "$scratch/$page.err" ] && { cat "$scratch/$page.err"; fail "man reports problems in $page.1"; }
  grep -q "^NAME" "$scratch/$page.txt" && grep -q "^SYNOPSIS" "$scratch/$page.txt" || fail "$page.1 renders no page"
done
grep -q -- "--home DIR" "$scratch/tarvik.txt" || fail "tarvik.1 lacks --home"

step "the unpacked programs"
cd "$scratch"  # nothing of the build or source tree is current
version=$("$root/usr/bin/tarvik" --version)
[ "$version" = "Tarvik 2.15" ] || fail "tarvik --version said: $version"
"$root/usr/bin/tarvik-quote-sim" --help | grep -q "^usage: quote-sim" || fail "tarvik-quote-sim --help"

# The simulator on loopback with ports the system picks; gateway #1 names the server.
umask 077
password=pkg-$RANDOM$RANDOM
printf '%s\n' "$password" > "$scratch/password"
"$root/usr/bin/tarvik-quote-sim" --seed 7 --date 20080111 --server-port 0 --gateway-port 0 --gateway2 off \
  --user demo --password-file "$scratch/password" --pre-open 2 --opening 1 --rate 4 --duration 60 \
  > "$scratch/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q "^quote server" "$scratch/sim.log" && break; sleep 0.05; done
ports=$(sed -n 's/^quote server 127\.0\.0\.1:\([0-9]*\); gateway #1 127\.0\.0\.1:\([0-9]*\) .*/\1 \2/p' "$scratch/sim.log")
read -r server_port gateway_port <<< "$ports"
if [ -z "${gateway_port:-}" ]; then
  cat "$scratch/sim.log"; fail "the simulator did not start"
else
  home=$scratch/home
  mkdir -p "$home/QEL data"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"bAutonet"=dword:00000001\n"GatewayPort"=dword:%08x\n"GatewayServerPort"=dword:%08x\n' \
    "$gateway_port" "$server_port" > "$home/registry.reg"
  # "sserver.nfo" with the user and password in their fields, the servers on loopback.
  nfo="$home/QEL data/sserver.nfo"
  head -c 1472 /dev/zero > "$nfo"
  put() { printf '%s' "$2" | dd of="$nfo" bs=1 seek="$1" conv=notrunc status=none; }
  put 128 "$server_port"; put 160 demo; put 192 "$password"
  put 1088 127.0.0.1; put 1216 127.0.0.1; put 1344 127.0.0.2

  mkfifo "$scratch/input"
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-package-test XDG_RUNTIME_DIR=$scratch \
    TARVIK_HOME= DISPLAY= WAYLAND_DISPLAY= \
    "$root/usr/bin/tarvik" --headless --home "$home" < "$scratch/input" > "$scratch/tarvik.log" 2>&1 &
  program_pid=$!
  exec 3> "$scratch/input"
  for _ in $(seq 200); do grep -q "^status: Witaj" "$scratch/tarvik.log" && break; sleep 0.1; done
  grep -q "^status: Witaj" "$scratch/tarvik.log" || fail "no login through the gateway"
  echo "quit" >&3
  exec 3>&-
  wait "$program_pid"
  status=$?
  program_pid=
  sed 's/^/tarvik: /' "$scratch/tarvik.log" | head -20
  [ $status -eq 0 ] || fail "tarvik --headless ended with $status"
  [ -s "$home/QEL data/PWIns.dat" ] || fail "the instrument list was not saved"
  grep -q "$password" "$scratch/tarvik.log" && fail "the password was printed"
fi

# The window as the desktop entry starts it (no option), on an X server without a screen: its class
# is the entry's StartupWMClass and it carries the icon; SIGTERM ends it in order.
check_window() {
  step "the unpacked window"
  exec 4< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2> "$scratch/xvfb.log" & echo $! > "$scratch/xvfb.pid"; wait)
  local display=
  read -r -t 10 display <&4
  xvfb_pid=$(cat "$scratch/xvfb.pid" 2>/dev/null)
  if [ -z "${display:-}" ]; then
    cat "$scratch/xvfb.log"; fail "no X server"
  else
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$app_id.desktop")
    mkdir -p "$scratch/window-home"
    DISPLAY=:$display DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-package-test XDG_RUNTIME_DIR=$scratch \
      WAYLAND_DISPLAY= QT_QPA_PLATFORM= "$root/usr/bin/tarvik" --home "$scratch/window-home" > "$scratch/window.log" 2>&1 &
    program_pid=$!
    window=$(DISPLAY=:$display timeout 20 xdotool search --sync --onlyvisible --name '^Qel v2\.15$' | head -1)
    if [ -z "$window" ]; then
      cat "$scratch/window.log"; fail "no main window"
    else
      DISPLAY=:$display xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"\$" ||
        fail "window class $(DISPLAY=:$display xprop -id "$window" WM_CLASS), entry wants $wm_class"
      DISPLAY=:$display xprop -id "$window" _NET_WM_ICON | grep -q "Icon (48 x 48)" || fail "the window has no icon"
    fi
    kill -TERM "$program_pid"
    wait "$program_pid"
    status=$?
    program_pid=
    [ $status -eq 0 ] || { cat "$scratch/window.log"; fail "the window ended with $status after SIGTERM"; }
  fi
}
[ "$with_window" = window ] && check_window

if [ $failures -ne 0 ]; then echo "$failures failures"; exit 1; fi
echo "package test passed"
