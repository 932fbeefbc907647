"""Walks the drive with the keyboard alone, as a screen reader user would, against the demo
server: sign in, the list's current item, moving with the arrows, opening a folder, a file's
menu with Shift+F10, Escape, going back, and the Press action on a list item.

Runs inside a D-Bus session with an accessibility bus, on a virtual display. Arguments: the
program, the reference server, a work folder (HOME lives there).
"""
import sys

import e2elib
from e2elib import Client, ITEM, log, screenshot, start_server

KEY_RIGHT = 0xFF53
KEY_HOME = 0xFF50
KEY_ESCAPE = 0xFF1B
KEY_F10 = 0xFFC7


def is_file(name):
    return "." in name


def focused_name(client):
    node = client.focused()
    return node.name if node is not None else ""


def step_right_until(client, test, what):
    """Right, one entry at a time, until the entry under the keyboard passes test."""
    for _ in range(30):
        if test(focused_name(client)):
            return
        before = focused_name(client)
        client.key_until(KEY_RIGHT, lambda: focused_name(client) not in ("", before),
                         "the next entry after Right")
    client.wait_for_focus(test, what)


def scenario():
    e2elib.wait_for_keyring()
    _, address, _ = start_server("server", demo=True)
    client = Client("client")
    client.wait_for_window()

    log("sign in: the fields by name, Enter in the password field")
    client.type_into(client.wait_for("text", "Адрес сервера"), address)
    client.type_into(client.wait_for("text", "Логин"), "demo")
    password = client.wait_for("password text", "Пароль", "the password field by its name")
    client.type_into(password, "demo")
    client.key_until(e2elib.KEY_RETURN, lambda: client.shows(ITEM, "Документы"),
                     "the drive after Enter")
    client.wait_for_home()

    log("the keyboard starts on the drive's first entry, named")
    first = client.wait_for_focus(bool, "a focused entry of the drive")
    log("focused: " + first)

    log("arrows to Документы, Enter opens it")
    client.key_until(KEY_HOME, lambda: focused_name(client) == first,
                     "the first entry after Home")
    step_right_until(client, lambda n: n == "Документы", "Документы under the keyboard")
    client.key_until(e2elib.KEY_RETURN, lambda: client.shows(ITEM, "Договоры"),
                     "the content of Документы")
    inside = client.wait_for_focus(lambda n: n != "Документы", "the folder's first entry")
    log("focused in Документы: " + inside)

    log("down to a file, its menu with Shift+F10")
    step_right_until(client, is_file, "a file under the keyboard")
    target = focused_name(client)
    client.key_until(KEY_F10, lambda: client.shows("menu item", "Удалить"),
                     "the menu of %s after Shift+F10" % target, shift=True)
    client.wait_for_focus(bool, "a menu item under the keyboard", role="menu item")
    screenshot("menu-by-key")
    client.key_until(KEY_ESCAPE, lambda: not client.shows("menu item", "Удалить"),
                     "the menu closed by Escape")
    client.wait_for_focus(lambda n: n == target, "the keyboard back on " + target)

    log("Backspace goes back, onto the folder it came from")
    client.key_until(e2elib.KEY_BACKSPACE, lambda: not client.shows(ITEM, "Договоры"),
                     "the drive after Backspace")
    client.wait_for_focus(lambda n: n == "Документы", "the keyboard back on Документы")

    log("the Press action opens an entry; Escape closes the folder")
    photos = client.wait_for(ITEM, "Фотографии")
    e2elib.repeat_until(lambda: e2elib.do_press(photos),
                        lambda: client.shows("push button", "Назад"), "Фотографии opened",
                        client.process)
    client.key_until(KEY_ESCAPE, lambda: not client.shows("push button", "Назад"),
                     "the drive after Escape")
    client.wait_for_focus(lambda n: n == "Фотографии", "the keyboard back on Фотографии")
    client.close()


e2elib.setup(sys.argv)
sys.exit(e2elib.run(scenario))
