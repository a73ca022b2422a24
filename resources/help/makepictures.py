#!/usr/bin/env python3
"""Takes the help's pictures from the program as built, in the three
interface languages, so that they always show what the program shows.

    resources/help/makepictures.py [build folder] [picture folder] [language]

The build folder is build/test unless given; the pictures go to this folder's
images/ unless another folder is given; all three languages unless one is.

The program of <build folder>/Quintalark runs on a display of its own (Xvfb),
once per language, with its settings in a folder of its own; xdotool plays
the user, and the program's text report (QK_TEXT_REPORT) says where its
menus, tools and views are and when a command is done. The pictures go to
resources/help/images/ (English) and images/zh_CN/, images/zh_TW/.
Needs Xvfb, xdotool and python3, which scripts/packages.txt installs.
"""

import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
LANGUAGES = ["en", "zh_CN", "zh_TW"]

# The song the pictures show: a sample song with chords, lyrics in two verses and
# a style (copied, so the pictures never change it).
SONG = "Evening Waltz.qkn"


class Failure(Exception):
    pass


# --- the screen -------------------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def grab(display, rect):
    """The screen's pixels in rect (x, y, w, h) as rows of RGB bytes."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    try:
        x, y, w, h = rect
        img = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)
        if not img:
            raise Failure("cannot read the screen")
        im = img.contents
        if im.bits_per_pixel != 32:
            raise Failure("expected a 32-bit screen")
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        rows = []
        for r in range(im.height):
            line = raw[r * im.bytes_per_line: r * im.bytes_per_line + 4 * im.width]
            rgb = bytearray(3 * im.width)
            rgb[0::3] = line[2::4]
            rgb[1::3] = line[1::4]
            rgb[2::3] = line[0::4]
            rows.append(bytes(rgb))
        # XDestroyImage is a macro; the image's own destroy function frees it.
        libc = ctypes.CDLL(None)
        libc.free(im.data)
        libc.free(img)
        return rows
    finally:
        x11.XCloseDisplay(dpy)


def write_png(path, rows):
    height, width = len(rows), len(rows[0]) // 3

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "wb") as out:
        out.write(png)
    os.replace(path + ".part", path)


# --- the program ----------------------------------------------------------------

class Program:
    def __init__(self, build, language, display, work):
        self.build = build
        self.language = language
        self.display = display
        self.work = work
        self.report = os.path.join(work, "report.txt")
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "quintalark"), exist_ok=True)
        with open(os.path.join(config, "quintalark", "Vardune for Quintalark.ini"), "w") as ini:
            ini.write("[Settings]\nLanguage=%s\n" % language)
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".asoundrc"), "w") as asound:
            asound.write("pcm.!default { type null }\n")
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config,
                        XDG_RUNTIME_DIR=runtime, QK_TEXT_REPORT=self.report, GDK_BACKEND="x11",
                        NO_AT_BRIDGE="1", ASAN_OPTIONS="detect_leaks=0")
        self.process = None
        self.window = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def start(self, program, args):
        log = open(os.path.join(self.work, "program.log"), "ab")
        self.process = subprocess.Popen([program] + args, env=self.env, stdout=log, stderr=log)

    def wait(self, what, test, limit=60):
        until = time.time() + limit
        while time.time() < until:
            value = test()
            if value:
                return value
            if self.process and self.process.poll() is not None:
                raise Failure("the program ended while waiting for " + what)
            time.sleep(0.1)
        raise Failure("timed out waiting for %s; the program showed:\n%s" % (what, "\n".join(
            "%s %s %s" % (k, r, t) for k, r, e, t in self.read_report()[1] if k not in ("menuitem", "tool"))))

    # The program's report: (head, lines) with lines as (kind, rect, enabled, text).
    def read_report(self):
        try:
            with open(self.report, encoding="utf-8") as f:
                text = f.read().splitlines()
        except OSError:
            return {}, []
        head, lines = {}, []
        for line in text:
            parts = line.split("\t")
            if len(parts) in (7, 8):  # a menu item's line ends with its command
                rect = tuple(int(v) for v in parts[1:5])
                lines.append((parts[0], rect, parts[5] == "1", parts[6]))
            elif line.startswith(("modal ", "command ")):
                words = line.split()
                head[words[0]] = words[1:]
        return head, lines

    def find(self, kind, text, exact=True):
        for k, rect, enabled, t in self.read_report()[1]:
            if k == kind and (t == text if exact else text in t) and rect[2] > 0:
                return rect
        return None

    def click(self, rect, button=1):
        x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        # A move to where the pointer is already would wait for a motion that never comes.
        if self.xdotool("getmouselocation").split()[:2] != ["x:%d" % x, "y:%d" % y]:
            self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", str(button))

    def commands(self):
        head = self.read_report()[0]
        return int(head["command"][3]) if "command" in head else 0

    def idle(self):
        head = self.read_report()[0]
        return head.get("modal") == ["0"] and head.get("command", ["", "", ""])[2] == "done"

    def key(self, keys):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "--clearmodifiers", keys)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def shot(self, path, rect=None):
        """A picture of the main window (or rect) once the screen stands still."""
        rect = rect or self.geometry(self.window)
        last = None
        for _ in range(50):
            rows = grab(self.display, rect)
            if rows == last:
                write_png(path, rows)
                return
            last = rows
            time.sleep(0.3)
        raise Failure("the screen does not stand still for " + path)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# --- the pictures ---------------------------------------------------------------

def texts(resources, language):
    """The string tables of the application folder for one language: id -> text."""
    table = {}
    for root, _, files in os.walk(resources):
        for name in files:
            if not name.endswith("." + language + ".txt"):
                continue
            module = os.path.basename(os.path.dirname(root))
            for line in open(os.path.join(root, name), encoding="utf-8"):
                line = line.strip()
                if not line or line.startswith("#") or " " not in line:
                    continue
                number, text = line.split(" ", 1)
                if number.isdigit() and text.startswith('"'):
                    table[(module, int(number))] = text[1:-1].replace("\\n", "\n")
    return table


def label(table, module, number, part=0):
    text = table[(module, number)].split("\n")[part]
    # As the program shows it: without the mnemonic, "(&V)" or "&".
    return re.sub(r"\(&.\)", "", text).replace("&", "")


def union(rects):
    x0 = min(r[0] for r in rects)
    y0 = min(r[1] for r in rects)
    x1 = max(r[0] + r[2] for r in rects)
    y1 = max(r[1] + r[3] for r in rects)
    return x0, y0, x1 - x0, y1 - y0


def start_on_song(p, app, table, work, program):
    song = os.path.join(work, SONG)
    shutil.copy(os.path.join(app, "Samples", SONG), song)
    p.start(program, [song])
    p.window = p.wait("the main window", lambda: p.xdotool(
        "search", "--name", "Quintalark - " + SONG).split("\n")[0])
    # The splash takes the first press: it goes first.
    p.wait("the splash to go", lambda: not p.xdotool("search", "--onlyvisible", "--name", "^Quintalark splash$"))
    p.wait("the program at rest", p.idle)


def floating(p):
    """The main window and the windows that float beside it (palettes, panels)."""
    main = p.geometry(p.window)
    rects = [main]
    for kind, rect, _, text in p.read_report()[1]:
        if kind == "title" and rect[2] > 0 and rect != main and not text.startswith("Quintalark"):
            rects.append(rect)
    return union(rects)


def pictures(build, language, display, images):
    app = os.path.join(build, "Quintalark")
    table = texts(os.path.join(app, "Resources"), language)
    work = tempfile.mkdtemp(prefix="qkpictures-")
    p = Program(build, language, display, work)
    try:
        start_on_song(p, app, table, work, os.path.join(app, "quintalark"))
        p.wait("the outlook bar", lambda: p.find("cell", label(table, "Gallidor", 120)))
        p.shot(os.path.join(images, "mainwindow.png"))

        def view(module, number, name, part=0, beside=False):
            item = p.wait(name + "'s item", lambda: p.find("cell", label(table, module, number, part)))
            p.click(item)
            p.wait(name, lambda: p.find("page", label(table, module, number, part), exact=False))
            p.wait("the program at rest", p.idle)
            p.shot(os.path.join(images, name + ".png"), floating(p) if beside else None)

        view("Gallidor", 120, "notation", beside=True)
        view("Gallidor", 128, "lyrics")
        view("Tamblinor", 200, "pianoroll")
        view("Ferroskel", 130, "chordgrid")

        # The chord pickers: a click on a beat of the grid's chord row.
        page = p.find("page", label(table, "Ferroskel", 130))
        before = grab(display, p.geometry(p.window))
        p.click((page[0] + 150, page[1] + 58, 4, 4))
        p.wait("the chord pickers", lambda: grab(display, p.geometry(p.window)) != before)
        p.shot(os.path.join(images, "chordpickers.png"))
        # A press outside the pickers closes them.
        shown = grab(display, p.geometry(p.window))
        p.click((page[0] + 600, page[1] + 500, 4, 4))
        p.wait("the chord pickers to close", lambda: grab(display, p.geometry(p.window)) != shown)
        p.wait("the program at rest", p.idle)

        view("Orvedal", 130, "printlayout")

        # The play/mix panel, from the View menu of the main window: with
        # the views closed.
        for _ in range(10):
            if not p.find("page", "", exact=False):
                break
            count = p.commands()
            p.key("ctrl+F4")
            p.wait("a view to close", lambda: p.commands() > count and p.idle())
        menu = p.wait("the View menu", lambda: p.find("menu", label(table, "Quintalark", 62706)))
        p.click(menu)
        entry = p.wait("the play/mix panel's entry", lambda: p.find("menuitem", label(table, "Quintalark", 62707)))
        p.click(entry)
        p.wait("the play/mix panel", p.idle)
        p.shot(os.path.join(images, "playmix.png"), floating(p))

        # The help in its window.
        p.key("F1")
        p.wait("the help", lambda: p.find("page", label(table, "Pelloway", 131), exact=False))
        p.wait("the program at rest", p.idle)
        p.shot(os.path.join(images, "browser.png"))
    finally:
        p.stop()
        shutil.rmtree(work, ignore_errors=True)

    # The style builder, a program of its own.
    work = tempfile.mkdtemp(prefix="qkpictures-")
    b = Program(build, language, display, work)
    try:
        b.start(os.path.join(app, "bravmon"), [])
        b.window = b.wait("the style builder", lambda: b.xdotool(
            "search", "--onlyvisible", "--name", "Bravmon").split("\n")[0])
        b.wait("the style builder at rest", lambda: b.geometry(b.window)[2] > 200)
        b.shot(os.path.join(images, "stylebuilder.png"))
    finally:
        b.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "test"))
    if not os.path.exists(os.path.join(build, "Quintalark", "quintalark")):
        sys.exit("no program in " + build + "/Quintalark: build it first")
    number = 90 + os.getpid() % 100
    display = ":%d" % number
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        socket = "/tmp/.X11-unix/X%d" % number
        for _ in range(100):
            if os.path.exists(socket):
                break
            time.sleep(0.1)
        out = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(HERE, "images")
        for language in sys.argv[3:4] or LANGUAGES:
            images = out if language == "en" else os.path.join(out, language)
            pictures(build, language, display, images)
            print("pictures of", language, "in", images)
    except Failure as failure:
        sys.exit("makepictures: " + str(failure))
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
