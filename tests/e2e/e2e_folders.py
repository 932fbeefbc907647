"""Whole folders and a queue that outlives the program, with the real window against the
reference server: a Cyrillic tree with an empty and a nested folder uploaded through the add
sheet and checked on the server file by file; then a large upload paused, the program killed
and started again, and the upload resumed to the end.

Runs inside a D-Bus session with an accessibility bus, on a virtual display. Arguments: the
program, the reference server, a work folder (HOME lives there).
"""
import hashlib
import json
import os
import sys

import e2elib
from e2elib import Client, Failure, click, log, poll, screenshot, start_server

ITEM = "list item"
# Rows of the add sheet.
SHEET_ITEM = ("menu item", "push button", "list item")
BIG = 256 << 20


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def from_sheet(client, item):
    """Opens the add sheet until its item shows, then chooses the item."""
    e2elib.repeat_until(lambda: client.press("Добавить"),
                        lambda: client.shows(SHEET_ITEM, item),
                        "the add sheet with '%s'" % item, client.process)
    click(client.wait_for(SHEET_ITEM, item))


def pick_in_dialog(client, dialog, name, accept):
    """Chooses name in the system dialog that opens in the home folder."""
    client.wait_for("dialog", dialog, "the dialog '%s'" % dialog)
    click(client.wait_for("label", name, "'%s' in the dialog" % name))
    client.press(accept)


def queue_file():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "Kiruno", "Kiruno", "uploads.json")


def kept_queue():
    try:
        with open(queue_file(), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def scenario():
    e2elib.wait_for_keyring()
    # Small chunks: the large file takes many requests, so there is a middle to stop in.
    _, address, data = start_server("server", demo=True, extra=("--chunk-size", "65536"))
    drive = os.path.join(data, "users", "demo", "files")
    client = Client("client")
    client.wait_for_window()
    client.sign_in(address, "demo", "demo")
    client.wait_for_home()
    client.wait_for(ITEM, "Документы", "the root folder's tiles")

    log("a folder tree through the add sheet")
    home = os.environ["HOME"]
    tree = {
        "Фотоархив/опись.txt": "Опись архива\n" * 300,
        "Фотоархив/Лето/море.txt": "Море и берег\n" * 500,
        "Фотоархив/Лето/Горы/вершина.txt": "Вершина\n" * 700,
    }
    for name, text in tree.items():
        write(os.path.join(home, name), text.encode("utf-8"))
    os.makedirs(os.path.join(home, "Фотоархив", "Пустая папка"))
    from_sheet(client, "Загрузить папку")
    pick_in_dialog(client, "Выберите папку", "Фотоархив", "Открыть")
    client.wait_for(ITEM, "Фотоархив", "the uploaded folder on the page")
    screenshot("folder-uploaded")
    for name in tree:
        on_server = os.path.join(drive, name)
        poll("%s on the server" % name, lambda p=on_server: os.path.isfile(p), client.process)
        poll("%s whole on the server" % name,
             lambda p=on_server, n=name: sha256(p) == sha256(os.path.join(home, n)),
             client.process)
    if not os.path.isdir(os.path.join(drive, "Фотоархив", "Пустая папка")):
        raise Failure("the empty folder was not made on the server")

    log("a large upload, paused, the program killed and started again")
    big = os.path.join(home, "Большой файл.bin")
    with open(big, "wb") as f:
        for _ in range(BIG >> 20):
            f.write(os.urandom(1 << 20))
    from_sheet(client, "Загрузить файлы")
    pick_in_dialog(client, "Выберите файлы", "Большой файл.bin", "Открыть")
    e2elib.repeat_until(lambda: client.press("Загрузки"),
                        lambda: client.shows("push button", "Приостановить"),
                        "the uploads page with its pause button", client.process)
    client.press("Приостановить")
    client.wait_for("push button", "Продолжить", "the paused queue")

    def kept_paused():
        kept = kept_queue()
        tasks = kept.get("tasks", []) if kept else []
        return kept and kept.get("paused") and any(t.get("uploadId") for t in tasks)

    poll("the paused upload kept on disk", kept_paused, client.process)
    if os.path.exists(os.path.join(drive, "Большой файл.bin")):
        raise Failure("the large file finished before the pause; nothing was left to resume")
    if "token" in open(queue_file(), encoding="utf-8").read():
        raise Failure("the kept queue mentions a token")
    client.process.kill()  # SIGKILL: no chance to write anything more
    client.process.wait()

    client = Client("client-again")
    client.wait_for_window()
    client.wait_for_home()
    e2elib.repeat_until(lambda: client.press("Загрузки"),
                        lambda: client.shows("push button", "Продолжить"),
                        "the kept upload, still paused", client.process)
    screenshot("kept-paused")
    client.press("Продолжить")
    target = os.path.join(drive, "Большой файл.bin")
    poll("the large file on the server", lambda: os.path.isfile(target), client.process,
         timeout=600)
    if sha256(target) != sha256(big):
        raise Failure("the large file differs on the server")
    copies = [n for n in os.listdir(drive) if n.startswith("Большой файл")]
    if copies != ["Большой файл.bin"]:
        raise Failure("expected one copy of the large file, found %s" % copies)
    client.wait_for("label", "Загрузки", "the finished queue's title")
    screenshot("resumed")


if __name__ == "__main__":
    e2elib.setup(sys.argv)
    sys.exit(e2elib.run(scenario))
