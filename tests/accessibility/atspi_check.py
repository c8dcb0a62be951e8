#!/usr/bin/python3
"""Drives the program through the accessibility bus (AT-SPI) as assistive technology and a
keyboard user would: every window's focusable controls must have a name and a role that says
what they are, Tab must reach each of them from the file list on, and a picture is converted by
key presses alone.

Usage: atspi_check.py PROGRAM PICTURE  (inside a D-Bus session, with DISPLAY set)
Every wait is for a condition, bounded by TIMEOUT seconds."""

import os
import subprocess
import sys
import time

import pyatspi

TIMEOUT = 60  # seconds; generous for a machine busy with other tests
# Roles that say nothing about what a control does.
GENERIC_ROLES = {
    pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID,
    pyatspi.ROLE_REDUNDANT_OBJECT, pyatspi.ROLE_WINDOW, pyatspi.ROLE_LAYERED_PANE,
    pyatspi.ROLE_GLASS_PANE, pyatspi.ROLE_VIEWPORT, pyatspi.ROLE_SCROLL_PANE,
}
# Their cells are the data, named by their text and their column's header.
COLLECTIONS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE,
               pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_MENU,
               pyatspi.ROLE_COMBO_BOX}  # its text field and list are parts of it

failures = []


def fail(text):
    raise SystemExit("FAIL: " + text)


def wait_for(what, condition, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # an object that went away while it was read
            value = None
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        time.sleep(0.05)  # polling interval of the wait, not a delay of its own


def state(obj, which):
    return obj.getState().contains(which)


def describe(obj):
    return "%s %r" % (obj.getRoleName(), obj.name)


def program_app(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def shown_window(app, name):
    for window in app:
        if window is not None and window.name == name and state(window, pyatspi.STATE_SHOWING):
            return window
    return None


def controls(obj):
    """The showing, enabled, focusable objects below obj, cells of lists and tables left out."""
    found = []
    for child in obj:
        if child is None or not state(child, pyatspi.STATE_SHOWING):
            continue
        if state(child, pyatspi.STATE_FOCUSABLE) and state(child, pyatspi.STATE_ENABLED):
            found.append(child)
        if child.getRole() not in COLLECTIONS:
            found.extend(controls(child))
    return found


def check_names(window):
    """Every focusable control of the window has a name and a role of its own."""
    for control in controls(window):
        where = "%s: %s" % (window.name, describe(control))
        if not control.name.strip():
            failures.append(where + " has no name")
        if control.getRole() in GENERIC_ROLES:
            failures.append(where + " has a generic role")


def focused(window):
    for control in controls(window):
        if state(control, pyatspi.STATE_FOCUSED):
            return control
    return None


class Keyboard:
    """Key presses through the X server (xdotool) into the window of a title."""

    def __init__(self, pid):
        self.pid = pid

    def focus(self, title):
        """What a window manager does for a window that opens or is clicked: the X focus."""
        window = wait_for("the X window " + title, lambda: self.window_id(title))
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)

    def press(self, title, *keys):
        self.focus(title)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def type(self, title, text):
        self.focus(title)
        subprocess.run(["xdotool", "type", "--delay", "2", text], check=True)

    def press_focused(self, *keys):
        """Keys into whatever holds the X focus (an open menu)."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def visible_windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                               capture_output=True, text=True)
        return len(found.stdout.split())

    def window_id(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[-1] if ids else None


def check_tab_order(keyboard, window, first=None):
    """Tab from the focused control visits every focusable control and comes back. Of radio
    buttons side by side Tab visits one, and the arrow keys choose among them."""
    keyboard.focus(window.name)
    start = wait_for(window.name + " has a focused control", lambda: focused(window))
    if first is not None and not first(start):
        failures.append("%s: the focus starts at %s" % (window.name, describe(start)))
    reachable = controls(window)
    if len(reachable) < 2:
        return  # nothing to go to
    visited = [start]
    current = start
    for _ in range(len(reachable) + 5):
        keyboard.press(window.name, "Tab")
        previous = current
        current = wait_for("the focus to move in " + window.name,
                           lambda: (lambda f: f if f is not None and f != previous else None)(focused(window)))
        if current == start:
            break
        visited.append(current)
    else:
        failures.append("%s: Tab does not come back to %s" % (window.name, describe(start)))
    if os.environ.get("ATSPI_TRACE"):
        print(window.name, [describe(v) for v in visited], file=sys.stderr)

    def choice_visited(control):
        return control.getRole() == pyatspi.ROLE_RADIO_BUTTON and any(
            v.getRole() == pyatspi.ROLE_RADIO_BUTTON and v.parent == control.parent for v in visited)

    missed = [describe(c) for c in reachable if c not in visited and not choice_visited(c)]
    if missed:
        failures.append("%s: Tab never reaches %s" % (window.name, missed))


def check_dialog(app, keyboard, opener, title, close_keys=("Escape",)):
    """Opens a window by keys from the main window, checks it, closes it with close_keys."""
    main_title = main_window(app).name
    keyboard.press(main_title, *opener)
    window = wait_for("the window " + title, lambda: shown_window(app, title))
    check_names(window)
    check_tab_order(keyboard, window)
    keyboard.press(title, *close_keys)
    wait_for(title + " to close", lambda: shown_window(app, title) is None)


def main_window(app):
    for window in app:
        if window is not None and window.getRole() == pyatspi.ROLE_FRAME and \
                window.name.startswith("Shrinkwell") and state(window, pyatspi.STATE_SHOWING):
            return window
    return None


def file_list(window):
    for control in controls(window):
        if control.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE):
            return control
    return None


def main():
    program, picture = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    process = subprocess.Popen([program], env=env)
    try:
        run(process.pid, picture)
    except SystemExit as stop:
        failures.append(str(stop).removeprefix("FAIL: "))
    finally:
        process.terminate()
        process.wait(timeout=TIMEOUT)
    if failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        return 1
    return 0


def run(pid, picture):
    app = wait_for("the program on the accessibility bus", lambda: program_app(pid))
    keyboard = Keyboard(pid)
    window = wait_for("the main window", lambda: main_window(app))
    title = window.name

    # The list holds the focus at the start, and its result column is named.
    files = wait_for("the file list", lambda: file_list(window))
    headers = [files.queryTable().getColumnDescription(c) for c in range(files.queryTable().nColumns)]
    if "Result" not in headers:
        failures.append("the file list's columns are %s, without Result" % headers)
    check_names(window)
    check_tab_order(keyboard, window, first=lambda c: c == files)

    # The list's menu by the menu key and by Shift+F10. Qt's bridge leaves popups out of the
    # tree, so the X server tells that one opened and closed.
    for keys in ("Menu", "shift+F10"):
        shown = keyboard.visible_windows()
        keyboard.press(title, keys)
        wait_for("a menu by " + keys, lambda: keyboard.visible_windows() > shown)
        keyboard.press_focused("Escape")
        wait_for("the menu to close", lambda: keyboard.visible_windows() == shown)

    # The options windows, the About window and the settings browser's page.
    check_dialog(app, keyboard, ["alt+p"], "Frame Options")
    check_dialog(app, keyboard, ["alt+n"], "Text Options")
    check_dialog(app, keyboard, ["alt+b"], "About")
    keyboard.press(title, "alt+g")
    wait_for("the settings page", lambda: any(c.getRole() == pyatspi.ROLE_TREE and c.name != files.name
                                              for c in controls(window)))
    check_names(window)
    keyboard.press(title, "alt+l")
    wait_for("the files page", lambda: file_list(window) is not None)

    # A picture added and converted by keys alone: Ctrl+O, its path and Return; Ctrl+Return,
    # the options window's default button; the final message closed with Return.
    keyboard.press(title, "ctrl+o")
    dialog = wait_for("the open dialog",
                      lambda: next((w for w in app if w is not None and w.getRole() == pyatspi.ROLE_DIALOG
                                    and state(w, pyatspi.STATE_SHOWING)), None))
    keyboard.type(dialog.name, picture)
    keyboard.press(dialog.name, "Return")
    wait_for("the picture in the list", lambda: file_list(window).queryTable().nRows == 1)
    check_dialog(app, keyboard, ["ctrl+Return"], "Convert Settings")
    keyboard.press(title, "ctrl+Return")
    wait_for("the conversion options again", lambda: shown_window(app, "Convert Settings"))
    keyboard.press("Convert Settings", "Return")
    summary = wait_for("the final message", lambda: shown_window(app, "Convert all"))
    check_names(summary)
    keyboard.press("Convert all", "Return")
    wait_for("the final message to close", lambda: shown_window(app, "Convert all") is None)
    written = os.path.join(os.path.dirname(picture), "comp_" + os.path.basename(picture))
    if not os.path.isfile(written):
        fail("no file %s after the run" % written)
    with open(written, "rb") as f:
        if f.read(2) != b"\xff\xd8":
            failures.append("%s is no JPEG" % written)

    # Once more: the file is there, and the question about it is answered with its mnemonic.
    os.truncate(written, 0)
    keyboard.press(title, "ctrl+Return")
    wait_for("the conversion options", lambda: shown_window(app, "Convert Settings"))
    keyboard.press("Convert Settings", "Return")
    question = wait_for("the question", lambda: shown_window(app, "File exists"))
    check_names(question)
    check_tab_order(keyboard, question)
    keyboard.press("File exists", "alt+y")
    wait_for("the final message", lambda: shown_window(app, "Convert all"))
    keyboard.press("Convert all", "Return")
    wait_for("the final message to close", lambda: shown_window(app, "Convert all") is None)
    if os.path.getsize(written) == 0:
        failures.append("Alt+Y did not replace %s" % written)


if __name__ == "__main__":
    sys.exit(main())
