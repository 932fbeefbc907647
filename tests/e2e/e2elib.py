"""Shared pieces of the walk-throughs: the programs, the accessibility tree, the mouse and keys.

The scenario script calls setup(sys.argv) first: the program, the reference server and a work
folder (HOME lives there; logs and screenshots are written there).
"""
import json
import os
import re
import signal
import subprocess
import sys
import time

import pyatspi

PROGRAM = SERVER = WORK = None
WAIT = 20.0
# A sanitized build starts slowly on a busy machine.
START_WAIT = 60.0
# The navigation of the home shell: tabs of a rail or buttons of a bar.
SECTION = ("page tab", "push button")
# A row of a list or a cell of a grid.
ITEM = "list item"
KEY_END = 0xFF57
KEY_BACKSPACE = 0xFF08
KEY_RETURN = 0xFF0D
SHIFT_MASK = 1

STARTED = time.monotonic()
children = []
shots = 0


class Failure(Exception):
    pass


def log(text):
    print("[%5.1f s] %s" % (time.monotonic() - STARTED, text), flush=True)


def screenshot(name):
    global shots
    shots += 1
    path = os.path.join(WORK, "%02d-%s.png" % (shots, name))
    subprocess.run(["import", "-window", "root", path], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    return path


def poll(what, probe, process=None, timeout=WAIT):
    """Calls probe until it returns something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if process is not None and process.poll() is not None:
            raise Failure("%s: the program ended (status %s) while waiting" %
                          (what, process.returncode))
        if time.monotonic() > deadline:
            raise Failure("gave up after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.2)


def repeat_until(act, arrived, what, process=None, tries=4, each=5.0):
    """Does act until arrived() holds: an input that lands while a screen is still sliding in,
    or while a loaded machine has not drawn the control yet, is lost and is given again."""
    for _ in range(tries):
        act()
        try:
            return poll(what, arrived, process, timeout=each)
        except Failure:
            continue
    raise Failure("%s never came, after %d tries" % (what, tries))


def spawn(args, name):
    out = open(os.path.join(WORK, name + ".log"), "a")
    child = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
    children.append(child)
    return child


def stop(child):
    if child.poll() is None:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def start_server(name, setup=False, demo=False, extra=()):
    data = os.path.join(WORK, name)
    args = [SERVER, "--listen", "127.0.0.1:0", "--data", data, *extra]
    if setup:
        args.append("--setup")
    if demo:
        args.append("--demo")
    child = spawn(args, name)
    logfile = os.path.join(WORK, name + ".log")

    def address():
        with open(logfile, encoding="utf-8", errors="replace") as f:
            found = re.search(r"listening on (http://127\.0\.0\.1:\d+)", f.read())
        return found.group(1) if found else None

    return child, poll("the address line of " + name, address, child), data


def wait_for_keyring():
    def owned():
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.secrets"],
            capture_output=True, text=True, check=False)
        return "boolean true" in answer.stdout

    poll("the keyring's Secret Service on the session bus", owned)


# --- the reference server's state --------------------------------------------------

def server_sessions(data):
    """The sessions in the server's snapshot, with the journal lines written after it."""
    with open(os.path.join(data, "state.json"), encoding="utf-8") as f:
        state = json.load(f)
    sessions = state.get("sessions", [])
    try:
        with open(os.path.join(data, "state.journal"), encoding="utf-8") as f:
            lines = f.read().split("\n")[:-1]  # a line without its end is not written yet
    except OSError:
        lines = []
    for line in lines:
        record = json.loads(line)
        if record.get("journal") != state.get("journal"):
            break
        change = record.get("sessions", {})
        if "set" in change:
            sessions = change["set"]
        dropped = set(change.get("drop", []))
        sessions = [s for s in sessions if s.get("id") not in dropped]
        for put in change.get("put", []):
            sessions = [s for s in sessions if s.get("id") != put.get("id")] + [put]
    return sessions



# --- the accessibility tree -------------------------------------------------------------

def application(process):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == process.pid:
                return app
        except Exception:
            continue
    return None


def find_all(node, role, name=None, depth=0):
    """Showing nodes of a role or roles (and name, when given) under node."""
    found = []
    if node is None or depth > 60:
        return found
    try:
        roles = (role,) if isinstance(role, str) else role
        if node.getRoleName() in roles and (name is None or node.name == name) and \
                node.getState().contains(pyatspi.STATE_SHOWING):
            found.append(node)
        count = node.childCount
    except Exception:
        return found
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        found.extend(find_all(child, role, name, depth + 1))
    return found


def names(node, depth=0):
    """Every role and name in the tree, for failure messages."""
    if node is None or depth > 60:
        return []
    try:
        seen = ["%s '%s'" % (node.getRoleName(), node.name)]
        for i in range(node.childCount):
            seen.extend(names(node.getChildAtIndex(i), depth + 1))
        return seen
    except Exception:
        return []


def click(node):
    # A mouse click in the middle: Qt 6.4's buttons ignore the accessible Press action.
    # A control still coming in (a menu or dialog opening) may have no area for a moment.
    deadline = time.monotonic() + 5
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    while box.width <= 0 or box.height <= 0:
        if time.monotonic() > deadline:
            raise Failure("'%s' has no area on the screen" % node.name)
        time.sleep(0.1)
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")


def key(sym, shift=False):
    """One key by its X keysym, with Shift held when asked."""
    if shift:
        pyatspi.Registry.generateKeyboardEvent(SHIFT_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        pyatspi.Registry.generateKeyboardEvent(sym, None, pyatspi.KEY_SYM)
    finally:
        if shift:
            pyatspi.Registry.generateKeyboardEvent(SHIFT_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)


def right_click(node):
    """A right click in the upper middle of the node (its context menu)."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 3, "b3c")


def gone(client, role, name):
    poll("'%s' to disappear" % name, lambda: not client.shows(role, name), client.process)


def item_where(client, test):
    """The first list item whose name passes test, or None."""
    return next((n for n in find_all(application(client.process), ITEM) if test(n.name)), None)


def open_item(client, name, arrived, what):
    """Clicks the item name until arrived() holds."""
    return repeat_until(lambda: click(client.wait_for(ITEM, name)), arrived, what,
                        client.process)


def in_dialog(client, dialog, role, name):
    """The control of the dialog whose name starts with dialog (the page behind may carry one
    of the same name)."""
    box = poll("the dialog '%s'" % dialog, lambda: next(
        (n for n in find_all(application(client.process), "dialog")
         if n.name.startswith(dialog)), None), client.process)
    return poll("%s '%s' in the dialog '%s'" % (role, name, dialog),
                lambda: next(iter(find_all(box, role, name)), None), client.process)


def press_in_dialog(client, dialog, button):
    """Presses a button of the dialog whose name starts with dialog."""
    click(in_dialog(client, dialog, "push button", button))


def do_press(node):
    """The accessible Press action, as a screen reader activates a control."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure("'%s' offers no Press action (only %s)" % (node.name, names))
    action.doAction(names.index("Press"))


def setup(argv):
    global PROGRAM, SERVER, WORK
    PROGRAM, SERVER, WORK = argv[1:4]


class Client:
    """One run of the program and the ways a user touches it."""

    def __init__(self, label):
        self.process = spawn([PROGRAM], label)

    def wait_for_window(self):
        poll("the program's window on the accessibility bus",
             lambda: find_all(application(self.process), "frame"), self.process, START_WAIT)

    def wait_for(self, role, name, what=None):
        def probe():
            app = application(self.process)
            hits = find_all(app, role, name) if app else []
            return hits[0] if hits else None

        try:
            return poll(what or "%s '%s'" % (role, name), probe, self.process)
        except Failure as failure:
            seen = names(application(self.process))
            raise Failure("%s; in the tree now: %s" % (failure, ", ".join(seen))) from None

    def focused(self, role="list item"):
        """The showing node of role that has the keyboard focus, or None."""
        app = application(self.process)
        for node in find_all(app, role) if app else []:
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node
            except Exception:
                continue
        return None

    def wait_for_focus(self, test, what, role="list item"):
        """Waits until the focused node of role has a name that passes test; its name."""
        def probe():
            node = self.focused(role)
            return node.name if node is not None and test(node.name) else None

        return poll(what, probe, self.process)

    def key_until(self, sym, arrived, what, shift=False):
        """Presses a key until arrived() holds: a key pressed while the screen is still
        coming in is lost and is given again."""
        return repeat_until(lambda: key(sym, shift), arrived, what, self.process)

    def shows(self, role, name):
        app = application(self.process)
        return bool(app and find_all(app, role, name))

    def type_into(self, field, text):
        if not field.queryComponent().grabFocus():
            raise Failure("could not focus the field for '%s'" % text)
        poll("focus in the field", lambda: field.getState().contains(pyatspi.STATE_FOCUSED),
             self.process)
        old = field.queryText().characterCount
        if old:
            pyatspi.Registry.generateKeyboardEvent(KEY_END, None, pyatspi.KEY_SYM)
            for _ in range(old):
                pyatspi.Registry.generateKeyboardEvent(KEY_BACKSPACE, None, pyatspi.KEY_SYM)
            poll("the field to empty", lambda: field.queryText().characterCount == 0,
                 self.process)
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
        if field.getRoleName() != "password text":
            poll("the typed text '%s'" % text,
                 lambda: field.queryText().getText(0, -1) == text, self.process)
            return
        # A password field reads as its mask: as many characters, none of them typed.
        poll("%d typed characters" % len(text),
             lambda: field.queryText().characterCount == len(text), self.process)
        shown = field.queryText().getText(0, -1)
        if any(ch in shown for ch in text):
            raise Failure("the password field reads as its typed text: '%s'" % shown)

    def press(self, name):
        button = self.wait_for("push button", name)
        poll("'%s' to be enabled" % name,
             lambda: button.getState().contains(pyatspi.STATE_ENABLED), self.process)
        click(button)

    def open_section(self, name):
        click(self.wait_for(SECTION, name))

    def sign_in(self, server, login, password):
        self.type_into(self.wait_for("text", "Адрес сервера"), server)
        self.type_into(self.wait_for("text", "Логин"), login)
        self.type_into(self.wait_for("password text", None, "the password field"), password)
        self.press("Подключиться")

    def wait_for_home(self):
        self.wait_for(SECTION, "Файлы", "the home shell")
        self.wait_for(SECTION, "Профиль", "the home shell")
        if self.shows("text", "Адрес сервера"):
            raise Failure("the connect screen is still shown next to the home shell")

    def close(self):
        stop(self.process)


def run(scenario):
    """Runs the scenario; a failure leaves a screenshot. The process's exit status."""
    # A stop from outside (a test timeout) still ends every program.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    code = 1
    try:
        scenario()
        log("PASS")
        code = 0
    except Failure as failure:
        log("FAIL: %s" % failure)
        log("screenshot: " + screenshot("failure"))
    except Exception as error:  # a broken bus or tree is a failure too, with its shot
        log("FAIL: %r" % error)
        log("screenshot: " + screenshot("failure"))
    finally:
        for child in reversed(children):
            stop(child)
    return code
