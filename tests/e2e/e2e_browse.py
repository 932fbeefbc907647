"""Walks the drive with the real program against the demo server: folders, views, uploads,
downloads, deletion, moving, the viewer and a share link.

Runs inside a D-Bus session with an accessibility bus, on a virtual display. Arguments: the
program, the reference server, a work folder (HOME lives there). When KIRUNO_SHOTS names a
folder, the named screenshots are copied there.
"""
import os
import shutil
import sys

import pyatspi

import e2elib
from e2elib import (Client, Failure, ITEM, click, gone, item_where, key, log, open_item, poll,
                    press_in_dialog, right_click, screenshot, start_server)

KEY_RIGHT = 0xFF53
KEY_ESCAPE = 0xFF1B
# Rows of the add sheet.
SHEET_ITEM = ("menu item", "push button", "list item")


def shot(name):
    path = screenshot(name)
    target = os.environ.get("KIRUNO_SHOTS")
    if target:
        os.makedirs(target, exist_ok=True)
        shutil.copyfile(path, os.path.join(target, name + ".png"))
    return path


def menu_of(client, opener, item, roles="menu item"):
    """Opens a menu or sheet with opener() until its item shows, then chooses that item."""
    e2elib.repeat_until(opener, lambda: client.shows(roles, item),
                        "the menu with '%s'" % item, client.process)
    choose(client, item, roles)


def context_menu(client, name):
    """The context menu of the item name, opened with a secondary click."""
    e2elib.repeat_until(lambda: right_click(client.wait_for(ITEM, name)),
                        lambda: client.shows("menu item", "Удалить"),
                        "the context menu of '%s'" % name, client.process)


def choose(client, name, roles="menu item"):
    click(client.wait_for(roles, name))


def upload(client, path):
    menu_of(client, lambda: client.press("Добавить"), "Загрузить файлы", SHEET_ITEM)
    # The file dialog opens in the home folder, where the file lies.
    client.wait_for("dialog", "Выберите файлы", "the file dialog")
    click(client.wait_for("label", os.path.basename(path), "the file in the dialog"))
    client.press("Открыть")


def scenario():
    e2elib.wait_for_keyring()
    _, address, data = start_server("server", demo=True)
    client = Client("client")
    client.wait_for_window()
    client.sign_in(address, "demo", "demo")
    client.wait_for_home()

    log("the drive's root as tiles")
    client.wait_for(ITEM, "Документы", "the root folder's tiles")
    shot("grid")

    log("into a Cyrillic folder")
    open_item(client, "Документы", lambda: client.shows(ITEM, "Договоры"),
              "the content of Документы")

    log("tiles and list")
    menu_of(client, lambda: client.press("Вид и сортировка"), "Список")
    client.wait_for("push button", "Действия", "the rows' menu buttons")
    shot("list")
    menu_of(client, lambda: client.press("Вид и сортировка"), "Плитка")
    gone(client, "push button", "Действия")

    log("two uploads through the add sheet")
    local = []
    for name in ("Заметки e2e.txt", "Смета e2e.csv"):
        path = os.path.join(os.environ["HOME"], name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("Kiruno walk-through: " + name + "\n" * 2000)
        local.append(path)
    for path in local:
        upload(client, path)
        client.wait_for(ITEM, os.path.basename(path), "the uploaded " + os.path.basename(path))

    log("download one")
    context_menu(client, "Заметки e2e.txt")
    client.wait_for("label", "Выбрано: 1", "selection mode")
    shot("context-menu")
    choose(client, "Скачать")
    client.wait_for("push button", "Показать", "the saved-file bar")
    downloads = os.path.join(os.environ["HOME"], "Downloads", "Заметки e2e.txt")
    poll("the downloaded file " + downloads, lambda: os.path.isfile(downloads))
    with open(downloads, encoding="utf-8") as a, open(local[0], encoding="utf-8") as b:
        if a.read() != b.read():
            raise Failure("the downloaded file differs from the uploaded one")

    if os.environ.get("KIRUNO_SHOTS"):
        log("the download dialog, on a file large enough to see it, then cancelled")
        big = os.path.join(data, "users", "demo", "files", "Документы", "Большой архив.zip")
        with open(big, "wb") as f:
            f.truncate(6 << 30)  # sparse: costs no disk on the server's side
        # A chosen action keeps the selection it acted on.
        client.press("Снять выделение")
        client.press("Обновить")
        context_menu(client, "Большой архив.zip")
        choose(client, "Скачать")
        client.wait_for("dialog", "Скачивание", "the download dialog")
        shot("download-dialog")
        press_in_dialog(client, "Скачивание", "Отмена")
        gone(client, "dialog", "Скачивание")
        partial = os.path.join(os.environ["HOME"], "Downloads", "Большой архив.zip")
        poll("the partial file to be deleted", lambda: not os.path.exists(partial))

    log("move one into Договоры")
    context_menu(client, "Смета e2e.csv")
    choose(client, "Переместить")
    client.wait_for("list", "Мой диск/Документы", "the picker in Документы")
    open_item(client, "Договоры", lambda: client.shows("list", "Мой диск/Документы/Договоры"),
              "the picker inside Договоры")
    shot("picker")
    client.press("Выбрать")
    gone(client, ITEM, "Смета e2e.csv")

    log("delete the other")
    context_menu(client, "Заметки e2e.txt")
    choose(client, "Удалить")
    press_in_dialog(client, "Удалить в корзину?", "Удалить")
    gone(client, ITEM, "Заметки e2e.txt")

    log("photos in the viewer")
    client.press("Назад")
    gone(client, "push button", "Назад")
    open_item(client, "Фотографии", lambda: item_where(client, str.isdigit), "a year folder")
    year = item_where(client, str.isdigit).name
    seasons = ("Зима", "Весна", "Лето", "Осень")
    open_item(client, year, lambda: item_where(client, lambda n: n in seasons),
              "a season folder")
    season = item_where(client, lambda n: n in seasons).name
    open_item(client, season, lambda: item_where(client, lambda n: n.startswith("IMG_")),
              "a photo")
    photo = item_where(client, lambda n: n.startswith("IMG_")).name
    open_item(client, photo, lambda: client.shows("push button", "Закрыть"), "the viewer")
    client.wait_for("push button", "Закрыть", "the viewer")
    first = client.wait_for("label", None, "the viewer's title")
    key(KEY_RIGHT)
    poll("the second photo", lambda: any(
        " из " in n.name and n.name.startswith("2 из ")
        for n in e2elib.find_all(e2elib.application(client.process), "label")), client.process)
    del first
    shot("viewer")

    log("a share link")
    client.press("Поделиться ссылкой")
    press_in_dialog(client, "Ссылка на «IMG_", "Создать ссылку")
    client.wait_for("push button", "Удалить ссылку", "the new link's row")
    shot("share")
    press_in_dialog(client, "Ссылка на «IMG_", "Готово")
    key(KEY_ESCAPE)
    client.close()


e2elib.setup(sys.argv)
sys.exit(e2elib.run(scenario))
