#!/usr/bin/env bash
# The same flood against the real program on a real X server (Xvfb + openbox): its memory
# and stack from /proc, the boxes it shows, and a real click answered after the flood.
#   dbus-run-session -- bash bench/desktop/flood-real-player.sh [build-dir] [count]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"; count="${2:-10000}"
work="$(mktemp -d)"; trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
openbox --sm-disable 2>/dev/null & sleep 1
"$build/drovix" 2>/dev/null & pid=$!
service=org.mpris.MediaPlayer2.drovix
has_name() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$service" 2>/dev/null | grep -q true; }
for _ in $(seq 200); do has_name && break; sleep 0.05; done
kb() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }
shown() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
answer_boxes() {  # Return to whatever box has the focus, until only the main window shows
  for _ in $(seq 400); do [ "$(shown)" -le 1 ] && return 0; xdotool key Return; sleep 0.01; done; return 1; }
# Idle as after a first use: one failed Open, its box answered.
dbus-send --session --type=method_call --dest=$service /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.OpenUri string:file:///nonexistent/warm.mp3
for _ in $(seq 200); do [ "$(shown)" -ge 2 ] && break; sleep 0.05; done
answer_boxes; sleep 1
idle=$(kb VmRSS); stack0=$(kb VmStk); echo 5 > "/proc/$pid/clear_refs"
"$build/bench/desktop/bus_flood_bench" --bus-flood $service "$count" "$work/gone" > "$work/flood" & flood=$!
most=0
while kill -0 $flood 2>/dev/null; do n=$(($(shown) - 1)); [ $n -gt $most ] && most=$n; sleep 0.1; done
end=$(date +%s%N)
n=$(($(shown) - 1)); [ $n -gt $most ] && most=$n
answer_boxes
boxes_gone=$(date +%s%N)
# A real click on the main window's about picture; answered when the about window shows.
main=$(xdotool search --onlyvisible --pid "$pid" | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 7)) $((Y + 150)) click 1
for _ in $(seq 2000); do [ "$(shown)" -ge 2 ] && break; sleep 0.005; done
clicked=$(date +%s%N)
cat "$work/flood"
echo "real player: idle ${idle} kB, peak $(kb VmHWM) kB (+$(( $(kb VmHWM) - idle )) kB); stack ${stack0} -> $(kb VmStk) kB"
echo "boxes at once during the flood: at most ${most}"
echo "after the end: boxes answered +$(( (boxes_gone - end) / 1000000 )) ms, then the click answered in $(( (clicked - boxes_gone) / 1000000 )) ms (+$(( (clicked - end) / 1000000 )) ms)"
kill $pid
