#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the player and the tests need.
# Skips apt entirely when everything is already there, so repeat runs stay fast.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins qt6-wayland libxcb1-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-alsa
  timgm6mb-soundfont
  libcurl4-openssl-dev libsodium-dev minisign zlib1g-dev
  xvfb xauth x11-utils imagemagick
  openbox xdotool weston
  dbus dbus-bin desktop-file-utils playerctl
  pulseaudio pulseaudio-utils
  fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
