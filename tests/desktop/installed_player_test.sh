#!/usr/bin/env bash
# cmake --install into a fresh tree (DESTDIR and --prefix), the desktop entry validated,
# and the installed program driven by playerctl on this test's own session bus.
#   installed_player_test.sh <build dir> <MIME type>...   (the playable formats' types, in order)
set -uo pipefail
build=$1
shift
mime_types=("$@")
tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check <what> <expected> <actual>
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected '$2', got '$3'"; fi
}

# ---- the installed tree ---------------------------------------------------------------
check_tree() { # check_tree <root> <prefix as the entry names it>
    local root=$1 prefix=$2
    local program; program=$(readlink -f "$root/bin/drovix")
    check "bin/drovix leads to the program" "$(readlink -f "$root/lib/drovix/drovix")" "$program"
    [ -x "$program" ] || fail "program not executable: $program"
    case "$(readlink "$root/bin/drovix")" in /*) fail "bin/drovix is an absolute link";; esac
    for f in C/windows/cursor.cur C/cursor.cur C/windows/cursorwww.ani; do
        [ -s "$root/lib/drovix/$f" ] || fail "missing beside the program: $f"
    done
    local entry=$root/share/applications/drovix.desktop
    if desktop-file-validate "$entry"; then echo "ok: desktop-file-validate"; else fail "desktop-file-validate $entry"; fi
    check "Exec" "Exec=$prefix/bin/drovix %U" "$(grep '^Exec=' "$entry")"
    check "Name" "Name=Drovix Player" "$(grep '^Name=' "$entry")"
    check "Categories" "Categories=AudioVideo;Audio;Player;" "$(grep '^Categories=' "$entry")"
    check "MimeType" "MimeType=$(IFS=';'; echo "${mime_types[*]}");" "$(grep '^MimeType=' "$entry")"
    local icon=$root/share/icons/hicolor/256x256/apps/drovix.png
    check "icon" "PNG 256x256" "$(identify -format '%m %wx%h' "$icon" 2>&1)"
}

DESTDIR=$tmp/staged cmake --install "$build" >/dev/null || fail "cmake --install with DESTDIR"
default_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
check_tree "$tmp/staged$default_prefix" "$default_prefix"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null || fail "cmake --install --prefix"
check_tree "$tmp/prefix" "$tmp/prefix"

# ---- the installed program on the bus -------------------------------------------------
gst-launch-1.0 -q audiotestsrc num-buffers=400 samplesperbuffer=1102 ! audio/x-raw,rate=44100,channels=1 \
    ! wavenc ! filesink location="$tmp/tón a.wav" || fail "making a WAV"
uri="file://$tmp/t%C3%B3n%20a.wav"  # mktemp's names need no escapes
export QT_QPA_PLATFORM=offscreen

start() { # start <args...>: the installed program, waited for on the bus
    "$tmp/prefix/bin/drovix" "$@" >"$tmp/out" 2>"$tmp/err" &
    pids+=($!)
    pid=$!
    for _ in $(seq 100); do
        playerctl -l 2>/dev/null | grep -qx drovix && return 0
        sleep 0.1
    done
    fail "the player never came on the bus"
}
wait_status() { # wait_status <status>: within 5 s
    local s
    for _ in $(seq 50); do
        s=$(playerctl -p drovix status 2>&1)
        [ "$s" == "$1" ] && { echo "ok: status $1"; return 0; }
        sleep 0.1
    done
    fail "status: expected $1, got $s"
}
status_now() { # status_now <status>: as it stands once the calls made so far have run
    # The player runs each call's command as an event before it reads the next call.
    check "status" "$1" "$(playerctl -p drovix status 2>&1)"
}
quit() {
    dbus-send --session --dest=org.mpris.MediaPlayer2.drovix --type=method_call /org/mpris/MediaPlayer2 \
        org.mpris.MediaPlayer2.Quit
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then fail "Quit left the program running"; return; fi
    wait "$pid"
    check "exit code after Quit" 0 $?
}

start
wait_status Stopped
check "nothing to play: no metadata" "" "$(playerctl -p drovix metadata xesam:url 2>/dev/null)"
playerctl -p drovix play; playerctl -p drovix play-pause
status_now Stopped
playerctl -p drovix open "$uri"
wait_status Playing
check "title" "tón a" "$(playerctl -p drovix metadata xesam:title)"  # the name without its extension
check "url" "$uri" "$(playerctl -p drovix metadata xesam:url)"
length=$(playerctl -p drovix metadata mpris:length)
[ "$length" -gt 9000000 ] && [ "$length" -lt 11000000 ] || fail "length $length µs, not about 10 s"
playerctl -p drovix pause; wait_status Paused
playerctl -p drovix play-pause; wait_status Playing
playerctl -p drovix play-pause; wait_status Paused
playerctl -p drovix stop; status_now Paused   # Stop is disabled while paused
playerctl -p drovix play; wait_status Playing
playerctl -p drovix stop; wait_status Stopped
check "position after Stop" 0 "$(playerctl -p drovix position | cut -d. -f1)"
quit

# A file handed over on the command line, by name relative to the working directory.
pushd "$tmp" >/dev/null
start "tón a.wav"
popd >/dev/null
wait_status Playing
check "opened from the command line" "$uri" "$(playerctl -p drovix metadata xesam:url)"
quit

# No session bus: the program runs as ever and says nothing.
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$tmp" DISPLAY= \
    "$tmp/prefix/bin/drovix" >"$tmp/out" 2>"$tmp/err" &
pid=$!
pids+=($pid)
# Once its windows are built it waits in its event loop: it got past every use of a bus.
idle=""
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    case "$(cat "/proc/$pid/wchan" 2>/dev/null)" in *poll*) idle=yes; break ;; esac
    sleep 0.1
done
if [ -n "$idle" ] && kill -0 "$pid" 2>/dev/null; then echo "ok: runs without a bus"; else fail "ended without a bus"; fi
kill "$pid"
check "said nothing without a bus" "" "$(cat "$tmp/out" "$tmp/err")"

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
