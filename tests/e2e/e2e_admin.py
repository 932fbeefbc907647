"""Administers the server with the real window: an account made, its device seen and ended,
the account disabled and deleted, a setting changed.

Runs inside a D-Bus session with an accessibility bus, on a virtual display. Arguments: the
program, the reference server, a work folder (HOME lives there).
"""
import json
import sys
import urllib.error
import urllib.request

import pyatspi

import e2elib
from e2elib import Client, Failure, ITEM, click, gone, log, poll, start_server

TAB = "page tab"
LOGIN = "e2e.user"
# Typed through the X keyboard, which carries Latin letters only.
NAME = "Test Person"
DEVICE = "Телефон проверки"  # sent over the protocol, not typed


def call(address, method, path, body=None, token=None):
    """One request of the protocol; the status and the decoded answer."""
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(address + path, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.status, json.loads(answer.read() or b"{}")
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read() or b"{}")


def row(client, name):
    return client.wait_for(ITEM, name, "the row '%s'" % name)


def open_tab(client, name, arrived, what):
    e2elib.repeat_until(lambda: click(client.wait_for(TAB, name)), arrived, what,
                        client.process)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def settled(client, node, what):
    """Waits until node stops moving: a press on a dialog still growing in lands beside it."""
    last = [None]

    def still():
        now = extents(node)
        same = now == last[0] and now[2] > 0
        last[0] = now
        return same

    poll(what + " to settle", still, client.process)


def in_dialog(client, title, role, name):
    box = poll("the dialog '%s'" % title, lambda: next(
        (n for n in e2elib.find_all(e2elib.application(client.process), "dialog")
         if n.name == title), None), client.process)
    settled(client, box, "the dialog '%s'" % title)
    return poll("%s '%s' in the dialog '%s'" % (role, name, title),
                lambda: next(iter(e2elib.find_all(box, role, name)), None), client.process)


def row_action(client, name, action):
    """Chooses action in the menu of the row name."""
    def open_menu():
        button = poll("the menu button of '%s'" % name, lambda: next(
            iter(e2elib.find_all(row(client, name), "push button", "Действия")), None),
            client.process)
        click(button)

    e2elib.repeat_until(open_menu, lambda: client.shows("menu item", action),
                        "the menu of '%s'" % name, client.process)
    click(client.wait_for("menu item", action))


def scenario():
    e2elib.wait_for_keyring()
    _, address, _ = start_server("server")
    client = Client("client")
    client.wait_for_window()
    client.sign_in(address, "admin", "admin")
    client.wait_for_home()

    log("the profile's entry opens the administration screen")
    client.open_section("Профиль")
    e2elib.repeat_until(lambda: click(client.wait_for(ITEM, "Управление сервером")),
                        lambda: client.shows(TAB, "Обзор"), "the administration screen",
                        client.process)
    client.wait_for("label", "Диск сервера", "the overview")

    log("a new account through the dialog")
    open_tab(client, "Пользователи", lambda: client.shows(ITEM, "Администратор · админ"),
             "the accounts")
    e2elib.repeat_until(lambda: client.press("Добавить"),
                        lambda: client.shows("dialog", "Новый пользователь"),
                        "the account dialog", client.process)
    client.type_into(in_dialog(client, "Новый пользователь", "text", "Логин"), LOGIN)
    client.type_into(in_dialog(client, "Новый пользователь", "text", "Имя"), NAME)
    client.type_into(in_dialog(client, "Новый пользователь", "password text", None), "pass-1234")
    client.type_into(in_dialog(client, "Новый пользователь", "text", "Квота, ГБ"), "1,5")
    click(in_dialog(client, "Новый пользователь", "push button", "Создать"))
    row(client, NAME)
    gone(client, "dialog", "Новый пользователь")
    status, answer = call(address, "POST", "/api/v1/auth/login",
                          {"username": "admin", "password": "admin", "device": "проверка",
                           "client": "app"})
    admin_token = answer.get("token")
    _, users = call(address, "GET", "/api/v1/admin/users", token=admin_token)
    made = next((u for u in users.get("users", []) if u.get("username") == LOGIN), None)
    if not made or made.get("quota") != 1610612736:
        raise Failure("the account was not stored with 1.5 GiB: %r" % made)

    log("the account signs in elsewhere; its device is ended from the devices tab")
    status, answer = call(address, "POST", "/api/v1/auth/login",
                          {"username": LOGIN, "password": "pass-1234", "device": DEVICE,
                           "client": "app"})
    if status != 200:
        raise Failure("the new account could not sign in: %s %r" % (status, answer))
    token = answer["token"]
    title = LOGIN + " — " + DEVICE
    open_tab(client, "Устройства", lambda: client.shows(ITEM, title), "the new device")
    e2elib.repeat_until(
        lambda: click(next(iter(e2elib.find_all(row(client, title), "push button",
                                                "Отключить")))),
        lambda: not client.shows(ITEM, title), "the device ended", client.process)
    poll("the ended device's token refused",
         lambda: call(address, "GET", "/api/v1/me", token=token)[0] == 401, client.process)

    log("disable, then delete the account")
    open_tab(client, "Пользователи", lambda: client.shows(ITEM, NAME), "the accounts")
    row_action(client, NAME, "Отключить")
    row(client, NAME + " · отключён")
    row_action(client, NAME + " · отключён", "Удалить")
    confirm = in_dialog(client, "Удалить " + NAME + "?", "push button", "Удалить")
    e2elib.screenshot("delete-question")
    click(confirm)
    gone(client, ITEM, NAME + " · отключён")
    _, users = call(address, "GET", "/api/v1/admin/users", token=admin_token)
    if any(u.get("username") == LOGIN for u in users.get("users", [])):
        raise Failure("the account is still on the server")

    log("a setting changed and saved")
    open_tab(client, "Настройки", lambda: client.shows("text", "Название кируно"),
             "the settings form")
    client.type_into(client.wait_for("text", "Название кируно"), "Cloud E2E")
    client.press("Сохранить настройки")
    poll("the new server name",
         lambda: call(address, "GET", "/api/v1/info")[1].get("name") == "Cloud E2E",
         client.process)

    log("the profile follows the new name")
    e2elib.repeat_until(lambda: client.press("Назад"), lambda: client.shows(ITEM, "Cloud E2E"),
                        "the profile with the new server name", client.process)
    client.wait_for(ITEM, "Управление сервером")
    e2elib.repeat_until(lambda: click(client.wait_for(ITEM, "Управление сервером")),
                        lambda: client.shows(TAB, "Журнал"), "the administration screen again",
                        client.process)

    log("the log shows what was done")
    open_tab(client, "Журнал", lambda: client.shows(ITEM, "Изменены настройки"),
             "the activity log")
    row(client, "Удалён пользователь: " + LOGIN)


if __name__ == "__main__":
    e2elib.setup(sys.argv)
    sys.exit(e2elib.run(scenario))
