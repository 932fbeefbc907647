"""Walks through sign-in with the real program, as a screen reader user would.

Runs inside a D-Bus session that has an accessibility bus and an unlocked keyring, on a
virtual display. Arguments: the program, the reference server, a work folder (HOME lives
there; logs and screenshots are written there).
"""
import hashlib
import json
import os
import re
import sys

import e2elib
from e2elib import Client, Failure, log, poll, screenshot, start_server, stop, wait_for_keyring

WRONG_PASSWORD = "Неверный логин или пароль"
SETUP_TEXT = ("Сервер ещё не настроен. Откройте {} в браузере на компьютере "
              "и пройдите мастер настройки.")


# --- the checks -------------------------------------------------------------------------

def preferences_file():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "Kiruno", "Kiruno", "preferences.json")


def token_hashes(data):
    def sessions():
        try:
            known = e2elib.server_sessions(data)
        except (OSError, ValueError):
            return None
        hashes = {s.get("tokenHash", "").lower() for s in known if s.get("username") == "demo"}
        return hashes or None

    return poll("a session of demo in the server's state", sessions)


def strings_in(value):
    if isinstance(value, str):
        yield value
        try:
            inner = json.loads(value)
        except ValueError:
            return
        if not isinstance(inner, str):
            yield from strings_in(inner)
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from strings_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings_in(item)


def check_preferences(server, data):
    path = poll("the preferences file " + preferences_file(),
                lambda: os.path.isfile(preferences_file()) and preferences_file())
    with open(path, encoding="utf-8") as f:
        text = f.read()
    prefs = json.loads(text)
    if not isinstance(prefs, dict):
        raise Failure("the preferences file holds no JSON object: " + text)
    if server not in prefs.values():
        raise Failure("the preferences file does not hold the server %s: %s" % (server, text))
    users = []
    for value in prefs.values():
        try:
            parsed = json.loads(value) if isinstance(value, str) else None
        except ValueError:
            parsed = None
        if isinstance(parsed, dict):
            users.append(parsed)
    if not any(u.get("username") == "demo" for u in users):
        raise Failure("the preferences file does not hold the signed-in user: " + text)
    if any("token" in key.lower() for key in prefs):
        raise Failure("the preferences file has a token member: " + text)
    # The server keeps only hashes of the tokens it handed out: hash every word of the file.
    hashes = token_hashes(data)
    words = set(strings_in(prefs)) | set(re.findall(r"[A-Za-z0-9._~+/=-]{8,}", text))
    for word in words:
        if hashlib.sha256(word.encode("utf-8")).hexdigest() in hashes:
            raise Failure("the preferences file holds the session token: " + text)


def scenario():
    wait_for_keyring()
    server, address, data = start_server("server", setup=False)

    log("first start: wrong password, then the right one")
    client = Client("client-1")
    client.wait_for_window()
    client.sign_in(address, "demo", "wrong")
    client.wait_for("label", WRONG_PASSWORD, "the wrong-password message")
    if not client.shows("text", "Адрес сервера"):
        raise Failure("the connect screen left after a refused sign-in")
    password = client.wait_for("password text", None, "the password field")
    client.type_into(password, "demo")
    client.press("Подключиться")
    client.wait_for_home()
    screenshot("signed-in")

    log("the preferences hold the server and the user, never the token")
    check_preferences(address, data)

    log("second start: opens signed in")
    client.close()
    client = Client("client-2")
    client.wait_for_window()
    client.wait_for_home()
    screenshot("restarted")

    log("sign-out from the profile, confirmed")
    client.open_section("Профиль")
    e2elib.repeat_until(lambda: e2elib.click(client.wait_for("list item", "Выйти")),
                        lambda: client.shows("dialog", "Выйти?"), "the sign-out question",
                        client.process)
    dialog = client.wait_for("dialog", "Выйти?")
    e2elib.click(poll("'Выйти' in the question",
                      lambda: next(iter(e2elib.find_all(dialog, "push button", "Выйти")), None),
                      client.process))
    field = client.wait_for("text", "Адрес сервера", "the connect screen after sign-out")
    poll("the address %s pre-filled" % address,
         lambda: field.queryText().getText(0, -1) == address, client.process)
    screenshot("signed-out")

    log("a server still in setup")
    stop(server)
    _, setup_address, _ = start_server("setup-server", setup=True)
    client.type_into(field, setup_address)
    client.press("Подключиться")
    client.wait_for("label", SETUP_TEXT.format(setup_address), "the setup message")
    screenshot("setup")
    client.close()


e2elib.setup(sys.argv)
sys.exit(e2elib.run(scenario))
