#!/usr/bin/env bash
# Runs one walk-through of the real program: a private D-Bus session with an unlocked
# throw-away keyring and an accessibility bus, one virtual display, one private HOME.
# Usage: e2e_run.sh <scenario.py> <kiruno> <kiruno-devserver>. Exit 77 (skipped) when tools
# are missing.
# The script calls itself again inside the bus (--bus) and inside the display (--display).
set -u
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"

case "${1:-}" in
--bus)
    shift
    # The password only unlocks this throw-away keyring.
    printf "kiruno-test" | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$4/keyring.log" 2>&1 &
    keyring=$!
    trap 'kill $keyring 2>/dev/null; wait $keyring 2>/dev/null' EXIT
    trap 'exit 143' TERM INT
    xvfb-run -a -s "-screen 0 1300x820x24" "$self" --display "$@"
    exit $?
    ;;
--display)
    shift
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    trap 'kill $launcher 2>/dev/null; wait $launcher 2>/dev/null' EXIT
    trap 'exit 143' TERM INT
    scenario="$1"
    shift
    /usr/bin/python3 "$(dirname "$self")/$scenario" "$@"
    exit $?
    ;;
esac

scenario="$1"
program="$2"
server="$3"
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi missing"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kiruno-e2e.XXXXXX")" || exit 1
rc=1
# Kept on failure: it holds the screenshots and the logs of both programs.
cleanup() {
    if [ "$rc" -eq 0 ]; then rm -rf "$work"; else echo "kept for inspection: $work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=0

dbus-run-session -- "$self" --bus "$scenario" "$program" "$server" "$work"
rc=$?
exit $rc
