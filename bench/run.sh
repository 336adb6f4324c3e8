#!/usr/bin/env bash
# Builds in release mode and prints the table of ratios (player against bare engines).
#   bash bench/run.sh [--runs N] [--seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."
# The figures are taken offscreen, so no display is needed.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --target drovix_bench media_bench sound_bench hand_over_bench start_bench video_bench first_sound_bench
./build-release/bench/player/drovix_bench "$@"
# Its own PulseAudio server with a null sink; the row follows the table above.
runs=5
while [ $# -gt 0 ]; do [ "$1" = --runs ] && runs="$2"; shift; done
./build-release/bench/sound/sound_bench --runs "$runs"
# A second start handing its files to the running player, on a private session bus.
./build-release/bench/desktop/hand_over_bench --runs "$runs"
# Start-up against an empty Qt window and video against a bare playbin, on a private Xvfb
# with openbox (the start on a private session bus, as a desktop has one).
dbus-run-session -- ./build-release/bench/window/start_bench --runs "$runs"
./build-release/bench/window/video_bench --runs "$runs"
# First sound from a new process and in a running one, against a bare playbin, on its own
# PulseAudio server and Xvfb, on a private session bus.
dbus-run-session -- ./build-release/bench/sound/first_sound_bench --runs "$runs"
