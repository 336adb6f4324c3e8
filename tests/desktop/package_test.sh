#!/usr/bin/env bash
# The Debian package as a distribution builds it and a user gets it: built with the
# project's "deb" preset (no self-updater), checked (lintian, appstreamcli,
# desktop-file-validate, its files), installed with apt into a throwaway copy of this
# system (an overlay on / in a mount namespace of the test's own, gone when the test
# ends), run as an ordinary user under Xvfb (an option saved through the settings window
# lands in that user's ~/.config/drovix/settings.ini; a file plays), and removed with apt,
# leaving none of its files behind and the user's own settings in place.
#   package_test.sh <source dir> <build dir>      (as root; 77 = skipped)
set -uo pipefail
here=$(readlink -f "$0")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check <what> <expected> <actual>
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected '$2', got '$3'"; fi
}
finish() {
    [ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
    [ "$failures" -eq 0 ]
    exit
}
wait_for() { # wait_for <seconds> <command...>: until the command succeeds
    local end=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.1
    done
}

# ---- as the ordinary user, in the installed system: run, save an option, play -------
if [ "${1:-}" == "--user" ]; then
    player=$2 wav=$3
    settings=$HOME/.config/drovix/settings.ini
    /usr/bin/drovix >"$HOME/player.log" 2>&1 &
    pid=$!
    wait_for 30 sh -c 'playerctl -l | grep -qx drovix' || fail "the player never came on the bus"
    window() { # a shown window of the player at <size+place>
        local w
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            xwininfo -id "$w" | grep -q -- "-geometry $1\$" && return 0
        done
        return 1
    }
    wait_for 10 window 275x165+384+283 || fail "main window not shown at its place"
    xdotool mousemove 596 334 click 1           # the settings picture
    wait_for 10 window 216x216+552+354 || fail "settings window not shown"
    xdotool mousemove 569 420 click 1           # the repeat box
    xdotool mousemove 588 549 click 1           # OK
    wait_for 10 test -s "$settings" || fail "no $settings after OK"
    check "the user's option saved in the user's file" "[$(id -un)]|Set1=1|Set2=1|" \
        "$(tr '\n' '|' <"$settings" 2>/dev/null)"
    check "the user's folder is the user's alone" "700 $(id -un)" "$(stat -c '%a %U' "$(dirname "$settings")")"
    [ -e /usr/lib/drovix/settings.ini ] && fail "a settings file beside the installed program"
    playerctl -p drovix open "file://$wav"
    wait_for 10 sh -c '[ "$(playerctl -p drovix status)" = Playing ]' && echo "ok: playing" || fail "not playing"
    p1=$(playerctl -p drovix position | cut -d. -f1)
    wait_for 5 sh -c "[ \$(playerctl -p drovix position | cut -d. -f1) -gt ${p1:-0} ]" \
        && echo "ok: the position moves" || fail "the position stays at $p1"
    dbus-send --session --dest=org.mpris.MediaPlayer2.drovix --type=method_call /org/mpris/MediaPlayer2 \
        org.mpris.MediaPlayer2.Quit
    wait_for 10 sh -c "! kill -0 $pid" || { fail "Quit left the player running"; kill "$pid"; }
    wait "$pid"
    check "exit code after Quit" 0 $?
    [ "$failures" -eq 0 ] || cat "$HOME/player.log"
    finish
fi

# ---- as root, in the throwaway system: install, run as a user, remove ---------------
if [ "${1:-}" == "--chroot" ]; then
    deb=$2
    export DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin
    dpkg-query -W drovix >/dev/null 2>&1 && fail "drovix already installed before the test"
    apt-get install -y -q "$deb" >/tmp/apt-install.log 2>&1 || { cat /tmp/apt-install.log; fail "apt-get install"; finish; }
    echo "ok: apt-get install ./$(basename "$deb")"
    mapfile -t files < <(dpkg -L drovix)
    check "program link" /usr/lib/drovix/drovix "$(readlink -f /usr/bin/drovix)"
    [ -s /usr/share/man/man1/drovix.1.gz ] || fail "no manual page"

    useradd -m -s /bin/bash drovixuser || fail "useradd"
    home=/home/drovixuser
    wav=$home/tone.wav
    gst-launch-1.0 -q audiotestsrc num-buffers=400 samplesperbuffer=1102 ! audio/x-raw,rate=44100,channels=1 \
        ! wavenc ! filesink location="$wav" || fail "making a WAV"
    chown drovixuser: "$wav"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>/tmp/xdisplay >/tmp/xvfb.log 2>&1 &
    xvfb=$!
    wait_for 30 test -s /tmp/xdisplay || fail "Xvfb did not start"
    display=$(head -1 /tmp/xdisplay)
    setpriv --reuid="$(id -u drovixuser)" --regid="$(id -g drovixuser)" --init-groups \
        env -i HOME=$home USER=drovixuser LOGNAME=drovixuser PATH=/usr/bin:/bin DISPLAY=":$display" \
        XDG_RUNTIME_DIR=$home/run LANG=C.UTF-8 \
        sh -c 'mkdir -m 700 -p "$XDG_RUNTIME_DIR" && exec dbus-run-session -- bash "$0" --user drovix "$1"' \
        "$here" "$wav"
    user_result=$?
    kill "$xvfb" 2>/dev/null
    [ $user_result -eq 0 ] || fail "as the user (see above)"

    apt-get remove -y -q drovix >/tmp/apt-remove.log 2>&1 || { cat /tmp/apt-remove.log; fail "apt-get remove"; }
    echo "ok: apt-get remove drovix"
    left=()
    for f in "${files[@]}"; do
        [ -e "$f" ] || [ -L "$f" ] || continue
        # Folders the package shares with others stay; its own go with it.
        case $f in /usr/lib/drovix* | /usr/share/doc/drovix) ;; *) [ -d "$f" ] && [ ! -L "$f" ] && continue ;; esac
        left+=("$f")
    done
    check "nothing of the package left" "" "${left[*]}"
    check "the package is gone" "" "$(dpkg-query -W -f='${Status}' drovix 2>/dev/null | grep installed)"
    [ -s "$home/.config/drovix/settings.ini" ] && echo "ok: the user's settings stay" || fail "the user's settings went"
    finish
fi

# ---- in a mount namespace of its own: the throwaway copy of this system -------------
if [ "${1:-}" == "--inside" ]; then
    deb=$2 scratch=$3
    mount --make-rprivate / || { fail "private mounts"; finish; }
    mount -t tmpfs -o size=1g tmpfs "$scratch" || { fail "tmpfs"; finish; }
    mkdir -p "$scratch/upper" "$scratch/work" "$scratch/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root" \
        || { fail "overlay on /"; finish; }
    root=$scratch/root
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" \
        && mount -t tmpfs tmpfs "$root/tmp" && mount -t tmpfs tmpfs "$root/run" || { fail "mounts"; finish; }
    # The checkout may lie under /tmp, which is a fresh tmpfs in there: the script goes too.
    cp "$deb" "$here" "$root/tmp/" || fail "copy"
    chroot "$root" bash "/tmp/$(basename "$here")" --chroot "/tmp/$(basename "$deb")"
    exit
fi

# ---- the build, the checks, the run --------------------------------------------------
src=$(readlink -f "$1")
build=$(readlink -f "$2")
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root (CI runs as root)"
    exit 77
fi
pkg=$build/package
{
    cmake -S "$src" -B "$pkg" --preset deb &&
    cmake --build "$pkg" --target drovix &&
    (cd "$pkg" && cpack -G DEB)
} >"$build/package.log" 2>&1 || { tail -30 "$build/package.log"; fail "building the package"; finish; }
deb=$pkg/drovix_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$pkg/CMakeCache.txt")_amd64.deb
[ -s "$deb" ] || { fail "no $deb"; finish; }
echo "ok: built $(basename "$deb")"
check "built without the self-updater" "DROVIX_UPDATE_CHECK:BOOL=OFF" "$(grep '^DROVIX_UPDATE_CHECK:' "$pkg/CMakeCache.txt")"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lintian "$deb" >"$tmp/lintian" 2>&1
check "lintian errors" "" "$(grep '^E:' "$tmp/lintian")"
dpkg-deb -x "$deb" "$tmp/x" || fail "dpkg-deb -x"
x=$tmp/x/usr
appstreamcli validate --no-net "$x/share/metainfo/"*.metainfo.xml >"$tmp/as" 2>&1 \
    && echo "ok: appstreamcli validate" || { cat "$tmp/as"; fail "appstreamcli validate"; }
grep -q '<summary xml:lang="cs">' "$x/share/metainfo/"*.metainfo.xml || fail "no Czech summary"
grep -q '<screenshot' "$x/share/metainfo/"*.metainfo.xml || fail "no screenshot"
entry=$x/share/applications/drovix.desktop
desktop-file-validate "$entry" && echo "ok: desktop-file-validate" || fail "desktop-file-validate"
check "Exec" "Exec=/usr/bin/drovix %U" "$(grep '^Exec=' "$entry")"
grep -q '^Name\[cs\]=.' "$entry" && grep -q '^Comment\[cs\]=.' "$entry" || fail "no Czech name or comment"
grep -q '^MimeType=.*audio/midi;' "$entry" || fail "no MIME types"
for s in 16 24 32 48 64 128 256; do
    check "icon $s" "PNG ${s}x${s}" "$(identify -format '%m %wx%h' "$x/share/icons/hicolor/${s}x${s}/apps/drovix.png" 2>&1)"
done
gzip -t "$x/share/man/man1/drovix.1.gz" && echo "ok: manual page" || fail "manual page"
grep -q "the Drovix Player developers" "$x/share/doc/drovix/copyright" || fail "copyright"
file -L "$x/lib/drovix/drovix" | grep -q ", stripped" && echo "ok: stripped" || fail "not stripped"
for f in C/windows/cursor.cur C/cursor.cur C/windows/cursorwww.ani; do
    [ -s "$x/lib/drovix/$f" ] || fail "missing beside the program: $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libgstreamer1.0-0 gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav \
         timgm6mb-soundfont; do
    [[ "$depends" == *"$p"* ]] || fail "Depends lacks $p"
done

had_folder=$([ -e /usr/lib/drovix ] && echo yes)
mkdir "$tmp/scratch"
unshare --mount --fork bash "$here" --inside "$deb" "$tmp/scratch"
[ $? -eq 0 ] || fail "in the installed system (see above)"
check "nothing installed here" "" "$(dpkg-query -W -f='${Status}' drovix 2>/dev/null | grep installed)"
[ -e /usr/lib/drovix ] && [ -z "$had_folder" ] && fail "/usr/lib/drovix left on this system"
finish
