#!/usr/bin/env python3
"""The real window under a virtual X server.

    window_test.py probe PROBE      keys, pointer, buttons, scaling, letterbox, idle load
    window_test.py player CELOVIEW  plays a small animation, pauses, resumes, leaves
    window_test.py pace CELOVIEW    at speed 0 every frame is shown once, in order, at 70 a second
    window_test.py idle CELORAMA CELOVIEW
                                    waiting programs sleep: CPU over 10 s in each waiting state
    window_test.py close CELORAMA   closing the window asks at once wherever the editor waits
    window_test.py lost CELORAMA    a lost display (window destroyed, server gone) leaves no work folder
    window_test.py title CELORAMA   the title follows the file given, the frame, a change and Ctrl+S
    window_test.py zoom PROBE       the view's zoom: wheel, keys, the pointer's pixel, the middle drag

Each run starts its own Xvfb (1280 x 1024) on a free display, drives the
program with xdotool and reads the screen with ImageMagick's import. Screen
shots are left in the working directory for a look by eye. Exits 77 (skipped)
when one of those tools is missing.
"""
import ctypes
import ctypes.util
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
SCREEN_W, SCREEN_H = 1280, 1024

RED, GREEN, WHITE, BLACK = (255, 0, 0), (0, 255, 0), (255, 255, 255), (0, 0, 0)
# The 6-bit level v is shown as (v << 2) | (v >> 4): (32, 16, 48) -> (130, 65, 195).
VIOLET = (130, 65, 195)


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class XServer:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.time() + 10
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        check(number.strip().isdigit(), "Xvfb did not start")
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "CELO_SCALE", "CELO_ASPECT", "CELO_FULLSCREEN"):
            self.env.pop(name, None)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env["SDL_VIDEODRIVER"] = "x11"
        # No graphics card: the window is drawn through its own surface, as
        # the backend does wherever no card draws (asked for here, so the
        # tests take that path whatever OpenGL the machine has).
        self.env["SDL_RENDER_DRIVER"] = "software"
        # In a sanitizer build: the display libraries (session bus, the X
        # libraries SDL unloads at exit) keep a few blocks to the end, out of
        # our reach. The headless tests check our own code for leaks.
        self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))

    def stop(self):
        if self.proc.poll() is not None:
            return
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def xdo(self, *args):
        try:
            out = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                 timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure(f"xdotool {' '.join(map(str, args))}: no answer within 15 s")
        check(out.returncode == 0, f"xdotool {' '.join(map(str, args))}: {out.stderr.strip()}")
        return out.stdout

    def wait_window(self, name):
        return self.xdo("search", "--sync", "--onlyvisible", "--name", f"^{name}$").split()[0]

    def geometry(self, wid):
        """(x, y, w, h) of a window on the screen."""
        vals = {}
        for line in self.xdo("getwindowgeometry", "--shell", wid).splitlines():
            key, _, val = line.partition("=")
            vals[key] = int(val) if val.lstrip("-").isdigit() else val
        return vals["X"], vals["Y"], vals["WIDTH"], vals["HEIGHT"]

    def close_window(self, wid):
        """Asks the window to close, as a window manager does (WM_DELETE_WINDOW)."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        check(d, "cannot open the display to close the window")
        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = int(wid)
        ev.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(d, int(wid), 0, 0, ctypes.byref(ev))
        x11.XFlush(d)
        x11.XCloseDisplay(d)

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=20)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=20).stdout
        check(len(raw) == SCREEN_W * SCREEN_H * 3, "unexpected screen shot size")
        return Shot(raw)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Shot:
    def __init__(self, raw):
        self.raw = raw

    def at(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.raw[i:i + 3])

    def crop(self, x, y, w, h):
        """The pixels of a rectangle, row by row, for comparisons."""
        return b"".join(self.raw[((y + r) * SCREEN_W + x) * 3:((y + r) * SCREEN_W + x + w) * 3] for r in range(h))


STARTED = []  # every program started, so that a failed run leaves none behind
FOLDERS = []  # every folder made for a program, removed when the run ends

# How long a program may take to put up its first picture: a sanitized build
# on a loaded machine starts slowly, so this is a bound, not a pace.
FIRST_PICTURE_S = 20.0


class Program:
    """A program under test with its standard output collected line by line."""

    def __init__(self, cmd, env):
        STARTED.append(self)
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=self.errors, text=True)
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.strip())
                self.cond.notify_all()

    def wait_line(self, line, timeout=5.0, start=0):
        """Waits until `line` appears at or after index `start`; returns its index."""
        deadline = time.time() + timeout
        with self.cond:
            while True:
                if line in self.lines[start:]:
                    return self.lines.index(line, start)
                left = deadline - time.time()
                check(left > 0 and self.proc.poll() is None or line in self.lines[start:],
                      f"expected {line!r}, got {self.lines[start:]}")
                self.cond.wait(min(left, 0.1) if left > 0 else 0.01)

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().strip()

    def count(self):
        with self.cond:
            return len(self.lines)

    def finish(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure(f"{self.proc.args[0]} did not end within {timeout} s")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    """Voluntary context switches of all the process's threads: how often it slept and woke."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        with open(status) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    total += int(line.split()[1])
    return total


def load(pids, seconds):
    """Share of a core and wakeups a second of each process over the next `seconds`."""
    before = [(cpu_seconds(p), wakeups(p)) for p in pids]
    time.sleep(seconds)
    return [((cpu_seconds(p) - c) / seconds, (wakeups(p) - w) / seconds) for p, (c, w) in zip(pids, before)]


# ---- the input probe ---------------------------------------------------------

# xdotool key names and the codes the program must read for them. Alt+Return
# is taken by the window (full screen on, then off again) and gives no code.
KEYS = [
    ("space", 32), ("Return", 13), ("KP_Enter", 13), ("Escape", 27), ("BackSpace", 8), ("Tab", 9),
    ("F1", 315), ("F10", 324), ("F11", 389), ("F12", 390),
    ("Home", 327), ("Up", 328), ("Prior", 329), ("Left", 331), ("Right", 333), ("End", 335),
    ("Down", 336), ("Next", 337), ("Insert", 338), ("Delete", 339),
    ("KP_Up", 328), ("KP_Left", 331), ("KP_Delete", 339),  # keypad, num lock off
    ("ctrl+a", 1), ("ctrl+z", 26), ("ctrl+F5", 256 + 98), ("ctrl+Left", 256 + 115),
    ("shift+F1", 256 + 84), ("shift+a", 65), ("alt+F9", 256 + 112), ("alt+x", 256 + 45),
    ("alt+Return", None), ("alt+Return", None),
]
TYPED = "aZ1~;/"


def check_probe_picture(shot, ox, oy, scale_x, scale_y, label):
    """The probe's picture at window origin (ox, oy), pixels scale_x wide, scale_y tall."""
    def px(x, y):  # centre of screen pixel (x, y)
        return shot.at(ox + int((x + 0.5) * scale_x), oy + int((y + 0.5) * scale_y))
    cases = [((5, 5), RED), ((159, 99), RED), ((5, 100), GREEN), ((159, 199), GREEN),
             ((160, 0), VIOLET), ((319, 199), VIOLET), ((10, 10), WHITE), ((9, 10), RED),
             ((11, 10), RED), ((10, 9), RED), ((10, 11), RED)]
    for (x, y), want in cases:
        got = px(x, y)
        check(got == want, f"{label}: screen pixel ({x}, {y}) shows {got}, expected {want}")


def wait_probe_picture(x, path, ox, oy, scale_x, scale_y, label, timeout=FIRST_PICTURE_S):
    """Waits until the window shows the probe's picture; returns how long that took."""
    start = time.time()
    while True:
        try:
            check_probe_picture(x.shot(path), ox, oy, scale_x, scale_y, label)
            return time.time() - start
        except Failure:
            if time.time() - start > timeout:
                raise


def start_probe(x, probe, env=None, check_pointer=True):
    """Starts the probe, puts the pointer on screen pixel (10, 10) and the focus on it."""
    prog = Program([probe], env or x.env)
    prog.wait_line("ready", timeout=FIRST_PICTURE_S)
    wid = x.wait_window("window-probe")
    geo = x.geometry(wid)
    x.xdo("mousemove", "--window", wid, int(10.5 * geo[2] / 320), int(10.5 * geo[3] / 200))
    x.xdo("windowfocus", "--sync", wid)
    return prog, wid, geo, prog.wait_line("mouse 20 10 0") if check_pointer else prog.count()


def run_probe(probe):
    x = XServer()
    try:
        prog, wid, (ox, oy, w, h), n = start_probe(x, probe)
        # 1280 x 1024 fits 3 x (320 x 240): 960 x 720, each pixel 3 wide and 3.6 tall.
        check((w, h) == (960, 720), f"window is {w} x {h}, expected 960 x 720")
        # The first picture goes up with the window; give it the time a screen shot takes.
        shown_after = wait_probe_picture(x, "probe-window.png", ox, oy, 3, 3.6, "window")
        if shown_after > 0.5:
            print(f"the first picture showed after {shown_after:.2f} s")

        # Pointer: window positions to driver units (x doubled), buttons.
        for (wx, wy), line in (((959, 719), "mouse 638 199 0"), ((0, 0), "mouse 0 0 0"),
                               ((481, 361), "mouse 320 100 0")):
            x.xdo("mousemove", "--window", wid, wx, wy)
            n = prog.wait_line(line, start=n)
        x.xdo("mousedown", 1)
        n = prog.wait_line("mouse 320 100 1", start=n)
        x.xdo("mouseup", 1)
        n = prog.wait_line("mouse 320 100 0", start=n)
        # A right click whose press and release arrive together is still seen.
        x.xdo("click", 3)
        n = prog.wait_line("mouse 320 100 2", start=n)
        n = prog.wait_line("mouse 320 100 0", start=n)

        # Idle: the probe polls without pause; the window must not hold a core.
        time.sleep(0.3)
        before = cpu_seconds(prog.proc.pid)
        time.sleep(1.5)
        load = (cpu_seconds(prog.proc.pid) - before) / 1.5
        check(load < 0.5, f"idle polling uses {load:.0%} of a core")

        # Keys: typed text, then the named keys, then Ctrl+Q to end the probe.
        start = prog.count()
        x.xdo("type", "--delay", 20, TYPED)
        x.xdo("key", "--delay", 20, *[k for k, _ in KEYS], "ctrl+q")
        end = prog.wait_line("key 17", start=start)
        check(prog.finish(5) == 0, "probe did not end cleanly")
        got = [int(l.split()[1]) for l in prog.lines[start:end + 1] if l.startswith("key ")]
        expected = [ord(c) for c in TYPED] + [c for _, c in KEYS if c is not None] + [17]
        check(got == expected, f"keys read {got}, expected {expected}")

        prog, wid, (ox, oy, w, h), n = start_probe(x, probe)
        # A key held down repeats.
        x.xdo("keydown", "Right")
        time.sleep(1.2)
        x.xdo("keyup", "Right")
        time.sleep(0.3)
        held = prog.lines[n + 1:]
        check(len(held) >= 3 and set(held) == {"key 333"}, f"holding Right gave {held}")
        n = prog.count()
        # The program moves the pointer to driver (201, 50): screen pixel (100, 50).
        x.xdo("key", "w")
        n = prog.wait_line("key 119", start=n)
        n = prog.wait_line("mouse 201 50 0", start=n)
        deadline = time.time() + 3
        while True:
            loc = dict(kv.split(":") for kv in x.xdo("getmouselocation").split()[:2])
            at = (int(loc["x"]) - ox, int(loc["y"]) - oy)
            if at == (301, 181) or time.time() > deadline:
                break
            time.sleep(0.05)
        check(at == (301, 181), f"pointer warped to {at} in the window, expected (301, 181)")
        # The warp's own motion does not change what the program set.
        time.sleep(0.3)
        check(prog.lines[n:] == ["mouse 201 50 0"], f"after the warp the probe read {prog.lines[n:]}")

        # Resized to a square the picture keeps its shape, letterboxed:
        # 800 x 600 in the middle, black above and below.
        x.xdo("windowsize", "--sync", wid, 800, 800)
        time.sleep(0.5)
        ox, oy, w, h = x.geometry(wid)
        check((w, h) == (800, 800), f"window did not resize ({w} x {h})")
        # The picture follows once the program has read the resize.
        wait_probe_picture(x, "probe-letterbox.png", ox, oy + 100, 2.5, 3.0, "letterbox")
        shot = x.shot("probe-letterbox.png")
        check_probe_picture(shot, ox, oy + 100, 2.5, 3.0, "letterbox")
        for bx, by in ((5, 5), (400, 95), (795, 705), (400, 795)):
            check(shot.at(ox + bx, oy + by) == BLACK, f"letterbox bar at ({bx}, {by}) is not black")
        # A pointer over the bar above the picture is at its top edge.
        x.xdo("mousemove", "--window", wid, 400, 50)
        n = prog.wait_line("mouse 320 0 0", start=n)
        x.xdo("key", "ctrl+q")
        check(prog.finish(5) == 0, "probe did not end cleanly")

        # Started full screen, Alt+Enter brings back the window of the
        # automatic size. (Full screen itself is the window manager's doing;
        # the bare X server here has none, so only the way back is checked.)
        prog, wid, (ox, oy, w, h), n = start_probe(x, probe, dict(x.env, CELO_FULLSCREEN="1"), False)
        x.xdo("key", "alt+Return")
        deadline = time.time() + 3
        while x.geometry(wid)[2:] != (960, 720) and time.time() < deadline:
            time.sleep(0.05)
        ox, oy, w, h = x.geometry(wid)
        check((w, h) == (960, 720), f"after Alt+Enter the window is {w} x {h}, expected 960 x 720")
        time.sleep(0.3)
        wait_probe_picture(x, "probe-unfullscreen.png", ox, oy, 3, 3.6, "after full screen")
        x.xdo("key", "ctrl+q")
        check(prog.finish(5) == 0, "probe did not end cleanly")

        # The settings: square pixels at twice the size.
        prog, wid, (ox, oy, w, h), n = start_probe(x, probe, dict(x.env, CELO_SCALE="2", CELO_ASPECT="0"))
        check((w, h) == (640, 400), f"CELO_SCALE=2 CELO_ASPECT=0: window is {w} x {h}, expected 640 x 400")
        wait_probe_picture(x, "probe-scale2.png", ox, oy, 2, 2, "CELO_SCALE=2")

        # The display server goes away, here while the window is full screen
        # (leaving that waits for the server's answer): the program ends,
        # with the X library's message, instead of waiting for ever.
        x.xdo("key", "alt+Return")
        time.sleep(0.3)
        x.stop()
        try:
            prog.proc.wait(5)
        except subprocess.TimeoutExpired:
            raise Failure("the probe did not end after the display server went away")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


def run_zoom(probe):
    """The view's zoom in the window: the wheel and Ctrl+=, Ctrl+-, Ctrl+0 reach the program, the
    pointer it reads is the picture pixel under the pointer, the window shows the picture magnified,
    and the middle button drags it without the program seeing a button."""
    x = XServer()
    try:
        prog, wid, (ox, oy, w, h), n = start_probe(x, probe)
        check((w, h) == (960, 720), f"window is {w} x {h}, expected 960 x 720")
        wait_probe_picture(x, "zoom-1x.png", ox, oy, 3, 3.6, "1x")

        def to(px, py):
            """The window point over screen pixel (px, py)."""
            return int((px + 0.5) * 3), int((py + 0.5) * 3.6)

        x.xdo("mousemove", "--window", wid, *to(100, 60))
        n = prog.wait_line("mouse 200 60 0", start=n)
        # Wheel away from the user: 2x about the pointer, whose pixel stays under it.
        x.xdo("click", 4)
        n = prog.wait_line("wheel 1", start=n)
        n = prog.wait_line("zoom 2 50 30", start=n)
        x.xdo("mousemove", "--window", wid, *to(37, 151))
        n = prog.wait_line("mouse 136 105 0", start=n)
        # The right half (violet) starts at picture column 160: window column 3 * 2 * 110.
        time.sleep(0.3)
        shot = x.shot("zoom-2x.png")
        for (wx, wy), colour in (((650, 100), RED), ((670, 100), VIOLET), ((100, 490), RED), ((100, 525), GREEN)):
            check(shot.at(ox + wx, oy + wy) == colour, f"2x: window ({wx}, {wy}) is {shot.at(ox + wx, oy + wy)}, not {colour}")
        # The middle button drags the picture 20 screen pixels left (10 picture pixels at 2x).
        x.xdo("mousemove", "--window", wid, *to(200, 60))
        n = prog.wait_line("mouse 300 60 0", start=n)
        x.xdo("mousedown", 2)
        for step in (1, 2):
            x.xdo("mousemove", "--window", wid, *to(200 - 10 * step, 60))
            time.sleep(0.05)
        x.xdo("mouseup", 2)
        time.sleep(0.3)
        seen = prog.lines[n + 1:]
        check(all(not l.startswith("mouse") or l == "mouse 300 60 0" for l in seen),
              f"the program saw the drag: {seen}")
        shot = x.shot("zoom-dragged.png")
        for (wx, wy), colour in (((590, 100), RED), ((610, 100), VIOLET)):
            check(shot.at(ox + wx, oy + wy) == colour, f"dragged: window ({wx}, {wy}) is {shot.at(ox + wx, oy + wy)}, not {colour}")
        # The keys, and the view back to 1x.
        n = prog.count()
        x.xdo("key", "--delay", 50, "ctrl+equal", "ctrl+minus", "ctrl+0")
        for line in ("key 269", "key 268", "key 267", "zoom 1 0 0"):
            n = prog.wait_line(line, start=n)
        x.xdo("mousemove", "--window", wid, *to(37, 151))
        n = prog.wait_line("mouse 74 151 0", start=n)
        wait_probe_picture(x, "zoom-back.png", ox, oy, 3, 3.6, "back at 1x")
        x.xdo("key", "ctrl+q")
        check(prog.finish(5) == 0, "probe did not end cleanly")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


# ---- the player ----------------------------------------------------------------

# The fixture: left half red above green, the same in every frame; the right
# half one colour a frame, in turn blue, yellow, cyan, magenta.
FRAME_COLOURS = [(0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]


FIXTURE_PALETTE = ((1, (63, 0, 0)), (2, (0, 63, 0)), (10, (0, 0, 63)), (11, (63, 63, 0)), (12, (0, 63, 63)),
                   (13, (63, 0, 63)))


def write_fli(path, pictures):
    """An FLI file of whole byte-run frames; pictures(k) gives frame k's 200 (left, right) colour pairs
    of each row, 160 pixels each; the ring frame goes back to frame 0."""
    palette = bytearray(768)
    for index, rgb in FIXTURE_PALETTE:
        palette[3 * index:3 * index + 3] = bytes(rgb)

    def brun(rows):
        return b"".join(bytes([4, 127, left, 33, left, 127, right, 33, right]) for left, right in rows)

    def chunk(kind, data):
        if len(data) % 2:
            data += b"\0"
        return struct.pack("<IH", 6 + len(data), kind) + data

    def frame(chunks):
        body = b"".join(chunks)
        return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body

    colours = chunk(11, struct.pack("<HBB", 1, 0, 0) + bytes(palette))
    frames = [frame([colours, chunk(15, brun(pictures[0]))])]
    frames += [frame([chunk(15, brun(p))]) for p in pictures[1:]]
    frames.append(frame([chunk(15, brun(pictures[0]))]))  # the ring frame
    body = b"".join(frames)
    header = bytearray(128)
    struct.pack_into("<IHHHHHHH", header, 0, 128 + len(body), 0xAF11, len(pictures), 320, 200, 8, 3, 5)
    struct.pack_into("<I", header, 28, 128)
    with open(path, "wb") as f:
        f.write(bytes(header) + body)


def fli_fixture(path):
    write_fli(path, [[(1 if y < 100 else 2, 10 + k) for y in range(200)] for k in range(4)])


def run_player(celoview):
    x = XServer()
    try:
        fli_fixture("window-fixture.fli")
        prog = Program([celoview, "window-fixture.fli"], x.env)
        wid = x.wait_window("(.* - )?celoview")
        ox, oy, w, h = x.geometry(wid)
        check((w, h) == (960, 720), f"window is {w} x {h}, expected 960 x 720")
        x.xdo("mousemove", "--window", wid, 480, 360)
        x.xdo("windowfocus", "--sync", wid)

        def right_colour(shot):
            return shot.at(ox + 720, oy + 360)

        # The window goes up black; the first frame follows once the file is read.
        deadline = time.time() + FIRST_PICTURE_S
        while x.shot("player.png").at(ox + 2, oy + 2) != RED and time.time() < deadline:
            pass

        # Playing: the static half is exact, the other half runs through the
        # frames' colours.
        seen = set()
        for i in range(8):
            shot = x.shot("player.png" if i == 0 else "player-run.png")
            for (sx, sy), want in (((2, 2), RED), ((477, 357), RED), ((2, 363), GREEN),
                                   ((477, 717), GREEN)):
                check(shot.at(ox + sx, oy + sy) == want,
                      f"window ({sx}, {sy}) shows {shot.at(ox + sx, oy + sy)}, expected {want}")
            colour = right_colour(shot)
            check(colour in FRAME_COLOURS, f"animated half shows {colour}")
            seen.add(colour)
            if len(seen) >= 2:
                break
        check(len(seen) >= 2, "the animation does not move")
        # The title names the file and the frame shown.
        shown = x.xdo("getwindowname", wid).strip()
        check(re.fullmatch(r"window-fixture\.fli - [1-9][0-9]* / [1-9][0-9]* - celoview", shown) is not None,
              f"the player's title is {shown!r}")

        # Space pauses: the picture stands still.
        x.xdo("key", "space")
        time.sleep(0.4)
        # Under load the key may take a while to be read: paused once two
        # shots 0.3 s apart agree, then it must stay so.
        held = right_colour(x.shot("player-paused.png"))
        deadline = time.time() + 10
        while True:
            time.sleep(0.3)
            now = right_colour(x.shot("player-paused.png"))
            if now == held:
                break
            check(time.time() < deadline, "the picture does not stand still after Space")
            held = now
        for _ in range(3):
            time.sleep(0.3)
            check(right_colour(x.shot("player-paused.png")) == held, "the picture moves while paused")
        # Space again resumes.
        x.xdo("key", "space")
        deadline = time.time() + 3
        while right_colour(x.shot("player-run.png")) == held:
            check(time.time() < deadline, "playback did not resume after the second Space")

        # Full screen on and off, and the player is still there and playing.
        x.xdo("key", "alt+Return")
        time.sleep(0.4)
        x.xdo("key", "alt+Return")
        time.sleep(0.4)
        check(prog.proc.poll() is None, "celoview ended after Alt+Enter: " + prog.stderr())
        ox, oy, w, h = x.geometry(wid)
        # The picture follows once the player has read the change of size.
        deadline = time.time() + FIRST_PICTURE_S
        while True:
            begun = time.time()
            if x.shot("player-after-fullscreen.png").at(ox + 2, oy + 2) == RED:
                break
            check(begun < deadline, "picture lost after full screen on and off")

        x.xdo("key", "Escape")
        status = prog.finish(5)
        check(status == 0, f"celoview ended with status {status}: " + prog.stderr())

        # No display server to show the picture: the player says so and ends,
        # quietly, rather than playing to an invisible screen.
        dead = next(f":{n}" for n in range(4242, 4342) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        for label, env in (("no DISPLAY", {k: v for k, v in x.env.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}),
                           ("DISPLAY without a server", dict(x.env, DISPLAY=dead))):
            env.pop("SDL_VIDEODRIVER", None)
            try:
                out = subprocess.run([celoview, "window-fixture.fli"], env=env, capture_output=True, text=True,
                                     timeout=10)
            except subprocess.TimeoutExpired:
                raise Failure(f"{label}: celoview still running after 10 s")
            check(out.returncode == 0 and out.stdout == "\nVGA/MCGA display required\n" and out.stderr == "",
                  f"{label}: status {out.returncode}, printed {out.stdout!r}, errors {out.stderr!r}")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


# ---- the player at speed 0 ---------------------------------------------------------

def run_pace(celoview):
    """Every frame of a 300-frame file goes through the retrace wait once and in
    order, as headless, and the window shows them at the display's pace."""
    x = XServer()
    try:
        # Frame k: the left half split at row k % 200, the right half a colour
        # for each hundred frames; no two frames alike.
        frames = 300
        write_fli("window-long.fli", [[(1 if y < k % 200 else 2, 10 + k // 100) for y in range(200)]
                                      for k in range(frames)])
        with open("window-empty.txt", "w"):
            pass
        headless_log, window_log = "window-pace-headless.log", "window-pace.log"
        out = subprocess.run([celoview, "--script", "window-empty.txt", "/s=0", "/r=1", "window-long.fli"],
                             env=dict(x.env, CELO_PRESENT_LOG=headless_log), capture_output=True, timeout=60)
        check(out.returncode == 0, f"headless celoview ended with {out.returncode}")
        start = time.time()
        prog = Program([celoview, "/s=0", "/r=1", "window-long.fli"], dict(x.env, CELO_PRESENT_LOG=window_log))
        status = prog.finish(30)
        took = time.time() - start
        check(status == 0, f"celoview ended with status {status}: " + prog.stderr())
        with open(headless_log) as f:
            want = f.read().splitlines()
        with open(window_log) as f:
            got = f.read().splitlines()
        check(len(want) >= frames, f"headless run showed {len(want)} pictures")
        check(len(set(want[:frames])) == frames, "the fixture's frames are not all different")
        check(got == want, f"the window showed {len(got)} pictures, headless {len(want)}: "
                           f"first difference at {next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), None)}")
        # Each shown at the next 70 Hz retrace: not faster than the display.
        least = (len(want) - 2) / 70
        check(took >= least * 0.95, f"{len(want)} frames took {took:.2f} s, less than {least:.2f} s at 70 a second")
        check(took < least * 3 + 3, f"{len(want)} frames took {took:.2f} s")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


# ---- the editor ----------------------------------------------------------------------

class Editor:
    """celorama in the window with its own work and configuration folders."""

    def __init__(self, x, celorama, files=()):
        self.x = x
        self.tmp = tempfile.mkdtemp(prefix="window-editor-")
        FOLDERS.append(self.tmp)
        env = dict(x.env, TMPDIR=self.tmp, XDG_STATE_HOME=self.tmp, XDG_CONFIG_HOME=self.tmp)
        self.prog = Program([celorama, *files], env)
        self.wid = x.wait_window("celorama")
        self.ox, self.oy, self.w, self.h = x.geometry(self.wid)
        check((self.w, self.h) == (960, 720), f"window is {self.w} x {self.h}, expected 960 x 720")
        self.move(300, 190)
        x.xdo("windowfocus", "--sync", self.wid)
        # The window goes up black; what was taken before the first picture
        # would be no picture of the editor.
        self.wait_screen("editor-start.png", lambda s: s.count(0) != len(s), FIRST_PICTURE_S,
                         "the editor's first picture did not show")
        time.sleep(0.5)

    def move(self, px, py):
        """The pointer to screen pixel (px, py)."""
        self.x.xdo("mousemove", "--window", self.wid, int((px + 0.5) * 3), int((py + 0.5) * 3.6))

    def key(self, *keys):
        self.x.xdo("key", "--delay", 60, *keys)
        time.sleep(0.3)

    def screen(self, name):
        return self.x.shot(name).crop(self.ox, self.oy, self.w, self.h)

    def settled(self, name, timeout=3.0):
        """The window's screen once two shots in a row agree (the editor has got where it was sent)."""
        deadline = time.time() + timeout
        last = self.screen(name)
        while True:
            screen = self.screen(name)
            if screen == last or time.time() > deadline:
                return screen
            last = screen

    def box(self, screen):
        """The message box's part of a window screen: (95, 75)-(225, 125) in screen pixels."""
        x0, y0, x1, y1 = 95 * 3, int(75 * 3.6), 226 * 3, int(126 * 3.6)
        return b"".join(screen[(y * self.w + x0) * 3:(y * self.w + x1) * 3] for y in range(y0, y1))

    def without_cursor(self, screen, px, py):
        """The window screen with the 16 x 16 square of a cursor at screen pixel (px, py) blanked."""
        rows = bytearray(screen)
        x0, x1 = max(0, (px - 16) * 3), min(self.w, (px + 16) * 3)
        for y in range(max(0, int((py - 16) * 3.6)), min(self.h, int((py + 16) * 3.6))):
            rows[(y * self.w + x0) * 3:(y * self.w + x1) * 3] = bytes((x1 - x0) * 3)
        return bytes(rows)

    def wait_screen(self, name, pred, timeout, what):
        """The first screen that pred accepts, from a shot begun within timeout s."""
        deadline = time.time() + timeout
        while True:
            # A shot takes its own while under load: what counts is when it began.
            begun = time.time()
            screen = self.screen(name)
            if pred(screen):
                return screen
            check(begun < deadline, what)

    def work_folders(self):
        return glob.glob(os.path.join(self.tmp, "celorama-*")) + glob.glob(os.path.join(self.tmp, "celorama", "celorama-*"))


def run_close(celorama):
    x = XServer()
    try:
        def title(ed):
            pass

        def panel(ed):
            ed.key("Return", "F1")

        def message(ed):
            ed.key("Return", "F4")   # no frames to play: a message box

        def stroke(ed):
            ed.key("Return")
            ed.move(100, 150)
            x.xdo("mousedown", 1)
            for px in range(105, 160, 5):
                ed.move(px, 150 + (px % 20))
            time.sleep(0.3)
            # The brush hides the cursor while it draws; it comes back when
            # the stroke ends, which the release in the question does.
            ed.cursor_at = (155, 165)

        def playback(ed):
            ed.key("Return")
            for i in range(3):
                ed.move(20 + 20 * i, 20)
                x.xdo("click", 1)
                ed.key("F5")
            ed.move(300, 190)
            ed.key("F4")
            time.sleep(0.5)

        for setup in (title, panel, message, stroke, playback):
            name = setup.__name__
            ed = Editor(x, celorama)
            setup(ed)
            before = ed.screen(f"close-{name}-before.png") if setup is playback else ed.settled(f"close-{name}-before.png")
            # Two closes: one question.
            sent = time.time()
            x.close_window(ed.wid)
            x.close_window(ed.wid)
            ed.wait_screen(f"close-{name}-asked.png", lambda s: ed.box(s) != ed.box(before), 1.5,
                           f"{name}: no question within 1.5 s of the close")
            asked_after = time.time() - sent
            if setup is stroke:
                x.xdo("mouseup", 1)
            ed.key("Escape")
            if setup is playback:
                # Back to playing: the question goes and the frames move on.
                first = ed.wait_screen(f"close-{name}-after.png", lambda s: ed.box(s) == ed.box(before), 1.5,
                                       f"{name}: the question stayed after CANCEL")
                ed.wait_screen(f"close-{name}-after.png", lambda s: s != first, 3,
                               f"{name}: playback did not go on after CANCEL")
            elif setup is stroke:
                ed.wait_screen(f"close-{name}-after.png",
                               lambda s: ed.without_cursor(s, *ed.cursor_at) == ed.without_cursor(before, *ed.cursor_at),
                               1.5, f"{name}: after CANCEL the window does not show what it showed before")
            else:
                ed.wait_screen(f"close-{name}-after.png", lambda s: s == before, 1.5,
                               f"{name}: after CANCEL the window does not show what it showed before")
            check(ed.prog.proc.poll() is None, f"{name}: the editor ended on CANCEL")
            # Closed again and answered OK: a clean end.
            x.close_window(ed.wid)
            ed.wait_screen(f"close-{name}-again.png", lambda s: ed.box(s) != ed.box(before), 1.5,
                           f"{name}: no question on the second close")
            ed.key("Return")
            status = ed.prog.finish(5)
            check(status == 0, f"{name}: OK ended the editor with {status}: {ed.prog.stderr()}")
            check(not ed.work_folders(), f"{name}: work folder left: {ed.work_folders()}")
            print(f"{name}: asked within {asked_after:.2f} s")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


def run_idle(celorama, celoview):
    """A waiting program sleeps: below 1 % of a core over 10 s, and few wakeups."""
    x = XServer()
    try:
        fli_fixture("window-fixture.fli")
        ed = Editor(x, celorama)
        player = Program([celoview, "window-fixture.fli"], x.env)
        pwid = x.wait_window("(.* - )?celoview")
        x.xdo("windowfocus", "--sync", pwid)
        x.xdo("key", "space")   # paused
        time.sleep(0.5)
        results = []
        (title_load, player_load) = load([ed.prog.proc.pid, player.proc.pid], 10)
        results += [("editor in the title box", title_load), ("celoview paused", player_load)]
        # Closing the paused player's window ends it at once.
        x.close_window(pwid)
        check(player.finish(3) == 0, "celoview did not end when its window was closed")
        x.xdo("windowfocus", "--sync", ed.wid)
        ed.key("Return")
        results.append(("editor in the main loop", load([ed.prog.proc.pid], 10)[0]))
        ed.key("F1")
        results.append(("editor in the main panel", load([ed.prog.proc.pid], 10)[0]))
        for what, (cpu, wake) in results:
            print(f"{what}: {cpu:.2%} of a core, {wake:.0f} wakeups a second")
        for what, (cpu, wake) in results:
            check(cpu < 0.01, f"{what} uses {cpu:.2%} of a core")
            check(wake < 100, f"{what} wakes {wake:.0f} times a second")
        ed.key("Escape", "Escape", "Return")
        check(ed.prog.finish(5) == 0, "the editor did not end through EXIT")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


def run_lost(celorama):
    """The window destroyed from outside, then the display server gone: the
    editor ends and its work folder, with the animation in it, goes too."""
    for how in ("window destroyed", "server gone"):
        x = XServer()
        ed = None
        try:
            ed = Editor(x, celorama)
            ed.key("Return")
            ed.move(60, 60)
            x.xdo("click", 1)
            ed.key("F5")   # a frame in the work file
            check(len(ed.work_folders()) == 1, f"{how}: no work folder while running")
            if how == "window destroyed":
                x.xdo("windowkill", ed.wid)
            else:
                x.stop()
            ed.prog.finish(10)
            check(not ed.work_folders(), f"{how}: the work folder was left: {ed.work_folders()}")
        finally:
            if ed:
                ed.prog.kill()
            x.stop()


def run_title(celorama):
    """The window's title: the name of the file given, the frame, the mark of a change, gone after Ctrl+S."""
    x = XServer()
    try:
        fli_fixture("walk.fli")
        ed = Editor(x, celorama, [os.path.abspath("walk.fli")])

        def expect(title, what):
            deadline = time.time() + 3
            while True:
                shown = x.xdo("getwindowname", ed.wid).strip()
                if shown == title:
                    return
                check(time.time() < deadline, f"{what}: the title is {shown!r}, not {title!r}")
                time.sleep(0.05)

        expect("celorama", "the title box")
        ed.key("Return")
        expect("walk.fli - 1 / 4 - BRUSH 60 - celorama", "the file given")
        ed.key("Right")
        expect("walk.fli - 2 / 4 - BRUSH 60 - celorama", "a step")
        ed.move(100, 100)
        x.xdo("click", 1)
        ed.key("F5")
        expect("walk.fli * - 2 / 4 - BRUSH 60 - celorama", "a shot")
        ed.key("ctrl+s", "Return")
        expect("walk.fli - 2 / 4 - BRUSH 60 - celorama", "saved with Ctrl+S")
        ed.key("F9")
        status = ed.prog.finish(5)
        check(status == 0, f"F9 ended the editor with {status}: {ed.prog.stderr()}")
    finally:
        for p in STARTED:
            p.kill()
        x.stop()


MODES = {"probe": (run_probe, 1, 45), "player": (run_player, 1, 45), "pace": (run_pace, 1, 45),
         "close": (run_close, 1, 80), "idle": (run_idle, 2, 80), "lost": (run_lost, 1, 45),
         "title": (run_title, 1, 45), "zoom": (run_zoom, 1, 45)}


def main():
    mode = MODES.get(sys.argv[1]) if len(sys.argv) > 1 else None
    if not mode or len(sys.argv) != 2 + mode[1]:
        print(__doc__)
        return 2
    missing = [t for t in ("Xvfb", "xdotool", "import", "convert") if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    run, _, limit = mode
    def give_up(signum, frame):
        raise Failure("stopped: " + (f"took longer than {limit} s" if signum == signal.SIGALRM else "terminated"))
    # Ends the run through the clean-up paths, so no server or program is left behind.
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(limit)
    try:
        run(*sys.argv[2:])
    except Failure as e:
        print("FAILED: " + str(e))
        return 1
    finally:
        for p in STARTED:
            p.kill()
        for folder in FOLDERS:
            shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
