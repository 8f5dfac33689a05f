#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader is told of the desktop client, read from outside through AT-SPI.

    dbus-run-session -- /usr/bin/python3 screen_reader_check.py HELPER

Runs on a D-Bus session of its own under X (ctest runs it so). HELPER is
app_screen_reader_helper: the main window after a search, the window's message box open
over it. The check starts the AT-SPI bus, starts HELPER with Qt's AT-SPI bridge on, finds
HELPER on the bus by its process id and checks what a screen reader reads:

  - the message box: titled "提示", its text, and its push button "确定";
  - the status line: the label described "状态", named with the status text;
  - the main window's controls, by role and name.

Then it presses "确定" through AT-SPI, as a screen-reader user does, and expects HELPER to
end with status 0. Every wait is bounded (STEP_SECONDS); without a D-Bus session or an
AT-SPI bus it fails at once, saying which. Exit status 0 when every check holds, else 1.
"""

import os
import subprocess
import sys
import tempfile
import time

STEP_SECONDS = 30
STATUS_TEXT = "共 2 个资源"  # two results found
BOX_TITLE = "提示"
BOX_TEXT = "强力搜索不能碰运气!"
BOX_BUTTON = "确定"

failures = []


def check(holds, what):
    print(("ok    " if holds else "FAIL  ") + what, flush=True)
    if not holds:
        failures.append(what)


def give_up(reason, helper=None):
    print("FAIL  " + reason, file=sys.stderr, flush=True)
    if helper is not None and helper.poll() is None:
        helper.kill()
        helper.wait()
    sys.exit(1)


def start_accessibility_bus(runtime_folder):
    """Asks the session bus for the AT-SPI bus's address, which starts that bus, with its
    socket in `runtime_folder` (not in the user's folders)."""
    if not os.environ.get("DISPLAY"):
        give_up("no X display (DISPLAY is not set): run under xvfb-run, as test.sh does")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        give_up("no D-Bus session (DBUS_SESSION_BUS_ADDRESS is not set): run under dbus-run-session")
    from gi.repository import Gio, GLib

    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment",
                      GLib.Variant("(a{ss})", ({"XDG_RUNTIME_DIR": runtime_folder},)), None,
                      Gio.DBusCallFlags.NONE, STEP_SECONDS * 1000, None)
        reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE,
                              STEP_SECONDS * 1000, None)
    except GLib.Error as error:
        give_up("no AT-SPI bus on the D-Bus session (at-spi2-core provides it): " + error.message)
    print("AT-SPI bus: " + reply.unpack()[0], flush=True)


def wait_for(find, what, helper):
    """Calls find() until it returns something, for at most STEP_SECONDS."""
    deadline = time.monotonic() + STEP_SECONDS
    while True:
        try:
            found = find()
        except Exception:  # a node that went away while it was read: try again
            found = None
        if found is not None:
            return found
        if helper.poll() is not None:
            give_up("%s: the helper ended first, with status %d" % (what, helper.returncode))
        if time.monotonic() > deadline:
            give_up("%s: not there after %d s" % (what, STEP_SECONDS), helper)
        time.sleep(0.2)


def children(node):
    return [child for child in node if child is not None]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def first(nodes, role=None, name=None, description=None):
    for node in nodes:
        if ((role is None or node.getRole() == role) and (name is None or node.name == name)
                and (description is None or node.description == description)):
            return node
    return None


def outline(node, depth=0):
    """The tree below `node` as a screen reader sees it: role, name and description."""
    lines = ["  " * depth + "%s %r %r" % (node.getRoleName(), node.name, node.description)]
    for child in children(node):
        lines += outline(child, depth + 1)
    return lines


def main():
    if len(sys.argv) != 2:
        give_up("usage: screen_reader_check.py HELPER")
    runtime = tempfile.TemporaryDirectory(prefix="zorvane-a11y-")
    start_accessibility_bus(runtime.name)
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    helper = subprocess.Popen([sys.argv[1]], env=dict(os.environ, XDG_RUNTIME_DIR=runtime.name,
                                                      QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    app = wait_for(lambda: first(a for a in children(desktop) if a.get_process_id() == helper.pid),
                   "the helper's application on the AT-SPI bus", helper)
    box = wait_for(lambda: first(children(app), name=BOX_TITLE), "the message box", helper)
    window = wait_for(lambda: first(w for w in children(app) if w.name.startswith("ZorvaneV")),
                      "the main window", helper)

    # The message box: a window a screen reader announces, with its title, text and button.
    check(box.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG),
          "the message box is an alert or a dialog (it is %s)" % box.getRoleName())
    check(first(descendants(box), pyatspi.ROLE_LABEL, BOX_TEXT) is not None,
          "the message box reads its text %r" % BOX_TEXT)
    button = first(descendants(box), pyatspi.ROLE_PUSH_BUTTON, BOX_BUTTON)
    check(button is not None, "the message box has the push button %r" % BOX_BUTTON)

    # The main window is announced as a window.
    check(window.getRole() == pyatspi.ROLE_FRAME,
          "the main window is a frame (it is %s)" % window.getRoleName())

    # The status line, and the main window's controls by role and name.
    status = first(descendants(window), pyatspi.ROLE_LABEL, description="状态")
    check(status is not None and status.name == STATUS_TEXT,
          "the status line (described 状态) reads %r (it reads %r)"
          % (STATUS_TEXT, status.name if status is not None else None))
    controls = list(descendants(window))
    for role, kind, name in ((pyatspi.ROLE_TEXT, "text box", "关键词"),
                             (pyatspi.ROLE_PUSH_BUTTON, "push button", "搜索"),
                             (pyatspi.ROLE_PUSH_BUTTON, "push button", "碰碰运气")):
        check(first(controls, role, name) is not None,
              "the main window has a %s named %r" % (kind, name))
    mode = first(controls, name="搜索方式")
    check(mode is not None and [b.name for b in children(mode)
                                if b.getRole() == pyatspi.ROLE_RADIO_BUTTON] == ["正常搜索", "强力搜索"],
          "the search mode is named 搜索方式 and holds the radio buttons 正常搜索 and 强力搜索")
    results = first(controls, name="搜索结果")
    check(results is not None and sum(1 for node in descendants(results)
                                      if node.getRole() == pyatspi.ROLE_FRAME) == 2,
          "the result list is named 搜索结果 and holds the two results")
    if failures:
        print("\n".join(outline(app)), flush=True)

    # A screen-reader user answers the box: its button's action, through AT-SPI.
    if button is not None:
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, "the button %r can be pressed (its actions: %s)" % (BOX_BUTTON, names))
        if "Press" in names:
            action.doAction(names.index("Press"))
    try:
        ended = helper.wait(timeout=STEP_SECONDS)
    except subprocess.TimeoutExpired:
        give_up("the helper did not end within %d s of the press" % STEP_SECONDS, helper)
    check(ended == 0, "the helper ended with status 0 once the box was answered (status %d)" % ended)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
