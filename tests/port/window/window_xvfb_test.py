#!/usr/bin/python3
"""The game window as a player meets it, on a virtual X display without a
window manager: the program runs the display disc (a 5 x 3 picture) in window
mode; xdotool presses its keys, xwd and ImageMagick read back the screen, and
python3-xlib asks the window to close as a window manager's close box does.

Usage: window_xvfb_test.py PROGRAM DISC (it starts its own Xvfb)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import close_window

CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
COMPARE = "/usr/bin/compare" if os.path.exists("/usr/bin/compare") else "compare"
TITLE = "Morvaine: Orvenhal  |  {}  |  Alt+Enter: full screen  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: options and controls"
COUNTER = (255, 230, 64)
BLACK = (0, 0, 0)
GLYPHS = {0x7B6F: "0", 0x2C97: "1", 0x73E7: "2", 0x73CF: "3", 0x5BC9: "4", 0x79CF: "5", 0x79EF: "6",
          0x7249: "7", 0x7BEF: "8", 0x7BCF: "9", 0x12A4: "/"}
TIMEOUT = 30.0
failures = []


START = time.monotonic()


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=TIMEOUT, **kw)


def until(what, probe, timeout=TIMEOUT):
    """Polls probe() until it returns a true value; fails the test after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value or time.monotonic() > end:
            check(bool(value), "in time: " + what)
            print("{:.1f} s: {}".format(time.monotonic() - START, what), flush=True)
            return value
        time.sleep(0.05)


def picture_ppm(path):
    """The disc's picture: PIXEL(x, y) of tests/fixtures/demo-disc/display.c."""
    rows = bytearray()
    for y in range(3):
        for x in range(5):
            rows += bytes((x * 0x30, y * 0x50, (x + y) * 0x11))
    with open(path, "wb") as f:
        f.write(b"P6\n5 3\n255\n" + bytes(rows))


class Screen:
    """One screenshot of the window (its client area: there is no frame), as
    xwd takes it and ImageMagick reads it."""

    def __init__(self, folder, wid):
        self.path = os.path.join(folder, "screen.ppm")
        xwd = subprocess.run(["xwd", "-id", str(wid), "-silent"], capture_output=True, timeout=TIMEOUT,
                             check=True).stdout
        subprocess.run([CONVERT, "xwd:-", "-depth", "8", "ppm:" + self.path], input=xwd, timeout=TIMEOUT, check=True)
        with open(self.path, "rb") as f:
            data = f.read()
        m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s", data)
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def all_of(self, colour, left, top, right, bottom):
        return all(self.at(x, y) == colour for y in range(top, bottom) for x in range(left, right))

    def differing(self, left, top, right, bottom, reference):
        """Pixels of the area that differ from the reference file, by ImageMagick's compare."""
        crop = self.path + ".crop.ppm"
        subprocess.run([CONVERT, self.path, "-crop", "{}x{}+{}+{}".format(right - left, bottom - top, left, top),
                        "+repage", "-depth", "8", "ppm:" + crop], timeout=TIMEOUT, check=True)
        r = subprocess.run([COMPARE, "-metric", "AE", crop, reference, "null:"], capture_output=True, text=True,
                           timeout=TIMEOUT)
        return int(float(r.stderr.split()[0]))


def sampled(folder, picture, width, height):
    out = os.path.join(folder, "sampled-{}x{}.ppm".format(width, height))
    subprocess.run([CONVERT, picture, "-sample", "{}x{}!".format(width, height), "-depth", "8", "ppm:" + out], timeout=TIMEOUT, check=True)
    return out


def counter_text(screen, ox, oy, cw, ch):
    """The counter read back from the screen: the box lies one cell from the
    top and right edges, each character 4 cells wide; every box pixel is black
    or the counter's colour, cell by cell."""
    s = max(2, ch // 180)
    right, top, bottom = ox + cw - s, oy + s, oy + 8 * s
    left = right
    while left > ox and screen.at(left - 1, top) == BLACK:
        left -= 1
    cells = (right - left) // s
    if not check((right - left) % s == 0 and (cells - 1) % 4 == 0 and cells >= 5, "counter box of whole characters"):
        return ""
    text = ""
    for i in range((cells - 1) // 4):
        glyph = 0
        for row in range(5):
            for col in range(3):
                x, y = left + (4 * i + 1 + col) * s, top + (row + 1) * s
                colour = screen.at(x, y)
                if not screen.all_of(colour, x, y, x + s, y + s) or colour not in (BLACK, COUNTER):
                    check(False, "counter cell {},{} of one colour".format(x, y))
                    return ""
                if colour == COUNTER:
                    glyph |= 1 << (14 - 3 * row - col)
        text += GLYPHS.get(glyph, "?")
    # The margins and gaps are black.
    for i in range((cells - 1) // 4 + 1):
        check(screen.all_of(BLACK, left + 4 * i * s, top, left + (4 * i + 1) * s, bottom), "counter gap black")
    check(screen.all_of(BLACK, left, top, right, top + s) and screen.all_of(BLACK, left, bottom - s, right, bottom),
          "counter margins black")
    return text


def ini_value(path, section, key):
    import configparser
    c = configparser.ConfigParser()
    c.read(path, encoding="utf-8")
    return c[section][key] if c.has_section(section) and key in c[section] else None


class PrivateScreen:
    """A virtual X screen of this test alone: Xvfb chooses a free display
    itself (-displayfd), so tests started at once never share one, as two
    xvfb-run -a may. DISPLAY names it while the block runs."""

    def __init__(self, size="1920x1080x24"):
        self.size = size

    def __enter__(self):
        r, w = os.pipe()
        # -noreset: the server would otherwise start anew each time its last
        # client leaves (a tool run between two steps, the program between two
        # runs) and refuse whoever connects meanwhile.
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", self.size, "-nolisten", "tcp",
                                        "-noreset"],
                                       pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(r, 1)
            if not c:
                break
            number += c
        os.close(r)
        if not number.strip().isdigit():
            self.server.kill()
            raise RuntimeError("Xvfb gave no display")
        self.previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait(timeout=TIMEOUT)
        if self.previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.previous
        return False


def run_program(command, folder, test, **extra_env):
    """Runs the program on the X display while test(process) drives it; its
    whole output once it ended (killed when the test left it running)."""
    # The display's libraries (D-Bus, the X drivers SDL loads and unloads)
    # keep a few allocations to the end, which the leak checker of the
    # sanitizer build would count as the program's.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = dict(os.environ, LANG="C", LC_ALL="C", LANGUAGE="", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0", **extra_env)
    env.pop("WAYLAND_DISPLAY", None)
    process = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
    try:
        test(process)
    finally:
        if process.poll() is None:
            process.kill()
        output = process.communicate(timeout=TIMEOUT)[0]
    return output, process


def main():
    program, disc = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # A link to the program in a folder of its own (a copy where no hard link
    # can be made): its settings file and recordings go beside it.
    folder = tempfile.mkdtemp(prefix="velmire-window-", dir=os.path.dirname(program))
    try:
        try:
            os.link(program, os.path.join(folder, "velmire"))
        except OSError:
            shutil.copy2(program, os.path.join(folder, "velmire"))
        ini = os.path.join(folder, "velmire.ini")
        picture = os.path.join(folder, "picture.ppm")
        picture_ppm(picture)
        output, game = run_program([os.path.join(folder, "velmire"), disc], folder,
                                   lambda game: test(game, folder, ini, picture))
        check("== stopped: game exited\n" in output and "   window closed\n" in output, "report: " + output[-2000:])
        check(game.returncode == 0, "exit code {}, not 0".format(game.returncode))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("{} failures".format(len(failures)))
        sys.exit(1)
    print("ok")


def test(game, folder, ini, picture):
    def window():
        r = run("xdotool", "search", "--onlyvisible", "--name", "^Morvaine: Orvenhal")
        return int(r.stdout.split()[0]) if r.returncode == 0 and r.stdout.split() else 0

    wid = until("the window shows", lambda: window() or (-1 if game.poll() is not None else 0))
    if not check(wid > 0, "the program runs"):
        return
    def title():
        return run("xdotool", "getwindowname", str(wid)).stdout.strip()

    until("title 4:3", lambda: title() == TITLE.format("4:3"))
    check(title() == TITLE.format("4:3"), "title 4:3, not " + repr(title()) + " of window " + str(wid))
    info = run("xwininfo", "-id", str(wid)).stdout
    geometry = {k: int(v) for k, v in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
    if not check(len(geometry) == 4, "xwininfo tells the geometry"):
        return
    ox, oy = geometry["Absolute upper-left X"], geometry["Absolute upper-left Y"]
    cw, ch = geometry["Width"], geometry["Height"]
    check((cw, ch) == (960, 720), "client 960 x 720 (the default size), not {} x {}".format(cw, ch))
    # Centred on the 1920 x 1080 screen: no window manager, so no frame.
    check((ox, oy) == ((1920 - cw) // 2, (1080 - ch) // 2), "centred, not at {},{}".format(ox, oy))
    check(ini_value(ini, "janela", "tela_cheia") == "0", "settings file written at start")

    # 4:3 with the counter: the picture fills the client area; the counter's
    # box covers its top right corner. The screenshots hold the client area only.
    s = max(2, ch // 180)
    reference = sampled(folder, picture, cw, ch)

    def shot_when(condition):
        def probe():
            sc = Screen(folder, wid)
            return sc if condition(sc) else None
        return probe

    screen = until("the picture", shot_when(lambda sc: sc.at(0, ch - 1) == (0, 0xA0, 0x22)))
    if not screen:
        return
    text = counter_text(screen, 0, 0, cw, ch)
    check(re.fullmatch(r"\d+/\d+", text) is not None, "counter reads N/M, not " + repr(text))
    box_left = cw - (4 * len(text) + 2) * s
    # Around the counter's box the picture is ImageMagick's own sample of the disc's picture.
    check(screen.differing(0, 8 * s, cw, ch, crop_reference(folder, reference, 0, 8 * s, cw, ch)) == 0,
          "picture below the counter")
    check(screen.differing(0, 0, box_left, 8 * s, crop_reference(folder, reference, 0, 0, box_left, 8 * s)) == 0,
          "picture left of the counter")

    def press(*keys):
        run("xdotool", "windowfocus", "--sync", str(wid))
        run("xdotool", "key", *keys)

    # F9: the counter goes; the whole picture is ImageMagick's sample.
    press("F9")
    until("F9 saved", lambda: ini_value(ini, "janela", "mostrar_fps") == "0")
    screen = until("the counter goes", shot_when(lambda sc: sc.at(cw - 2 * s, 2 * s) == (0xC0, 0, 0x44)))
    check(screen and screen.differing(0, 0, cw, ch, reference) == 0, "the picture without the counter")

    # F10: 16:9, in the title and with bars above and below.
    press("F10")
    until("title 16:9", lambda: title() == TITLE.format("16:9"))
    ph = cw * 9 // 16
    y0 = (ch - ph) // 2
    screen = until("16:9 picture", shot_when(lambda sc: sc.at(0, y0 - 1) == BLACK and sc.at(0, y0 + ph - 1) ==
                                              (0, 0xA0, 0x22)))
    if screen:
        check(screen.all_of(BLACK, 0, 0, cw, y0) and screen.all_of(BLACK, 0, y0 + ph, cw, ch), "bars above and below")
        check(screen.differing(0, y0, cw, y0 + ph, sampled(folder, picture, cw, ph)) == 0, "16:9 picture")
    check(ini_value(ini, "janela", "proporcao") == "16:9", "F10 saved")

    # Alt+Enter: full screen, saved (without a window manager the geometry stays).
    press("alt+Return")
    until("Alt+Enter saved", lambda: ini_value(ini, "janela", "tela_cheia") == "1")

    # The window manager's close box.
    close_window.close(wid)
    try:
        game.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        check(False, "the program ends after WM_DELETE_WINDOW")


def crop_reference(folder, reference, left, top, right, bottom):
    out = os.path.join(folder, "ref-{}-{}-{}-{}.ppm".format(left, top, right, bottom))
    subprocess.run([CONVERT, reference, "-crop", "{}x{}+{}+{}".format(right - left, bottom - top, left, top),
                    "+repage", "-depth", "8", "ppm:" + out], timeout=TIMEOUT, check=True)
    return out


if __name__ == "__main__":
    with PrivateScreen():
        main()
