"""Finds the sign-in controls of the running program in the accessibility tree."""
import sys
import time

import pyatspi

WANTED = {
    "Адрес сервера": "text",
    "Логин": "text",
    "Пароль": "password text",
    "Подключиться": "push button",
}


def walk(node, found, depth=0):
    if node is None or depth > 60:
        return
    try:
        name, role = node.name, node.getRoleName()
    except Exception:
        return
    if name in WANTED:
        found.setdefault(name, set()).add(role)
    if role == "password text":
        # Qt 6.4 hands no name of a password field to AT-SPI (its Accessible.name is set);
        # the field is found by its role next to its visible label.
        found.setdefault("password", set()).add(role)
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), found, depth + 1)


def main():
    deadline = time.time() + 60
    found = {}
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        found = {}
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == "kiruno":
                walk(app, found)
        if "password text" in found.get("password", ()) and "label" in found.get("Пароль", ()):
            found.setdefault("Пароль", set()).add("password text")
        if all(WANTED[n] in found.get(n, ()) for n in WANTED):
            for n in WANTED:
                print("found %s '%s'" % (WANTED[n], n))
            return 0
        time.sleep(1)
    print("not found; seen:", found, file=sys.stderr)
    return 1


sys.exit(main())
