#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Kivrel needs to build, test and run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev            # sanitizer and fuzzer builds
  clang-format                        # the format check
  libgtest-dev libgmock-dev libbenchmark-dev
  z80asm                              # assembles the built-in ROM and the Z80 test programs
  libarchive-dev libpng-dev zlib1g-dev
  libsdl2-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n               # Qt's own dialogs (file dialogs, buttons) in Japanese
  fonts-ipafont-gothic                # the Japanese texts of the menus and dialogs
  xvfb xauth xdotool imagemagick      # the desktop program's end-to-end test
  openbox                             # the window manager of its second run
  dpkg-dev lintian                    # the Debian package: its dependencies, its check
  desktop-file-utils appstream        # validating the desktop entry and the metainfo
  shared-mime-info libglib2.0-bin     # the file types and the program that opens them
  emscripten                          # the browser page (scripts/build-web.sh)
  chromium                            # the browser page's tests, in headless Chromium
)
# The page's tests run in Node (a node from elsewhere will do).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
