#!/usr/bin/python3
# The program as a screen reader and the keyboard drive it: its own Xvfb with openbox, the
# accessibility bus of at-spi2-core in this test's session (run under dbus-run-session),
# pyatspi reading the tree and running actions, real keys through xdotool, xprop for the
# icon and screenshots of the focus look at scale 1 and 2.
#   accessibility_test.py <program>
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

import pyatspi

program = sys.argv[1]
tmp = tempfile.mkdtemp()
procs = []
failures = []


def check(what, ok, detail=""):
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else f" ({detail})"), flush=True)
    if not ok:
        failures.append(what)
    return ok


def until(done, seconds=10.0):
    deadline = time.monotonic() + seconds
    while True:
        value = done()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def tool(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=20).stdout


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=20)


# ---- the session: X server, window manager, accessibility on -----------------------------
def start_display():
    number = os.path.join(tmp, "display")
    # Xvfb picks a free display and writes its number to fd 3.
    procs.append(subprocess.Popen(["sh", "-c", 'exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$0"',
                                   number]))
    shown = until(lambda: os.path.exists(number) and open(number).read().endswith("\n"), 15)
    if not shown:
        sys.exit("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + open(number).read().strip()
    procs.append(subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL))
    if not until(lambda: "window id" in tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 15):
        sys.exit("openbox did not start")


def accessibility_on():
    # What a screen reader does when it starts: the bus launcher starts with the call.
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"],
                   check=True, capture_output=True, timeout=20)


# ---- the program, in a folder of its own -------------------------------------------------
home = os.path.join(tmp, "home")
config = os.path.join(home, ".config")
os.makedirs(config)
folder = os.path.join(tmp, "program")
os.makedirs(folder)
shutil.copy(program, os.path.join(folder, "drovix"))
# The modules the program loads when it needs them lie beside it.
for module in ("libdrovix-media.so", "libdrovix-http.so", "libdrovix-sign.so"):
    shutil.copy(os.path.join(os.path.dirname(program), module), os.path.join(folder, module))
# Open only opens: the slot's Enter is what starts playing.
with open(os.path.join(folder, "settings.ini"), "w") as f:
    f.write(f"[{pwd.getpwuid(os.getuid()).pw_name}]\nSet1=0\nSet2=0\n")
song = os.path.join(tmp, "tone.wav")
with wave.open(song, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", 8000 if (i // 20) % 2 else -8000) for i in range(8000 * 3)))


def start_program(*args, scale=None):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    if scale:
        env["QT_SCALE_FACTOR"] = str(scale)
    p = subprocess.Popen([os.path.join(folder, "drovix"), *args], env=env, stderr=subprocess.PIPE, text=True)
    procs.append(p)
    return p


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "drovix":
            return app
    return None


def nodes(root):
    root.clear_cache()
    yield root
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def states(node):
    s = node.getState()
    return {n for n in ("focusable", "focused", "checkable", "checked", "sensitive", "showing")
            if s.contains(getattr(pyatspi, "STATE_" + n.upper()))}


def actions(node):
    try:
        a = node.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def run_action(node, name):
    a = node.queryAction()
    a.doAction(actions(node).index(name))


def window(name):
    app = application()
    for i in range(app.childCount if app else 0):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == name:
            return w
    return None


def showing(name):
    w = window(name)
    return w is not None and "showing" in states(w)


def control(window_name, name, role=None):
    w = window(window_name)
    for n in nodes(w) if w else []:
        if n.name == name and (role is None or n.getRoleName() == role):
            return n
    return None


def focused():
    """(window, control) of the control with the focus."""
    app = application()
    for i in range(app.childCount if app else 0):
        w = app.getChildAtIndex(i)
        for n in nodes(w) if w is not None else []:
            if n is not w and "focused" in states(n):
                return w.name, n.name
    return None


def focus_name():
    f = focused()
    return f[1] if f else None


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def pixels(x, y, w, h):
    """The screen's pixels in the rectangle, as rows of (r, g, b)."""
    shot = os.path.join(tmp, "shot.ppm")
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                    "ppm:" + shot], check=True, timeout=30)
    data = open(shot, "rb").read()
    fields = data.split(maxsplit=4)
    body = fields[4]
    return [[tuple(body[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


NAVY, WHITE = (0, 0, 128), (255, 255, 255)


def edge(grid):
    h, w = len(grid), len(grid[0])
    return [((r, c), grid[r][c]) for r in range(h) for c in range(w) if r in (0, h - 1) or c in (0, w - 1)]


def window_ids(p):
    return tool("xdotool", "search", "--onlyvisible", "--pid", str(p.pid)).split()


def stop(p):
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()


try:
    start_display()
    accessibility_on()
    player = start_program(song)
    if not until(lambda: showing("Přehrávač"), 20):
        sys.exit("the main window never reached the accessibility bus")

    # ---- the main window as a screen reader finds it ---------------------------------
    expected = {"Otevřít": True, "Přehrát": True, "Pauza": False, "Zastavit": False, "Nastavení": True,
                "Zavřít": True, "Minimalizovat": True, "O programu": True}
    check("the file from the command line opens: Play becomes available",
          until(lambda: "sensitive" in states(control("Přehrávač", "Přehrát")), 15))
    for name, enabled in expected.items():
        n = control("Přehrávač", name, "push button")
        ok = n is not None and "Press" in actions(n) and (("sensitive" in states(n)) == enabled) and \
            (("focusable" in states(n)) == enabled)
        check(f"main window: push button {name}, {'available' if enabled else 'unavailable'}", ok,
              n and (states(n), actions(n)))
    strip = control("Přehrávač", "Průběh přehrávání", "progress bar")
    if check("main window: the strip is a progress bar", strip is not None):
        v = strip.queryValue()
        check("the strip's value is the band shown, 1 of 28", (v.currentValue, v.maximumValue) == (1, 28),
              (v.currentValue, v.maximumValue))
    unnamed = [n.getRoleName() for n in nodes(window("Přehrávač")) if not n.name and n.getRoleName() == "filler"]
    check("no unnamed filler in the main window", not unnamed, unnamed)

    # ---- each other window in turn, shown by a command, left with Escape ------------
    icons = {}

    def note_icons():
        for wid in window_ids(player):
            icons.setdefault(wid, tool("xprop", "-id", wid, "_NET_WM_ICON"))

    def focused_in(window_name, name):
        return until(lambda: focused() == (window_name, name), 5)

    # Settings: check boxes named by their labels, a Toggle action, Escape as Storno.
    run_action(control("Přehrávač", "Nastavení"), "Press")
    check("Nastavení's action shows the settings window", until(lambda: showing("Nastavení")))
    note_icons()
    start_box = control("Nastavení", "Spustit melodii ihned po jejím otevření", "check box")
    repeat_box = control("Nastavení", "Opakovat melodii", "check box")
    if check("settings: both boxes are check boxes named by their labels", start_box and repeat_box):
        check("settings: the boxes show the file's options, off",
              "checked" not in states(start_box) and "checked" not in states(repeat_box))
        run_action(repeat_box, "Toggle")
        check("settings: Toggle checks the box", until(lambda: "checked" in states(repeat_box), 5))
    for name in ("OK", "Storno", "Zavřít"):
        check(f"settings: push button {name}", control("Nastavení", name, "push button") is not None)
    check("settings: the focus starts on its first control", focused_in("Nastavení", "Zavřít"), focused())
    key("Tab")
    check("settings: Tab reaches the first box", focused_in("Nastavení", "Spustit melodii ihned po jejím otevření"),
          focused())
    key("space")
    check("settings: Space toggles the focused box", until(lambda: "checked" in states(start_box), 5))
    key("Escape")
    check("Escape hides the settings window", until(lambda: not showing("Nastavení")))
    run_action(control("Přehrávač", "Nastavení"), "Press")
    until(lambda: showing("Nastavení"))
    check("…and, as Storno, forgets the unsaved boxes",
          not {"checked"} & (states(control("Nastavení", "Opakovat melodii")) |
                             states(control("Nastavení", "Spustit melodii ihned po jejím otevření"))))
    focused_in("Nastavení", "Zavřít")
    key("Escape")
    until(lambda: not showing("Nastavení"))

    # About: links.
    run_action(control("Přehrávač", "O programu"), "Press")
    check("O programu's action shows the about window", until(lambda: showing("O programu")))
    note_icons()
    links = [n for n in nodes(window("O programu")) if n.getRoleName() == "link" and "showing" in states(n)]
    check("about: the web and update links are links, focusable, with an action",
          {"WWW.BRIMSEL.EXAMPLE", "WWW.TOVRIN.EXAMPLE", "Aktualizace"} <= {n.name for n in links} and
          all("focusable" in states(n) and "Press" in actions(n) for n in links), [n.name for n in links])
    focused_in("O programu", "Zavřít")
    key("Tab")
    check("about: Tab reaches the first link", focused_in("O programu", "WWW.BRIMSEL.EXAMPLE"), focused())
    key("Escape")
    check("Escape hides the about window", until(lambda: not showing("O programu")))

    # The playlist: arrows between slots, Enter plays.
    until(lambda: focused() and focused()[0] == "Přehrávač", 5)
    key("ctrl+l")
    check("Ctrl+L shows the playlist", until(lambda: showing("Seznam skladeb")))
    note_icons()
    slots = [n for n in nodes(window("Seznam skladeb")) if n.getRoleName() == "list item"]
    check("playlist: eight slots, list items named by their text, the file in slot 1",
          len(slots) == 8 and slots[0].name == song and all(s.name == "----" for s in slots[1:]),
          [s.name for s in slots])
    check("playlist: each slot plays with Press", all("Press" in actions(s) for s in slots))
    focused_in("Seznam skladeb", "Zavřít")
    key("Tab")
    check("playlist: Tab from the close picture reaches slot 1", focused_in("Seznam skladeb", song), focused())
    key("Down")
    check("playlist: Down moves to slot 2", focused_in("Seznam skladeb", "----"), focused())
    key("Up")
    check("playlist: Up moves back to slot 1", focused_in("Seznam skladeb", song), focused())
    pause = control("Přehrávač", "Pauza")
    check("nothing plays before Enter", "sensitive" not in states(pause))
    key("Return")
    check("playlist: Enter plays the slot: Pause becomes available", until(lambda: "sensitive" in states(pause), 10))
    key("Escape")
    check("Escape hides the playlist", until(lambda: not showing("Seznam skladeb")))

    for wid, icon in icons.items():
        check(f"window {wid} carries the icon at 16 and 48 pixels",
              "Icon (16 x 16)" in icon and "Icon (48 x 48)" in icon, icon[:60])
    check("the main, settings, about and playlist windows looked at", len(icons) >= 4, list(icons))

    # ---- the main window from the keyboard alone ------------------------------------
    x, y, w, h = extents(window("Přehrávač"))
    subprocess.run(["xdotool", "mousemove", str(x + 60), str(y + 120), "click", "1"], check=True, timeout=20)
    until(lambda: focus_name() is not None, 5)
    open_button = control("Přehrávač", "Otevřít")
    bx, by, bw, bh = extents(open_button)
    plain = pixels(bx, by, bw, bh)
    order, now = [], focus_name()
    for _ in range(7):
        key("Tab")
        until(lambda: focus_name() != now, 3)
        now = focus_name()
        order.append(now)
    check("Tab goes through the main window in reading order, over what is unavailable, and round",
          order == ["Zavřít", "Otevřít", "Nastavení", "Zastavit", "Pauza", "O programu", "Minimalizovat"], order)
    back = []
    for _ in range(4):
        key("shift+Tab")
        until(lambda: focus_name() != now, 3)
        now = focus_name()
        back.append(now)
    check("Shift+Tab goes back", back == ["O programu", "Pauza", "Zastavit", "Nastavení"], back)
    key("shift+Tab")
    until(lambda: focus_name() == "Otevřít", 3)
    focus_look = pixels(bx, by, bw, bh)
    dots = edge(focus_look)
    check("the focused Open button shows navy and white dots on its edge",
          all(colour == (NAVY if (r + c) % 2 == 0 else WHITE) for (r, c), colour in dots), dots[:6])
    inner = [row[1:-1] for row in focus_look[1:-1]]
    check("inside its edge the button looks as before", inner == [row[1:-1] for row in plain[1:-1]])
    check("unfocused it had no such edge", {colour for _, colour in edge(plain)} != {NAVY, WHITE})

    # The Menu key and Shift+F10 open the context menu: a window of its own, above the others.
    windows_before = len(window_ids(player))
    for keys in (["Menu"], ["shift+F10"]):
        key(*keys)
        check(f"{keys[0]} opens the context menu", until(lambda: len(window_ids(player)) > windows_before, 5))
        key("Escape")
        check(f"Escape closes the menu {keys[0]} opened", until(lambda: len(window_ids(player)) == windows_before, 5))
    check("the focus stays on Open", focus_name() == "Otevřít", focus_name())

    # Space runs the focused control: Open shows the dialog with its filter as given.
    key("space")
    dialog = until(lambda: next((w for w in (application().getChildAtIndex(i) for i in range(application().childCount))
                                 if w is not None and w.getRoleName() == "dialog" and "showing" in states(w)), None))
    if check("Space on Open shows the open dialog", dialog is not None):
        combos = [n for n in nodes(dialog) if n.getRoleName() == "combo box"]
        texts = []
        for c in combos:
            try:
                t = c.queryText()
                texts.append(t.getText(0, t.characterCount))
            except NotImplementedError:
                texts.append(c.name)
            texts += [c.getChildAtIndex(0).getChildAtIndex(i).name for i in range(c.getChildAtIndex(0).childCount)
                      ] if c.childCount else []
        check('the filter reads "Media soubory", no pattern list', "Media soubory" in texts and
              not any("*." in t for t in texts), texts)
        key("Escape")
        check("Escape cancels the dialog", until(lambda: not any(
            w is not None and w.getRoleName() == "dialog" and "showing" in states(w)
            for w in (application().getChildAtIndex(i) for i in range(application().childCount))), 10))

    # ---- the file dialog leaves no file of its own ----------------------------------
    run_action(control("Přehrávač", "Zavřít"), "Press")
    check("Zavřít's action ends the program", until(lambda: player.poll() is not None, 10) and player.returncode == 0,
          player.poll())
    # GStreamer keeps its plugin registry in the cache folder; that is the library's own.
    left = [os.path.relpath(os.path.join(d, f), home) for d, _, files in os.walk(home) for f in files]
    check("the program and the file dialog wrote nothing in the config folder",
          not [f for f in left if f.startswith(".config")] and not os.path.exists(os.path.join(home, "QtProject.conf")),
          left)

    # ---- the focus look at scale 2 ------------------------------------------------------
    scaled = start_program(scale=2)
    if until(lambda: showing("Přehrávač"), 20):
        until(lambda: focus_name() == "Minimalizovat", 5)
        key("Tab")
        until(lambda: focus_name() == "Zavřít", 5)
        close = control("Přehrávač", "Zavřít")
        # The reader is told places in the toolkit's pixels; the screen has twice as many.
        cx, cy, cw, ch = (2 * v for v in extents(close))
        grid = pixels(cx, cy, cw, ch)
        check("at scale 2 the close picture is 30 x 22 pixels", (cw, ch) == (30, 22), (cw, ch))
        ring = [grid[r][c] for r in range(ch) for c in range(cw) if min(r, c, ch - 1 - r, cw - 1 - c) < 2]
        check("at scale 2 its focus look is two pixels wide, each navy or white, unblended",
              ring and all(colour in (NAVY, WHITE) for colour in ring), set(ring) - {NAVY, WHITE})
        blocks = all(grid[r][c] == grid[r - r % 2][c - c % 2] for r in range(ch) for c in range(cw)
                     if min(r, c, ch - 1 - r, cw - 1 - c) < 2)
        check("at scale 2 its dots are whole 2 x 2 blocks", blocks)
    else:
        check("the program starts at scale 2", False)
    stop(scaled)
finally:
    for p in reversed(procs):
        stop(p)
    shutil.rmtree(tmp, ignore_errors=True)

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
