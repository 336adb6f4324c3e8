#!/usr/bin/env bash
# Installs the Debian 12 packages one use of the project needs:
#   install-deps.sh run    to build the player and run it
#   install-deps.sh test   that, plus the tools of the test suite and of packaging
# Skips apt entirely when everything is already there, so repeat runs stay fast.
set -euo pipefail
what=${1:-test}

# Building.
BUILD=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libxcb1-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libcurl4-openssl-dev libsodium-dev zlib1g-dev libfontconfig-dev
)
# What the player needs at run time beyond the libraries it links: the Wayland platform,
# the decoders and sinks, the MIDI sound font and the window fonts.
RUN=(
  qt6-wayland libqt6svg6 qt6-translations-l10n
  gstreamer1.0-plugins-base gstreamer1.0-x gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa
  timgm6mb-soundfont
  fonts-dejavu-core fonts-dejavu-extra
)
# The test suite: offscreen platform, X servers and window managers, session bus,
# sound clients, media tools, signing, and the packaging checks.
TEST=(
  qt6-qpa-plugins gstreamer1.0-tools minisign fluidsynth
  xvfb xauth x11-utils imagemagick openbox xdotool weston xwayland
  dbus dbus-bin playerctl pulseaudio-utils python3-fusepy
  at-spi2-core python3-pyatspi libglib2.0-bin
  desktop-file-utils appstream lintian dpkg-dev file
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

case $what in
  run) PACKAGES=("${BUILD[@]}" "${RUN[@]}") ;;
  test)
    PACKAGES=("${BUILD[@]}" "${RUN[@]}" "${TEST[@]}")
    # The sound tests start private servers of their own. A desktop keeps the sound
    # server it has: where PipeWire's pulse server is installed, the PulseAudio daemon
    # is never added (the tests then use a private PipeWire), and where only PulseAudio
    # is, PipeWire's pulse server is not added. A machine with neither (a fresh CI
    # machine) gets both, so the tests run on both; nothing here starts either.
    if installed pipewire-pulse; then
      PACKAGES+=(pipewire wireplumber)
    elif ! installed pulseaudio; then
      PACKAGES+=(pulseaudio pipewire pipewire-pulse wireplumber)
    fi
    ;;
  *) echo "usage: install-deps.sh run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
