#!/bin/sh
# Runs a command with a Secret Service of its own: a private D-Bus session, a private HOME
# and a freshly unlocked gnome-keyring, so the user's real keyring is never touched.
# Exits 77 (skipped) when the machine lacks the tools.
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not installed"
        exit 77
    fi
done

home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS

dbus-run-session -- sh -c '
    # The password only unlocks this throw-away keyring.
    if ! printf "kiruno-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
        echo "SKIP: gnome-keyring-daemon did not start"
        exit 77
    fi
    "$@"
' sh "$@"
