"""Walks search, the recent files and the trash with the real program against the demo
server: a name searched from the folder page and its result opened, a recent photo opened in
the viewer, and a file deleted in its folder, found in the trash, restored and seen back.

Runs inside a D-Bus session with an accessibility bus, on a virtual display. Arguments: the
program, the reference server, a work folder (HOME lives there).
"""
import os
import sys

import pyatspi

import e2elib
from e2elib import (Client, Failure, ITEM, click, gone, item_where, log, open_item, poll,
                    press_in_dialog, right_click, screenshot, start_server)

FIELD = "Поиск файлов"


def back_until(client, arrived, what):
    """Presses the shown "Назад" until arrived() holds."""
    e2elib.repeat_until(lambda: client.press("Назад"), arrived, what, client.process)


def button_in_row(client, row, name):
    """The shown button name that lies within the row on the screen."""
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for node in e2elib.find_all(e2elib.application(client.process), "push button", name):
        b = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        middle = b.y + b.height // 2
        if box.y <= middle < box.y + box.height and box.x <= b.x < box.x + box.width:
            return node
    return None


def search(client, data):
    log("search from the folder page's button")
    # Typed as keys, so the name is in Latin letters; put straight into the drive on disk.
    folder = os.path.join(data, "users", "demo", "files", "Документы", "Walkthrough")
    os.makedirs(folder)
    with open(os.path.join(folder, "walkthrough-notes.txt"), "w", encoding="utf-8") as f:
        f.write("Найдено поиском\n")
    client.wait_for(ITEM, "Документы", "the drive's root")
    e2elib.repeat_until(lambda: client.press("Поиск"), lambda: client.shows("text", FIELD),
                        "the search screen", client.process)
    client.type_into(client.wait_for("text", FIELD), "walkthrough")
    # After the typing pause: the folder and its file, each with its location.
    found = client.wait_for(ITEM, "Walkthrough", "the folder among the results")
    note = client.wait_for(ITEM, "walkthrough-notes.txt", "the file among the results")
    for node, where in ((found, "Мой диск/Документы"), (note, "Мой диск/Документы/Walkthrough")):
        if node.description != where:
            raise Failure("'%s' is told to lie in '%s', not '%s'" % (node.name, node.description,
                                                                    where))
    if client.shows(ITEM, "Документы"):
        raise Failure("the drive's root still shows beside the results")
    screenshot("search-results")

    log("a result opens as in a folder")
    open_item(client, "Walkthrough", lambda: not client.shows("text", FIELD),
              "the folder opened from the results")
    client.wait_for(ITEM, "walkthrough-notes.txt", "the content of Walkthrough")
    back_until(client, lambda: client.shows("text", FIELD), "the search screen again")
    client.wait_for(ITEM, "Walkthrough", "the results kept")
    back_until(client, lambda: not client.shows("text", FIELD), "the drive's root again")
    client.wait_for(ITEM, "Документы", "the drive's root")


def recent(client):
    log("the recent files")
    client.open_section("Последние")
    photo = poll("a photo among the recent files",
                 lambda: item_where(client, lambda n: n.startswith("IMG_")), client.process)
    name = photo.name
    shown = [n.name for n in e2elib.find_all(e2elib.application(client.process), ITEM)]
    log("recent rows shown: %d, opening %s" % (len(shown), name))
    screenshot("recent")
    open_item(client, name, lambda: client.shows("push button", "Закрыть"), "the viewer")
    # The viewer pages through the recent photos and videos, on the one opened.
    poll("the viewer on " + name, lambda: {name, "info"} <= {
        "info" if " из " in n.name else n.name
        for n in e2elib.find_all(e2elib.application(client.process), "label")}, client.process)
    e2elib.repeat_until(lambda: client.press("Закрыть"),
                        lambda: not client.shows("push button", "Закрыть"),
                        "the viewer closed", client.process)
    client.wait_for(ITEM, name, "the recent files again")


def trash(client):
    victim = "Список покупок.txt"
    log("delete %s in its folder" % victim)
    client.open_section("Файлы")
    open_item(client, "Документы", lambda: client.shows(ITEM, victim), "the content of Документы")
    e2elib.repeat_until(lambda: right_click(client.wait_for(ITEM, victim)),
                        lambda: client.shows("menu item", "Удалить"),
                        "the context menu of " + victim, client.process)
    click(client.wait_for("menu item", "Удалить"))
    press_in_dialog(client, "Удалить в корзину?", "Удалить")
    gone(client, ITEM, victim)
    # The folder was pushed over the sections; the first screen brings them back.
    e2elib.repeat_until(lambda: client.press("На главную"),
                        lambda: client.shows(e2elib.SECTION, "Корзина"), "the sections again",
                        client.process)

    log("find it in the trash and restore it")
    client.open_section("Корзина")
    row = client.wait_for(ITEM, victim, "the deleted file in the trash")
    client.wait_for(ITEM, "Черновик письма.txt", "the trash's other items")
    screenshot("trash")
    restore = poll("the restore button of " + victim,
                   lambda: button_in_row(client, client.wait_for(ITEM, victim), "Восстановить"),
                   client.process)
    del row
    e2elib.repeat_until(lambda: click(restore), lambda: not client.shows(ITEM, victim),
                        "%s gone from the trash" % victim, client.process)
    client.wait_for(ITEM, "Черновик письма.txt", "the other items kept in the trash")

    log("back in its folder")
    client.open_section("Файлы")
    open_item(client, "Документы", lambda: client.shows(ITEM, "Договоры"),
              "the content of Документы")
    client.wait_for(ITEM, victim, "%s back in Документы" % victim)


def scenario():
    e2elib.wait_for_keyring()
    _, address, data = start_server("server", demo=True)
    client = Client("client")
    client.wait_for_window()
    client.sign_in(address, "demo", "demo")
    client.wait_for_home()
    search(client, data)
    recent(client)
    trash(client)
    client.close()


e2elib.setup(sys.argv)
sys.exit(e2elib.run(scenario))
