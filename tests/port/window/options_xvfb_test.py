#!/usr/bin/python3
"""The options and controls window as a player meets it, on a virtual X
display without a window manager: F1 in the game window of a small program
opens it; xdotool clicks at the controls' client coordinates plus the
window's origin and holds keys and buttons as a person does; configparser
reads the settings file after each step, and the xwd screenshot shows the
check marks where the file says.

Usage: options_xvfb_test.py PROGRAM (it starts its own Xvfb)
"""
import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import close_window
from window_xvfb_test import PrivateScreen, Screen, check, failures, run, run_program, until

TITLE_EN = ("Morvaine: Orvenhal  |  4:3  |  Alt+Enter: full screen  |  F10: 4:3 / 16:9  |  F9: FPS  |  "
            "F1: options and controls")
TIMEOUT = 30.0
HOLD = 0.15  # seconds a key or button stays down: longer than the window's 15 ms poll

# The controls' places in the window's client area.
ROW_Y0, ROW_HEIGHT = 40 + 1 + 22, 18  # the list's first row, below its header
CHECK_BOXES = [(200, 78, "janela", "tela_cheia"), (201, 104, "janela", "proporcao"),
               (202, 130, "jogo", "filtro_textura"), (203, 156, "janela", "mostrar_fps"),
               (204, 282, "jogo", "minimapa"), (205, 308, "jogo", "carregamento_rapido"),
               (206, 334, "jogo", "corrida"), (207, 360, "jogo", "ataque_no_alvo"),
               (208, 426, "mouse", "camera_com_mouse"), (209, 490, "mouse", "inverter_vertical")]
BOX = 13


def ini(path, section, key):
    c = configparser.ConfigParser()
    c.optionxform = str
    c.read(path, encoding="utf-8")
    return c[section][key] if c.has_section(section) and key in c[section] else None


def window_named(pattern):
    r = run("xdotool", "search", "--onlyvisible", "--name", pattern)
    ids = r.stdout.split() if r.returncode == 0 else []
    return int(ids[0]) if ids else 0


def origin(wid):
    info = run("xwininfo", "-id", str(wid)).stdout
    g = dict(re.findall(r"(Absolute upper-left [XY]):\s+(-?\d+)", info))
    return int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])


class Dialog:
    def __init__(self, wid, folder):
        self.wid = wid
        self.folder = folder
        self.ox, self.oy = origin(wid)

    def focus(self):
        run("xdotool", "windowfocus", "--sync", str(self.wid))

    def click(self, x, y, button=1):
        run("xdotool", "mousemove", str(self.ox + x), str(self.oy + y))
        time.sleep(0.05)
        run("xdotool", "mousedown", str(button))
        time.sleep(HOLD)
        run("xdotool", "mouseup", str(button))
        # The program takes the click before the next step: keys and buttons
        # down when a wait starts count only once released.
        time.sleep(0.2)

    def hint(self):
        """The pixels of the text under the list, as xwd reads them."""
        screen = Screen(self.folder, self.wid)
        return bytes(b for y in range(506, 546) for b in screen.pixels[3 * (y * screen.width + 16):
                                                                     3 * (y * screen.width + 664)])

    def row(self, r):
        self.click(16 + 150, ROW_Y0 + ROW_HEIGHT * r + ROW_HEIGHT // 2)

    def wait_for_prompt(self, start):
        """Starts a wait with start() and, as a person reads the prompt before
        pressing, returns once the text under the list has changed."""
        before = self.hint()
        start()
        until("the prompt shows", lambda: self.hint() != before)

    def key(self, name):
        self.focus()
        run("xdotool", "keydown", name)
        time.sleep(HOLD)
        run("xdotool", "keyup", name)
        time.sleep(0.05)

    def choose(self, x, y, width, item):
        """Opens the drop-down list at (x, y) and clicks its item, in the list that opens below the box."""
        self.click(x + width // 2, y + 11)
        self.click(x + width // 2, y + 22 + 1 + 18 * item + 9)


def marks(screen):
    """The check boxes ticked on the screenshot: dark pixels inside the box's border."""
    ticked = {}
    for cid, y, _, _ in CHECK_BOXES:
        top = y + (24 - BOX) // 2
        dark = sum(1 for yy in range(top + 2, top + BOX - 2) for xx in range(40 + 2, 40 + BOX - 2)
                   if max(screen.at(xx, yy)) < 100)
        ticked[cid] = dark > 0
    return ticked


def expected_marks(path):
    return {cid: ini(path, section, key) in ("1", "16:9") for cid, _, section, key in CHECK_BOXES}


def main():
    program = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="velmire-options-", dir=os.path.dirname(program))
    try:
        path = os.path.join(folder, "velmire.ini")
        with open(path, "w", encoding="utf-8") as f:
            f.write("[janela]\nidioma=pt\n")
        output, demo = run_program([program, path], folder, lambda demo: test(demo, folder, path))
        print(output[-3000:])
        check("closed\n" in output, "the program ends when its window closes")
        # Check box 202 and the language tell the machine.
        check(output.count("settings changed\n") == 2, "settings changed twice, not {}".format(
            output.count("settings changed\n")))
        check(demo.returncode == 0, "exit code {}, not 0".format(demo.returncode))

        # Without a font F1 says so in one line and opens nothing.
        fonts = os.path.join(folder, "fonts.conf")
        with open(fonts, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig></fontconfig>\n')
        output, demo = run_program([program, path], folder, test_without_font, FONTCONFIG_FILE=fonts)
        check(output.count("options window: no sans-serif font found through fontconfig\n") == 1,
              "one line without a font: " + output[-1000:])
        check(demo.returncode == 0, "exit code {} without a font, not 0".format(demo.returncode))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("{} failures".format(len(failures)))
        sys.exit(1)
    print("ok")


def game_window_after_f1(demo):
    """The game window, once shown and F1 pressed in it; 0 when the program shows none."""
    game = until("the game window shows",
                 lambda: window_named("^Morvaine: Orvenhal") or (-1 if demo.poll() is not None else 0))
    if not check(game > 0, "the program runs"):
        return 0
    run("xdotool", "windowfocus", "--sync", str(game))
    run("xdotool", "key", "F1")
    return game


def test_without_font(demo):
    game = game_window_after_f1(demo)
    if not game:
        return
    time.sleep(1.0)
    check(window_named("^Op.*es e controles$") == 0 and window_named("^Options and controls$") == 0,
          "no options window without a font")
    close_window.close(game)
    try:
        demo.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        check(False, "the program ends after WM_DELETE_WINDOW")


def test(demo, folder, path):
    game = game_window_after_f1(demo)
    if not game:
        return
    wid = until("F1 opens the window in Portuguese", lambda: window_named("^Op.*es e controles$"))
    if not wid:
        return
    d = Dialog(wid, folder)

    # Row 0 is Attack: Q binds it (and clashes with L1, which keeps Q).
    d.wait_for_prompt(lambda: d.row(0))
    d.key("q")
    until("Q on Attack", lambda: ini(path, "teclado", "quadrado") == "Q")
    check(ini(path, "teclado", "l1") == "Q", "L1 keeps Q")
    # Row 2 is Jump / Confirm: Esc leaves it, F9 is refused, the left Shift binds Shift.
    d.wait_for_prompt(lambda: d.row(2))
    d.key("Escape")
    d.wait_for_prompt(lambda: d.row(2))
    d.key("F9")
    time.sleep(0.2)
    check(ini(path, "teclado", "x") == "Espaco", "Esc and F9 leave Jump on Space, not " + str(ini(path, "teclado", "x")))
    d.wait_for_prompt(lambda: d.row(2))
    d.key("Shift_L")
    until("the left Shift binds Shift", lambda: ini(path, "teclado", "x") == "Shift")
    # Row 1 is Sprint: a left click on the list binds the left button, and
    # that click starts no new wait (Z then binds nothing).
    d.wait_for_prompt(lambda: d.row(1))
    d.row(1)
    until("a left click on the list binds the left button", lambda: ini(path, "teclado", "l3") == "MouseEsq")
    d.key("z")
    time.sleep(0.2)
    check(ini(path, "teclado", "l3") == "MouseEsq", "the binding click started no new wait")
    # Enter on the selected row waits again; a right click outside the list binds nothing, D binds.
    d.wait_for_prompt(lambda: d.key("Return"))
    d.click(300, 520, button=3)
    d.key("d")
    until("Enter waits again", lambda: ini(path, "teclado", "l3") == "D")

    # The Options tab: its header lies right of "Controles".
    d.click(115, 16)
    screen = until("the Options tab's check marks follow the file",
                   lambda: (lambda s: s if marks(s) == expected_marks(path) else None)(Screen(folder, wid)))
    check(screen is not None and marks(screen)[202] and not marks(screen)[201], "ticked and clear boxes both seen")
    d.click(40 + 8, 78 + 12)
    until("the full-screen box", lambda: ini(path, "janela", "tela_cheia") == "1")
    d.click(40 + 8, 130 + 12)
    until("the texture box", lambda: ini(path, "jogo", "filtro_textura") == "0")
    until("the marks follow", lambda: marks(Screen(folder, wid)) == expected_marks(path))
    # Sizes: no window manager, so no frame; the current 960 x 720 is item 0.
    d.choose(344, 182, 220, 1)
    until("a size from the list", lambda: ini(path, "janela", "tamanho_janela") == "1280x720")
    d.choose(344, 216, 220, 2)
    until("the drawing resolution", lambda: ini(path, "janela", "resolucao") == "3")

    # English: the window closes and opens again, in English on the Options tab.
    d.choose(468, 48, 160, 1)
    until("English saved", lambda: ini(path, "janela", "idioma") == "en")
    wid = until("the window reopens in English", lambda: window_named("^Options and controls$"))
    if not wid:
        return
    d = Dialog(wid, folder)
    until("on the Options tab", lambda: marks(Screen(folder, wid)) == expected_marks(path))
    check(run("xdotool", "getwindowname", str(game)).stdout.strip() != TITLE_EN, "title refreshed only on close")
    d.click(578 + 45, 562 + 15)
    until("Close closes", lambda: window_named("^Options and controls$") == 0)
    until("the game title in English", lambda: run("xdotool", "getwindowname", str(game)).stdout.strip() ==
          TITLE_EN)

    # The game window closed while the options window is open: it closes
    # too, and the game loop then sees the close and ends.
    run("xdotool", "windowfocus", "--sync", str(game))
    run("xdotool", "key", "F1")
    if not until("F1 opens it again", lambda: window_named("^Options and controls$")):
        return
    close_window.close(game)
    try:
        demo.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        check(False, "the program ends after WM_DELETE_WINDOW")


if __name__ == "__main__":
    with PrivateScreen():
        main()
