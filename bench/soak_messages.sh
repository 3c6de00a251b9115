#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window left alone for minutes while the data flows: the window tests' QtMessageSoak for
# SECONDS instead of its 10. The quote simulator on loopback streams trades of six watched
# instruments at about 2 000 messages a second and a server message every second; the window paints
# in live refresh under a real X server (Xvfb; Qt's offscreen platform without one) with a
# notification service of its own on a private session bus. It checks and prints: the trade-to-paint
# latency (p50, p99, the worst p99 of any 10 s, the maximum), that the session was never dropped
# (one connection), that no box came up or was waited in, and that every message is in the list and
# in the notification log.
#
#   bench/soak_messages.sh [BUILD_DIR] [SECONDS]     (defaults: build/plain, 180)
#
# Everything listens and connects on 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/plain}")
seconds=${2:-180}
[[ -x $build/test_qt ]] || { echo "build $build first (test_qt)" >&2; exit 1; }
command -v dbus-run-session >/dev/null || { echo "needs dbus-run-session (scripts/setup.sh)" >&2; exit 1; }

if [[ -z ${TARVIK_SOAK_X:-} ]] && command -v xvfb-run >/dev/null; then
  export TARVIK_SOAK_X=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$seconds"
fi
platform=offscreen
[[ -n ${DISPLAY:-} ]] && platform=xcb
echo "soak of $seconds s on Qt's $platform platform"
# A session bus that starts no service of its own: with a display a keyring would ask for a
# password in a window of its own and wait for it. The password then lives in memory for the run.
work=$(mktemp -d /tmp/tarvik-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/session.conf" <<'XML'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
# The test's inner run, on the bus dbus-run-session gives it (the test's own re-run would stop at 60 s).
TARVIK_SOAK_SECONDS=$seconds QT_QPA_PLATFORM=$platform TARVIK_TEST_BUS_INNER=1 \
  dbus-run-session --config-file="$work/session.conf" -- "$build/test_qt" --gtest_filter='QtMessageSoak.*' 2>&1 |
  grep -E '^soak:|Failure|Expected|Actual|Which is|^\[ *(OK|FAILED|PASSED) *\]' || true
