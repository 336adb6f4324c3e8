"""The running player as the desktop benches see it: started on Qt's offscreen platform and
reached over the session bus."""
import os
import subprocess
import time

import dbus

PLAYER = "org.mpris.MediaPlayer2.drovix"
PATH = "/org/mpris/MediaPlayer2"


def start_player(program):
    """Starts the player and waits for its bus name; returns the process and its bus object."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    player = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
    bus = dbus.SessionBus()
    while not bus.name_has_owner(PLAYER):
        time.sleep(0.02)
    return player, bus.get_object(PLAYER, PATH)


def slowest_status_read(obj, seconds, timeout=60):
    """The slowest answer, in ms, to PlaybackStatus read every 10 ms for `seconds`."""
    props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
    worst = 0.0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        t = time.monotonic()
        props.Get("org.mpris.MediaPlayer2.Player", "PlaybackStatus", timeout=timeout)
        worst = max(worst, time.monotonic() - t)
        time.sleep(0.01)
    return worst * 1000
