#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the demo need, when any is missing: the
# window's Qt 6 with its X11 and Wayland platform plugins and its Polish translations, and for its
# end-to-end tests an X server without a display, xdotool for keys, an image tool for screenshots and
# the Wayland compositor weston; for the Debian package and its test, the package tools, the
# validators of the package, desktop entry, metadata and manual and hardening-check (devscripts) of
# its programs; python3 reads the exported CSV files back in their test; gnome-keyring and gcr's
# prompter are the keyring and its unlock prompt that the window's tests run on a bus of their own.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libsqlite3-dev
  libsecret-1-dev gnome-keyring gcr dbus libglib2.0-bin
  fonts-wine time pkg-config python3
  qt6-base-dev qt6-qpa-plugins qt6-wayland qt6-translations-l10n
  xvfb xauth xdotool imagemagick dbus-x11 x11-utils weston
  dpkg-dev file lintian devscripts desktop-file-utils appstream man-db gzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
