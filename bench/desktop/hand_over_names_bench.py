#!/usr/bin/python3
"""One hand-over of many names that cannot be read: how long the running player takes to
answer the call, the slowest answer to a property read while it works through them, and
its peak memory before and after. Run under dbus-run-session:
    dbus-run-session -- /usr/bin/python3 bench/desktop/hand_over_names_bench.py build/drovix [COUNT]"""
import os
import subprocess
import sys
import time

import dbus

from bus_player import start_player, slowest_status_read



def peak_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def main():
    program = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    player, obj = start_player(program)
    time.sleep(1)
    before = peak_kib(player.pid)
    uris = ["file:///nonexistent/folder/missing-%06d.mp3" % i for i in range(count)]
    t = time.monotonic()
    dbus.Interface(obj, "org.drovix.Player1").HandOver(uris, timeout=120)
    answered = time.monotonic() - t
    worst = slowest_status_read(obj, 3, timeout=120)
    after = peak_kib(player.pid)
    print("%d names: call answered in %.0f ms; slowest property read after it %.0f ms; "
          "peak memory %d -> %d KiB (+%d)" % (count, answered * 1000, worst, before, after, after - before))
    player.terminate()
    player.wait(10)


if __name__ == "__main__":
    main()
