"""The photo timeline with the real program against the demo server: the month headings, a
photo opened in the viewer, the next one paged to, the viewer closed; the keyboard's End
going down the loaded photos until the next page comes in.

Runs inside a D-Bus session with an accessibility bus, on a virtual display. Arguments: the
program, the reference server, a work folder (HOME lives there).
"""
import re
import sys

import pyatspi

import e2elib
from e2elib import Client, Failure, ITEM, click, key, log, poll, start_server

KEY_RIGHT = 0xFF53
KEY_END = 0xFF57
KEY_RETURN = 0xFF0D
MONTH = re.compile(r"^(Январь|Февраль|Март|Апрель|Май|Июнь|Июль|Август|Сентябрь|Октябрь|"
                   r"Ноябрь|Декабрь) \d{4}$")
POSITION = re.compile(r"^(\d+) из (\d+) · ")


def headings(client):
    app = e2elib.application(client.process)
    # Qt 6.4 hands headings to AT-SPI as labels.
    return [n.name for n in e2elib.find_all(app, ("heading", "label"))
            if MONTH.match(n.name or "")]


def photos(client):
    app = e2elib.application(client.process)
    return [n for n in e2elib.find_all(app, ITEM) if (n.name or "").startswith("IMG_")]


def position(client):
    """The viewer's "k из n" as (k, n), or None."""
    app = e2elib.application(client.process)
    for node in e2elib.find_all(app, "label"):
        found = POSITION.match(node.name or "")
        if found:
            return int(found.group(1)), int(found.group(2))
    return None


def scenario():
    e2elib.wait_for_keyring()
    _, address, _ = start_server("server", demo=True)
    client = Client("client")
    client.wait_for_window()
    client.sign_in(address, "demo", "demo")
    client.wait_for_home()

    log("the timeline under month headings")
    e2elib.repeat_until(lambda: client.open_section("Фото"), lambda: headings(client),
                        "a month heading", client.process)
    poll("a photo of the timeline", lambda: photos(client), client.process)

    log("a photo in the viewer, then the next one")
    photo = photos(client)[0]
    e2elib.repeat_until(lambda: click(photo), lambda: position(client), "the viewer",
                        client.process)
    first, count = position(client)
    # The demo drive holds more photos than one page: the viewer gets every loaded one.
    if count < 200:
        raise Failure("the viewer pages through %d photos, not the loaded page" % count)
    client.key_until(KEY_RIGHT, lambda: position(client) and position(client)[0] == first + 1,
                     "the next photo (%d из %d)" % (first + 1, count))

    log("the viewer closed, the timeline back")
    client.press("Закрыть")
    poll("the viewer to close", lambda: position(client) is None, client.process)
    poll("the timeline again", lambda: headings(client), client.process)

    log("End and Enter: the last loaded photo, until the next page is in")
    client.wait_for_focus(lambda n: n.startswith("IMG_"), "the keyboard back on a photo")
    for _ in range(6):
        key(KEY_END)
        key(KEY_RETURN)
        shown, count = poll("the viewer on the last photo", lambda: position(client),
                            client.process)
        if shown != count:
            raise Failure("Enter after End opened %d из %d" % (shown, count))
        client.press("Закрыть")
        poll("the viewer to close", lambda: position(client) is None, client.process)
        client.wait_for_focus(lambda n: n.startswith("IMG_"), "the keyboard back on a photo")
        if count > 200:
            break
    else:
        raise Failure("no photo beyond the first page came in")
    client.close()


e2elib.setup(sys.argv)
sys.exit(e2elib.run(scenario))
