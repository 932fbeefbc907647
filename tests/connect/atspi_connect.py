"""Reads the sign-in screen of the running program as a screen reader does: every field and
button by its name (the password field as a password field named "Пароль", whose text reads
as its mask, never as what was typed), and the Press action working a tab and the button."""
import sys
import time

import pyatspi

WANTED = {
    "Адрес сервера": "text",
    "Логин": "text",
    "Пароль": "password text",
    "Подключиться": "push button",
    "Код": "page tab",
}
EMPTY_ADDRESS = "Введите адрес сервера, например 192.168.1.10:8080"
SECRET = "qz7x"


def walk(node, found, depth=0):
    if node is None or depth > 60:
        return
    try:
        name, role = node.name, node.getRoleName()
    except Exception:
        return
    found.setdefault((name, role), node)
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), found, depth + 1)


def tree():
    desktop = pyatspi.Registry.getDesktop(0)
    found = {}
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == "kiruno":
            walk(app, found)
    return found


def wait_for(what, probe, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.5)
    seen = sorted("%s '%s'" % (role, name) for name, role in tree())
    print("gave up waiting for %s; seen: %s" % (what, ", ".join(seen)), file=sys.stderr)
    sys.exit(1)


def press(node):
    """The accessible action a screen reader uses to activate a control."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        print("'%s' offers no Press action: %s" % (node.name, names), file=sys.stderr)
        sys.exit(1)
    action.doAction(names.index("Press"))


def main():
    found = wait_for("the sign-in controls by name",
                     lambda: (lambda t: t if all((n, r) in t for n, r in WANTED.items()) else None)(tree()))
    for name, role in WANTED.items():
        print("found %s '%s'" % (role, name))
    # Only the password field is a password field, and it is not nameless.
    if ("", "password text") in found:
        print("a password field without a name", file=sys.stderr)
        return 1

    # Typed into, the password field counts the characters and shows none of them.
    field = found[("Пароль", "password text")]
    wait_for("the focus in the password field",
             lambda: field.queryComponent().grabFocus()
             and field.getState().contains(pyatspi.STATE_FOCUSED))
    pyatspi.Registry.generateKeyboardEvent(0, SECRET, pyatspi.KEY_STRING)
    wait_for("%d typed characters" % len(SECRET),
             lambda: field.queryText().characterCount == len(SECRET))
    shown = field.queryText().getText(0, -1)
    if any(ch in shown for ch in SECRET):
        print("the password field reads as its typed text: '%s'" % shown, file=sys.stderr)
        return 1
    print("the password field reads as '%s'" % shown)

    # Press on the tab switches to the pairing code; Press on "Логин и пароль" back.
    press(found[("Код", "page tab")])
    wait_for("the code field after pressing 'Код'",
             lambda: ("Код подключения", "text") in tree())
    press(tree()[("Логин и пароль", "page tab")])
    wait_for("the password field again", lambda: ("Пароль", "password text") in tree())
    print("Press works the tabs")

    # Press on the button starts connecting: with no address it says what is missing.
    press(tree()[("Подключиться", "push button")])
    wait_for("the error line after pressing 'Подключиться'",
             lambda: (EMPTY_ADDRESS, "label") in tree())
    print("Press works the button")
    return 0


sys.exit(main())
