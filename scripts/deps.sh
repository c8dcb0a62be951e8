#!/usr/bin/env bash
# Installs the Debian packages the build needs, running "apt-get update" once
# and only when something is missing. Usage: scripts/deps.sh [extra packages]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev
  libwebp-dev libheif-dev libgif-dev liblcms2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation libimage-exiftool-perl
  desktop-file-utils appstream
  xvfb xdotool dbus at-spi2-core python3-pyatspi
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
