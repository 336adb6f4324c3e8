#!/usr/bin/env python3
"""A FUSE filesystem for tests: serves the files of a folder read-only, as a share that is
slow or hangs would. A file's name says how its reads behave:
  late-<ms>-<rest>   the first read answers <ms> milliseconds late
  slow-<ms>-<rest>   every read answers <ms> milliseconds late
  hang-<rest>        every read waits until the file "release" appears in the control folder
  hangopen-<rest>    opening it waits so too
Every read that starts is noted, one line "<name> <offset>" in <control>/reads, and a read
that waits as "waiting <name>" in <control>/waiting (replaced, once it waits).
usage: slowfs.py SOURCE MOUNTPOINT CONTROL"""
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowFs(Operations):
    def __init__(self, source, control):
        self.source = source
        self.control = control
        self.guard = threading.Lock()
        self.first = set()

    def _wait_for_release(self):
        while not os.path.exists(os.path.join(self.control, "release")):
            time.sleep(0.02)

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def _note(self, what, line):
        with self.guard, open(os.path.join(self.control, what), "a") as f:
            f.write(line + "\n")

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_size", "st_uid", "st_gid", "st_nlink", "st_atime", "st_mtime", "st_ctime")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        if os.path.basename(path).startswith("hangopen-"):
            self._note("waiting", "waiting " + os.path.basename(path))
            self._wait_for_release()
        return os.open(self._path(path), os.O_RDONLY)

    def release(self, path, fh):
        os.close(fh)

    def read(self, path, size, offset, fh):
        name = os.path.basename(path)
        self._note("reads", "%s %d" % (name, offset))
        parts = name.split("-")
        if parts[0] == "hang":
            self._note("waiting", "waiting " + name)
            self._wait_for_release()
        elif parts[0] in ("late", "slow") and len(parts) > 2:
            with self.guard:
                due = parts[0] == "slow" or name not in self.first
                self.first.add(name)
            if due:
                time.sleep(int(parts[1]) / 1000.0)
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, size)


if __name__ == "__main__":
    source, mountpoint, control = sys.argv[1:4]
    FUSE(SlowFs(source, control), mountpoint, foreground=True, ro=True, allow_other=True, nothreads=False)
