#!/usr/bin/env python3
"""The real window under a virtual X server.

    window_test.py probe PROBE      keys, pointer, buttons, scaling, letterbox, idle load
    window_test.py player CELOVIEW  plays a small animation, pauses, resumes, leaves

Each run starts its own Xvfb (1280 x 1024) on a free display, drives the
program with xdotool and reads the screen with ImageMagick's import. Screen
shots are left in the working directory for a look by eye. Exits 77 (skipped)
when one of those tools is missing.
"""
import os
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
        # Without a graphics card the GL renderer is a software emulation
        # that runs dozens of threads; SDL's own software renderer is the
        # lighter stand-in for what a card does.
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

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=20)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=20).stdout
        check(len(raw) == SCREEN_W * SCREEN_H * 3, "unexpected screen shot size")
        return Shot(raw)


class Shot:
    def __init__(self, raw):
        self.raw = raw

    def at(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.raw[i:i + 3])


STARTED = []  # every program started, so that a failed run leaves none behind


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


def start_probe(x, probe, env=None, check_pointer=True):
    """Starts the probe, puts the pointer on screen pixel (10, 10) and the focus on it."""
    prog = Program([probe], env or x.env)
    prog.wait_line("ready")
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
        check_probe_picture(x.shot("probe-window.png"), ox, oy, 3, 3.6, "window")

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
        check_probe_picture(x.shot("probe-unfullscreen.png"), ox, oy, 3, 3.6, "after full screen")
        x.xdo("key", "ctrl+q")
        check(prog.finish(5) == 0, "probe did not end cleanly")

        # The settings: square pixels at twice the size.
        prog, wid, (ox, oy, w, h), n = start_probe(x, probe, dict(x.env, CELO_SCALE="2", CELO_ASPECT="0"))
        check((w, h) == (640, 400), f"CELO_SCALE=2 CELO_ASPECT=0: window is {w} x {h}, expected 640 x 400")
        check_probe_picture(x.shot("probe-scale2.png"), ox, oy, 2, 2, "CELO_SCALE=2")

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


# ---- the player ----------------------------------------------------------------

# The fixture: left half red above green, the same in every frame; the right
# half one colour a frame, in turn blue, yellow, cyan, magenta.
FRAME_COLOURS = [(0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]


def fli_fixture(path):
    palette = bytearray(768)
    for index, rgb in ((1, (63, 0, 0)), (2, (0, 63, 0)), (10, (0, 0, 63)), (11, (63, 63, 0)),
                       (12, (0, 63, 63)), (13, (63, 0, 63))):
        palette[3 * index:3 * index + 3] = bytes(rgb)

    def picture(k):  # byte-run lines: 160 pixels of the left colour, 160 of the right
        rows = []
        for y in range(200):
            left, right = (1 if y < 100 else 2), 10 + k
            rows.append(bytes([4, 127, left, 33, left, 127, right, 33, right]))
        return b"".join(rows)

    def chunk(kind, data):
        if len(data) % 2:
            data += b"\0"
        return struct.pack("<IH", 6 + len(data), kind) + data

    def frame(chunks):
        body = b"".join(chunks)
        return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body

    colours = chunk(11, struct.pack("<HBB", 1, 0, 0) + bytes(palette))
    frames = [frame([colours, chunk(15, picture(0))])]
    frames += [frame([chunk(15, picture(k))]) for k in range(1, 4)]
    frames.append(frame([chunk(15, picture(0))]))  # the ring frame
    body = b"".join(frames)
    header = bytearray(128)
    struct.pack_into("<IHHHHHHH", header, 0, 128 + len(body), 0xAF11, 4, 320, 200, 8, 3, 5)
    struct.pack_into("<I", header, 28, 128)
    with open(path, "wb") as f:
        f.write(bytes(header) + body)


def run_player(celoview):
    x = XServer()
    try:
        fli_fixture("window-fixture.fli")
        prog = Program([celoview, "window-fixture.fli"], x.env)
        wid = x.wait_window("celoview")
        ox, oy, w, h = x.geometry(wid)
        check((w, h) == (960, 720), f"window is {w} x {h}, expected 960 x 720")
        x.xdo("mousemove", "--window", wid, 480, 360)
        x.xdo("windowfocus", "--sync", wid)

        def right_colour(shot):
            return shot.at(ox + 720, oy + 360)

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

        # Space pauses: the picture stands still.
        x.xdo("key", "space")
        time.sleep(0.4)
        held = right_colour(x.shot("player-paused.png"))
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
        shot = x.shot("player-after-fullscreen.png")
        check(shot.at(ox + 2, oy + 2) == RED, "picture lost after full screen on and off")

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


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("probe", "player"):
        print(__doc__)
        return 2
    missing = [t for t in ("Xvfb", "xdotool", "import", "convert") if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    def give_up(signum, frame):
        raise Failure("stopped: " + ("took longer than 45 s" if signum == signal.SIGALRM else "terminated"))
    # Ends the run through the clean-up paths, so no server or program is left behind.
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(45)
    try:
        (run_probe if sys.argv[1] == "probe" else run_player)(sys.argv[2])
    except Failure as e:
        print("FAILED: " + str(e))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
