#!/usr/bin/python3
"""How the running player answers its session bus while its media come from a share that is
slow or hangs (a FUSE filesystem, tests/support/slowfs.py; needs root), and how long a quit
takes while a read hangs. Run under dbus-run-session:
    dbus-run-session -- /usr/bin/python3 bench/desktop/slow_files_bench.py build/drovix
Prints, per file, the slowest answer to a property read over the first seconds after OpenUri."""
import os
import subprocess
import sys
import tempfile
import time
import wave

import dbus

from bus_player import PLAYER, slowest_status_read, start_player

TIMEOUT = float(os.environ.get("BENCH_TIMEOUT", "60"))
HERE = os.path.dirname(os.path.abspath(__file__))
SLOWFS = os.path.join(HERE, "..", "..", "tests", "support", "slowfs.py")


def tone_wav(path, seconds):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"\x00\x10\x00\xf0" * (22050 * seconds // 2))


def tone_mp3(path, seconds):
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=%d" % (seconds * 44100 // 1024),
                    "samplesperbuffer=1024", "!", "audioconvert", "!", "lamemp3enc", "bitrate=128",
                    "!", "filesink", "location=" + path], check=True)


def main():
    program = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp()
    src, mnt, ctl = (os.path.join(tmp, d) for d in ("src", "mnt", "ctl"))
    for d in (src, mnt, ctl):
        os.makedirs(d)
    tone_wav(os.path.join(src, "late-3000-tone.wav"), 4)
    tone_mp3(os.path.join(src, "slow-50-long.mp3"), 60)
    tone_mp3(os.path.join(src, "slow-100-small.mp3"), 25)
    tone_wav(os.path.join(src, "hang-tone.wav"), 2)
    fs = subprocess.Popen(["/usr/bin/python3", SLOWFS, src, mnt, ctl], stderr=subprocess.DEVNULL)
    while not os.path.ismount(mnt):
        time.sleep(0.02)
    player, obj = start_player(program)
    bus = dbus.SessionBus()
    mpris = dbus.Interface(obj, "org.mpris.MediaPlayer2.Player")

    print("%-22s %s" % ("file", "slowest property read (ms)"))
    for name, seconds in (("late-3000-tone.wav", 5), ("slow-50-long.mp3", 6), ("slow-100-small.mp3", 14),
                          ("hang-tone.wav", 3)):
        mpris.OpenUri("file://" + os.path.join(mnt, name))
        print("%-22s %.1f" % (name, slowest_status_read(obj, seconds, TIMEOUT)), flush=True)
    # The last read still hangs: quit.
    t = time.monotonic()
    dbus.Interface(obj, "org.mpris.MediaPlayer2").Quit()
    while bus.name_has_owner(PLAYER):
        time.sleep(0.005)
    gone = time.monotonic() - t
    alive = player.poll() is None
    open(os.path.join(ctl, "release"), "w").close()
    t = time.monotonic()
    player.wait(30)
    ended = time.monotonic() - t
    print("quit while a read hangs: bus name gone in %.0f ms; process %s until the read returned, "
          "then ended in %.0f ms" % (gone * 1000, "waited" if alive else "did not wait", ended * 1000))
    fs.terminate()
    fs.wait(10)
    subprocess.run(["umount", "-l", mnt], stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
