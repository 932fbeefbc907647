#!/usr/bin/env bash
# Starts the program signed out on a virtual display with a private accessibility bus and
# checks that a screen reader finds the sign-in fields and the button by name.
# Exit 77 (skipped) when the tools for that are missing.
set -u
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi"; exit 77; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
unset XDG_RUNTIME_DIR
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=0

exec dbus-run-session -- xvfb-run -a -s "-screen 0 1300x820x24" bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    sleep 1
    "$1" &
    app=$!
    /usr/bin/python3 "$2"
    rc=$?
    kill $app $launcher 2>/dev/null
    wait $app 2>/dev/null
    exit $rc
' check "$program" "$here/atspi_connect.py"
