#!/usr/bin/env bash
# Installs the build and run-time packages that are missing, builds, and starts the
# player on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "drovix: no display found: set DISPLAY (for example run it under xvfb-run)" >&2
  exit 2
fi
bash scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target drovix
exec ./build/drovix
