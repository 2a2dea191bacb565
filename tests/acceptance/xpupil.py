"""A pupil at a real X screen: a private Xvfb with openbox, the drill program
started in fresh folders, and the eyes (screenshots) and hands (xdotool keys,
typing and mouse clicks) to use it.

Python 3 standard library only; the X tools are called through subprocess.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

SCREEN_W, SCREEN_H = 1280, 1024
CLIENT_W, CLIENT_H = 992, 654

MAIN_TITLE = "１００マス計算≪Ver　1.00≫"

GREEN = (0, 128, 0)
WHITE = (255, 255, 255)
ORANGE = (255, 128, 64)      # the focused answer cell
YELLOW = (255, 255, 0)       # the running-time labels
CROSS_YELLOW = (255, 255, 155)


class Skip(Exception):
    """The machine lacks what the suite needs; the suite is skipped."""


class Failure(Exception):
    """A check of a scenario failed."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def required_tools():
    """Raise Skip naming the first missing tool."""
    for tool, package in (("Xvfb", "Xvfb"), ("openbox", "openbox"), ("xdotool", "xdotool"),
                          ("import", "import (ImageMagick)"), ("xprop", "xprop (x11-utils)"),
                          ("xwininfo", "xwininfo (x11-utils)")):
        if shutil.which(tool) is None:
            raise Skip(f"{package} not installed")


def near(a, b, tolerance=24):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


# --------------------------------------------------------------------------
# Screenshots

class Shot:
    """An RGB picture of part of the screen, (left, top) its screen origin."""

    def __init__(self, width, height, data, left=0, top=0):
        self.width, self.height, self.data = width, height, data
        self.left, self.top = left, top

    @classmethod
    def from_ppm(cls, raw, left=0, top=0):
        # P6 <w> <h> <max> then the bytes; header fields are separated by
        # white space (ImageMagick puts each on its own line).
        fields = []
        pos = 0
        while len(fields) < 4:
            m = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(raw, pos)
            if not m:
                raise Failure("unreadable screenshot")
            fields.append(m.group(2))
            pos = m.end()
        pos += 1  # the single white space byte after the maximum value
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure(f"unexpected screenshot format {fields[0]!r} max {fields[3]!r}")
        w, h = int(fields[1]), int(fields[2])
        data = raw[pos:pos + 3 * w * h]
        if len(data) != 3 * w * h:
            raise Failure("short screenshot")
        return cls(w, h, data, left, top)

    def at(self, x, y):
        """Colour at screen position (x, y)."""
        x -= self.left
        y -= self.top
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def count(self, x, y, w, h, predicate, step=1):
        """Pixels of the screen rectangle for which predicate(colour) holds, and all pixels."""
        hits = total = 0
        for yy in range(y, y + h, step):
            for xx in range(x, x + w, step):
                total += 1
                if predicate(self.at(xx, yy)):
                    hits += 1
        return hits, total

    def row_bytes(self, y):
        y -= self.top
        return self.data[3 * y * self.width:3 * (y + 1) * self.width]

    def save_png(self, path):
        rows = b"".join(b"\x00" + self.data[3 * y * self.width:3 * (y + 1) * self.width]
                        for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows, 3))
               + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


# --------------------------------------------------------------------------
# The X server and its window manager

def _regex_literal(text):
    return "^" + "".join("\\" + ch if ch in ".^$*+?()[]{}|\\" else ch for ch in text) + "$"


class Display:
    """A private Xvfb with openbox on the first free display of :40 to :79."""

    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.number = None
        self.xvfb = None
        self.wm = None
        self.env = None

    def start(self):
        for n in range(40, 80):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            log = open(os.path.join(self.log_dir, "xvfb.log"), "wb")
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
                                     "-nolisten", "tcp"],
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None:
                if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    break
                time.sleep(0.05)
            if proc.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{n}"):
                self.number, self.xvfb = n, proc
                break
            # Someone took the display in the meantime: try the next one.
            if proc.poll() is None:
                proc.terminate()
                proc.wait(5)
        else:
            raise Skip("no free X display between :40 and :79")

        self.env = dict(os.environ)
        self.env["DISPLAY"] = f":{self.number}"
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY"):
            self.env.pop(name, None)
        # The socket appears a little before the server takes clients.
        self.poll(lambda: self.xdotool("getdisplaygeometry", check=False).returncode == 0, 10,
                  f"Xvfb :{self.number} does not take clients")
        wm_log = open(os.path.join(self.log_dir, "openbox.log"), "wb")
        for _ in range(3):
            self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=wm_log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
            # openbox is ready once it publishes the desktop properties.
            try:
                self.poll(lambda: self.wm.poll() is not None
                          or self.xdotool("get_desktop", check=False).returncode == 0, 10, "")
            except Failure:
                pass
            if self.wm.poll() is None and self.xdotool("get_desktop", check=False).returncode == 0:
                return
            self.stop_process(self.wm)
        raise Failure("openbox did not start (see openbox.log)")

    @staticmethod
    def stop_process(proc):
        if proc is not None and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)

    def stop(self):
        self.stop_process(self.wm)
        self.stop_process(self.xvfb)

    # -- tools

    def run(self, args, check=True, timeout=20, capture=True):
        try:
            result = subprocess.run(args, env=self.env, timeout=timeout,
                                    stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                                    stderr=subprocess.PIPE if capture else subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise Failure(f"{args[0]} did not return within {timeout} s")
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace').strip()}")
        return result

    def xdotool(self, *args, check=True):
        return self.run(["xdotool", *args], check=check)

    @staticmethod
    def poll(condition, timeout, message, interval=0.05):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() >= deadline:
                raise Failure(message)
            time.sleep(interval)

    # -- windows

    def visible_windows(self, title):
        r = self.xdotool("search", "--onlyvisible", "--name", _regex_literal(title), check=False)
        return [w for w in r.stdout.decode().split() if w]

    def active_title(self):
        r = self.xdotool("getactivewindow", "getwindowname", check=False)
        return r.stdout.decode("utf-8", errors="replace").rstrip("\n") if r.returncode == 0 else None

    def wait_active(self, title, timeout=10):
        """Wait until a visible window of this title has the input focus."""
        def up():
            return self.visible_windows(title) and self.active_title() == title
        self.poll(up, timeout, f"window \"{title}\" did not come up active within {timeout} s "
                               f"(active: \"{self.active_title()}\")")
        time.sleep(0.15)  # let the toolkit settle its own focus

    def wait_gone(self, title, timeout=10):
        self.poll(lambda: not self.visible_windows(title), timeout,
                  f"window \"{title}\" still open after {timeout} s")

    def geometry(self, window):
        """(left, top, width, height) of a window's inside on the screen, or None."""
        if shutil.which("xwininfo") is None:
            return None
        r = self.run(["xwininfo", "-id", window], check=False)
        info = r.stdout.decode(errors="replace")
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("w", "Width"), ("h", "Height")):
            m = re.search(label + r":\s*(-?\d+)", info)
            if not m:
                return None
            values[key] = int(m.group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def frame(self, window):
        """(left, top, width, height) of the frame the window manager drew
        around a window: its inside widened by its _NET_FRAME_EXTENTS (left,
        right, top, bottom); None while the window has no frame extents."""
        inside = self.geometry(window)
        r = self.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False)
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", r.stdout.decode(errors="replace"))
        if not inside or not m:
            return None
        left, right, top, bottom = map(int, m.groups())
        x, y, w, h = inside
        return x - left, y - top, w + left + right, h + top + bottom

    def work_area(self):
        """(left, top, width, height) of the screen's area for windows, as
        the window manager publishes it in _NET_WORKAREA."""
        r = self.run(["xprop", "-root", "_NET_WORKAREA"])
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", r.stdout.decode(errors="replace"))
        check(m is not None, "the window manager publishes no _NET_WORKAREA")
        return tuple(map(int, m.groups()))

    # -- input

    def key(self, *keys):
        self.xdotool("key", "--delay", "40", *keys)
        time.sleep(0.15)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    # -- eyes

    def grab(self, x=0, y=0, w=SCREEN_W, h=SCREEN_H):
        args = ["import", "-silent", "-window", "root", "-depth", "8"]
        if (x, y, w, h) != (0, 0, SCREEN_W, SCREEN_H):
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        r = self.run(args + ["ppm:-"])
        return Shot.from_ppm(r.stdout, x, y)


# --------------------------------------------------------------------------
# The program in its own folders

class Program:
    """One start of the drill in a fresh program folder (a copy of the
    binary, so that its sheet folder "date" is made beside it), a fresh
    working folder holding the three sounds and a fresh drive A: folder."""

    def __init__(self, display, binary, sounds, root, log_path, ignored_signals=()):
        self.display = display
        self.root = tempfile.mkdtemp(prefix="run-", dir=root)
        self.program_dir = os.path.join(self.root, "program")
        self.work_dir = os.path.join(self.root, "work")
        self.drive_a = os.path.join(self.root, "drive-a")
        for d in (self.program_dir, self.work_dir, self.drive_a):
            os.makedirs(d)
        self.binary = os.path.join(self.program_dir, os.path.basename(binary))
        shutil.copy2(binary, self.binary)
        for name in ("good.wav", "bad.wav", "End.mid"):
            shutil.copy2(os.path.join(sounds, name), self.work_dir)
        env = dict(display.env)
        env["SDL_AUDIODRIVER"] = "dummy"
        env["HYAKUMASU_DRIVE_A"] = self.drive_a
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen([self.binary], cwd=self.work_dir, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True,
                                     preexec_fn=lambda: [signal.signal(s, signal.SIG_IGN) for s in ignored_signals])
        self.main_window = None
        self.ox = self.oy = None

    @property
    def sheet_folder(self):
        return os.path.join(self.program_dir, "date")

    def wait_ready(self, timeout=20):
        """Wait for the main window, activate it and find its client origin."""
        d = self.display

        def main_window():
            check(self.proc.poll() is None, f"the program exited at start-up with status {self.proc.returncode}")
            found = d.visible_windows(MAIN_TITLE)
            return found[0] if found else None
        self.main_window = d.poll(main_window, timeout, "the main window did not appear")
        d.xdotool("windowactivate", "--sync", self.main_window, check=False)
        d.wait_active(MAIN_TITLE, timeout)
        self.ox, self.oy = d.poll(self._find_client_origin, 5, "the main window's green client area was not found")

    def _find_client_origin(self):
        """The top-left corner of the idle main window's client area: the
        first screen row holding a long run of the window's green, where the
        run starts."""
        shot = self.display.grab()
        pattern = bytes(GREEN) * 600
        hint = self.display.geometry(self.main_window)
        rows = range(SCREEN_H)
        if hint:  # start looking where the window manager put the window
            rows = list(range(max(0, hint[1]), SCREEN_H)) + list(range(0, max(0, hint[1])))
        for y in rows:
            row = shot.row_bytes(y)
            i = row.find(pattern)
            while i >= 0 and i % 3:
                i = row.find(pattern, i + 1)
            if i >= 0:
                x = i // 3
                # The client area is 654 rows of green on its left side.
                if all(shot.at(x, yy) == GREEN for yy in range(y, y + CLIENT_H, 16)):
                    return x, y
        return None

    def at(self, cx, cy):
        """Screen position of a client position of the main window."""
        return self.ox + cx, self.oy + cy

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.log.close()
