#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing, then configures and builds the tree in build/
# (or in BUILD, with the extra CMake options after it).
#   scripts/setup.sh [--program | --demo] [BUILD [CMAKE-OPTIONS...]]
# --program: only what the program needs to build and run, and only the program and its guide are
# built (./run.sh --real). --demo: that and what the demo needs; the program, its guide and the
# stand-ins are built, not the tests and benchmarks (./run.sh). Without either: also what the tests
# need, and everything is built (./test.sh).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# To build the program, and what it needs at run time beyond the libraries it links: the SVG
# plugin for its icons, Qt's German texts, the font its windows are laid out for, xdg-open.
PROGRAM_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libicu-dev zlib1g-dev
                  libqt6svg6 qt6-translations-l10n fonts-liberation2 xdg-utils)
# The demo: LCDd for its --lcdproc, xdpyinfo to tell whether the display answers.
DEMO_PACKAGES=(lcdproc x11-utils)
# The tests (X server, a Wayland compositor, tray hosts and a session bus for one, clicks, screenshots, the
# package and its metadata checks, a real aMule, and two in a network namespace of their own (ip); a real
# LCDd comes with the demo's packages), the benchmarks, the sanitizer and fuzzing builds, and the format check.
DEVELOPER_PACKAGES=(libbenchmark-dev xvfb xauth trayer dbus-daemon xdotool imagemagick fonts-dejavu-core
                    clang-14 libclang-rt-14-dev appstream desktop-file-utils dpkg-dev file lintian
                    amule-daemon amule-utils iproute2 clang-format-14 weston qt6-wayland)
# What each kind of set-up builds; all when empty.
PROGRAM_TARGETS=(vellamor vellamor_help)
DEMO_TARGETS=("${PROGRAM_TARGETS[@]}" vellamord edonkey-standin jalcds-lcd)

PACKAGES=("${PROGRAM_PACKAGES[@]}")
TARGETS=()
case "${1:-}" in
  --program) TARGETS=("${PROGRAM_TARGETS[@]}"); shift ;;
  --demo) PACKAGES+=("${DEMO_PACKAGES[@]}"); TARGETS=("${DEMO_TARGETS[@]}"); shift ;;
  *) PACKAGES+=("${DEMO_PACKAGES[@]}" "${DEVELOPER_PACKAGES[@]}") ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    SUDO=()
  elif ! command -v sudo >/dev/null; then
    echo "setup.sh: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  elif [[ -t 0 ]]; then
    SUDO=(sudo) # asks for the password if it must
  else
    SUDO=(sudo -n) # nobody to ask: fails at once instead of waiting
  fi
  # sudo drops the environment, so the setting goes on the command line.
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD="${1:-$ROOT/build}"
shift || true
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
if ((${#TARGETS[@]})); then
  cmake --build "$BUILD" --parallel --target "${TARGETS[@]}"
else
  cmake --build "$BUILD" --parallel
fi
