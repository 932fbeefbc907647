"""Walks through the account screens with the real program against the reference server:
renaming from the profile, disconnecting another device, copying a share link, signing out.

Runs inside a D-Bus session with an accessibility bus and an unlocked keyring, on a virtual
display. Arguments: the program, the reference server, a work folder (HOME lives there; logs
and screenshots are written there).
"""
import json
import sys
import urllib.error
import urllib.request

import pyatspi

import e2elib
from e2elib import (Client, Failure, ITEM, click, gone, in_dialog, log, poll, screenshot,
                    start_server)

CONTROL_MASK = 4
KEY_A = 0x61
KEY_V = 0x76
OTHER_DEVICE = "Firefox · e2e"
# Typed through the virtual display's keyboard, which has Latin letters only.
NEW_NAME = "Demo Renamed"


# --- the protocol, as another device speaks it ------------------------------------------

def call(address, method, path, token=None, body=None):
    """(status, answer object) of one request to the server."""
    data = json.dumps(body).encode("utf-8") if body is not None else None
    request = urllib.request.Request(address + path, data=data, method=method)
    if data is not None:
        request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.status, json.loads(answer.read() or b"{}")
    except urllib.error.HTTPError as error:
        return error.code, {}


def sign_in_elsewhere(address):
    """A second device of demo, signed in as a browser does: its token."""
    status, answer = call(address, "POST", "/api/v1/auth/login",
                          body={"username": "demo", "password": "demo", "device": OTHER_DEVICE})
    if status != 200:
        raise Failure("the second sign-in answered %s" % status)
    return answer["token"]


def accepted(address, token):
    return call(address, "GET", "/api/v1/me", token)[0] == 200


def sessions_of(data, login):
    """The server's sessions of login, or None while its state cannot be read."""
    try:
        return [s for s in e2elib.server_sessions(data) if s.get("username") == login]
    except (OSError, ValueError):
        return None


# --- the window -------------------------------------------------------------------------

def open_entry(client, entry, arrived, what):
    """Clicks the profile's entry until arrived() holds."""
    e2elib.repeat_until(lambda: click(client.wait_for(ITEM, entry)), arrived, what,
                        client.process)


def back(client, entry):
    """Back to the profile from a screen it opened."""
    e2elib.repeat_until(lambda: click(client.wait_for("push button", "Назад")),
                        lambda: not client.shows("push button", "Назад")
                        and client.shows(ITEM, entry), "the profile again", client.process)


def paste():
    """Ctrl+A, Ctrl+V: the field's whole text replaced by the clipboard's, however often."""
    pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        pyatspi.Registry.generateKeyboardEvent(KEY_A, None, pyatspi.KEY_SYM)
        pyatspi.Registry.generateKeyboardEvent(KEY_V, None, pyatspi.KEY_SYM)
    finally:
        pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)


def scenario():
    e2elib.wait_for_keyring()
    _, address, data = start_server("server", demo=True)
    other = sign_in_elsewhere(address)
    status, link = call(address, "POST", "/api/v1/shares", other,
                        {"path": "/Документы", "password": "", "expiresAt": None})
    if status != 200:
        raise Failure("creating the link answered %s" % status)

    # The sessions the server knew before this program signed in (the demo seeds some).
    known = {s["id"] for s in poll("the server's sessions", lambda: sessions_of(data, "demo"))}

    client = Client("client")
    client.wait_for_window()
    client.sign_in(address, "demo", "demo")
    client.wait_for_home()
    ours = poll("this program's session on the server", lambda: [
        s["id"] for s in sessions_of(data, "demo") or [] if s["id"] not in known] or None)
    if len(ours) != 1:
        raise Failure("%d new sessions of demo on the server, one expected" % len(ours))

    log("the profile, renamed")
    client.open_section("Профиль")
    client.wait_for(ITEM, "Мои устройства", "the profile's entries")
    e2elib.repeat_until(lambda: click(client.wait_for("push button", "Изменить имя")),
                        lambda: client.shows("dialog", "Как вас называть"), "the name prompt",
                        client.process)
    client.type_into(in_dialog(client, "Как вас называть", "text", "Имя"), NEW_NAME)
    click(in_dialog(client, "Как вас называть", "push button", "Сохранить"))
    gone(client, "dialog", "Как вас называть")
    client.wait_for("label", NEW_NAME, "the new name in the header")
    screenshot("renamed")

    log("my devices: the other one disconnected")
    open_entry(client, "Мои устройства", lambda: client.shows(ITEM, OTHER_DEVICE),
               "the other device's row")
    poll("this device's row", lambda: any(
        n.name.endswith(" (это устройство)")
        for n in e2elib.find_all(e2elib.application(client.process), ITEM)), client.process)
    # This device's row has no button; the other device's row has its own.
    mine = next(
        n for n in e2elib.find_all(e2elib.application(client.process), ITEM)
        if n.name.endswith(" (это устройство)"))
    if e2elib.find_all(mine, "push button", "Отключить"):
        raise Failure("this device's row offers 'Отключить'")
    screenshot("devices")

    def revoke():
        row = client.wait_for(ITEM, OTHER_DEVICE)
        click(poll("'Отключить' in the row of " + OTHER_DEVICE,
                   lambda: next(iter(e2elib.find_all(row, "push button", "Отключить")), None),
                   client.process))

    e2elib.repeat_until(revoke, lambda: not client.shows(ITEM, OTHER_DEVICE), "the row to go",
                        client.process)
    if accepted(address, other):
        raise Failure("the server still accepts the disconnected device's token")
    back(client, "Мои ссылки")

    log("my links: one copied")
    # The demo has links of its own: the row of this one carries its address.
    def our_row():
        return next((n for n in e2elib.find_all(e2elib.application(client.process), ITEM)
                     if link["url"] in n.description), None)

    open_entry(client, "Мои ссылки", our_row, "the link's row")
    row = our_row()
    click(poll("'Копировать ссылку' in the link's row",
               lambda: next(iter(e2elib.find_all(row, "push button", "Копировать ссылку")), None),
               client.process))
    screenshot("links")
    back(client, "Мои ссылки")
    # What the clipboard holds, pasted into the name prompt and left unsaved.
    e2elib.repeat_until(lambda: click(client.wait_for("push button", "Изменить имя")),
                        lambda: client.shows("dialog", "Как вас называть"), "the name prompt",
                        client.process)
    field = in_dialog(client, "Как вас называть", "text", "Имя")
    poll("the prompt's field to take the keys",
         lambda: field.getState().contains(pyatspi.STATE_FOCUSED), client.process)
    try:
        e2elib.repeat_until(paste, lambda: field.queryText().getText(0, -1) == link["url"],
                            "the link pasted from the clipboard", client.process)
    except Failure:
        raise Failure("the field holds %r, not the link %r"
                      % (field.queryText().getText(0, -1), link["url"])) from None
    click(in_dialog(client, "Как вас называть", "push button", "Отмена"))
    gone(client, "dialog", "Как вас называть")

    log("the password changed: another device signed out, this one not")
    third = sign_in_elsewhere(address)
    e2elib.repeat_until(lambda: click(client.wait_for(ITEM, "Сменить пароль")),
                        lambda: client.shows("dialog", "Сменить пароль"), "the password dialog",
                        client.process)
    client.type_into(in_dialog(client, "Сменить пароль", "password text", "Текущий пароль"),
                     "demo")
    client.type_into(in_dialog(client, "Сменить пароль", "password text",
                               "Новый пароль (от 6 символов)"), "demo-changed")
    screenshot("password")
    click(in_dialog(client, "Сменить пароль", "push button", "Сменить"))
    gone(client, "dialog", "Сменить пароль")
    poll("the other device to be signed out", lambda: not accepted(address, third),
         client.process)
    status, _ = call(address, "POST", "/api/v1/auth/login",
                     body={"username": "demo", "password": "demo-changed", "device": "check"})
    if status != 200:
        raise Failure("the new password is refused (%s)" % status)
    open_entry(client, "Мои устройства", lambda: any(
        n.name.endswith(" (это устройство)")
        for n in e2elib.find_all(e2elib.application(client.process), ITEM)),
        "this device's row after the change")
    back(client, "Мои ссылки")

    log("sign-out, confirmed")
    if ours[0] not in {s["id"] for s in sessions_of(data, "demo") or []}:
        raise Failure("this program's session ended before signing out")
    e2elib.repeat_until(lambda: click(client.wait_for(ITEM, "Выйти")),
                        lambda: client.shows("dialog", "Выйти?"), "the sign-out question",
                        client.process)
    screenshot("sign-out")
    click(in_dialog(client, "Выйти?", "push button", "Выйти"))
    client.wait_for("text", "Адрес сервера", "the connect screen")
    # The server holds a session per token it accepts: this one is gone.
    poll("the session to end on the server",
         lambda: (lambda now: now is not None and ours[0] not in {s["id"] for s in now})(
             sessions_of(data, "demo")), client.process)
    client.close()


e2elib.setup(sys.argv)
sys.exit(e2elib.run(scenario))
