#!/usr/bin/env bash
# Builds the Windows installer (packaging/windows/kiruno.nsi) around a stand-in payload, since
# the real program cannot be built here: a tiny Kiruno.exe carrying the real icon, version and
# manifest, plus a few files in the folders the deploy step fills. Then, under wine64, installs
# it silently for the current user and for all users, checks the files, the Start-menu entry and
# the uninstall entry, runs the uninstaller and checks that nothing is left behind; and checks
# that a folder holding other files is refused (the uninstaller removes its folder whole).
# The wine prefix is kept per machine (KIRUNO_CACHE_DIR, else ~/.cache/kiruno) and made anew
# whenever it holds any trace of Kiruno. Exit 77 (skipped) only when a tool is absent.
set -euo pipefail

root=$(cd "${1:?usage: check_installer.sh <source root>}" && pwd)
cxx=x86_64-w64-mingw32-g++-posix
windres=x86_64-w64-mingw32-windres
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in makensis "$cxx" "$windres" "$wine" "$wineserver" flock; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not installed"
    exit 77
  fi
done

start=$(date +%s)
out=$(mktemp -d)
cache=${KIRUNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kiruno}
mkdir -p "$cache"
export WINEPREFIX=$cache/wineprefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and asking for them would stall a headless run.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec 9>"$cache/wineprefix.lock"
flock 9
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# --- the stand-in payload and the installer -----------------------------------------------
payload=$out/payload
mkdir -p "$payload/translations" "$payload/qml/QtQuick" "$payload/licenses"
echo 'int main() { return 0; }' >"$out/main.cpp"
"$windres" -I "$root/src/platform/windows" -I "$root/assets" \
  "$root/src/platform/windows/kiruno.rc" -O coff -o "$out/kiruno.res.o"
"$cxx" -mwindows -static "$out/main.cpp" "$out/kiruno.res.o" -o "$payload/Kiruno.exe"
printf '[Paths]\nPrefix = .\n' >"$payload/qt.conf"
cp /usr/share/qt6/translations/qtbase_ru.qm "$payload/translations/" 2>/dev/null ||
  echo stand-in >"$payload/translations/qtbase_ru.qm"
echo 'module QtQuick' >"$payload/qml/QtQuick/qmldir"
echo 'stand-in licence text' >"$payload/licenses/stand-in.txt"

installer=$out/Kiruno-1.0.0-win64.exe
makensis -V2 -WX -DPAYLOAD="$payload" -DVERSION=1.0.0 -DVERSION_QUAD=1.0.0.1 \
  -DICON="$root/assets/kiruno.ico" -DOUTFILE="$installer" "$root/packaging/windows/kiruno.nsi" ||
  fail "makensis could not build the installer"
for text in Kiruno 1.0.0; do
  strings -el "$installer" | grep -qxF "$text" || fail "installer version data lacks $text"
done
echo "built $(basename "$installer") ($(stat -c %s "$installer") bytes)"

# --- the wine prefix ----------------------------------------------------------------------
traces() {
  find "$WINEPREFIX/drive_c" -path "$WINEPREFIX/drive_c/windows" -prune -o \
    \( -iname '*kiruno*' -o -iname '*кируно*' \) -print
  grep -il kiruno "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" 2>/dev/null || true
}
if [ ! -f "$WINEPREFIX/system.reg" ] || [ -n "$(traces)" ]; then
  echo "making the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
  "$wineserver" -w
fi
[ -z "$(traces)" ] || fail "a fresh wine prefix already names Kiruno"

drive=$WINEPREFIX/drive_c
user=$(basename "$(find "$drive/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)")
# Everything outside the Windows folder. The uninstaller runs from a copy in the temporary
# folder, which Windows removes at the next start: that copy is no leftover.
snapshot() {
  (cd "$drive" && find . -path ./windows -prune -o -print | grep -v '/Temp/~nsu' | sort)
}
run() {
  local code=0
  "$wine" "$@" >/dev/null 2>&1 || code=$?
  "$wineserver" -w # also writes the registry files
  return $code
}
reg_has() { grep -qF "$2" "$WINEPREFIX/$1"; }

# mode, folder (Windows path), folder (here), Start-menu folder (here), registry file
check_mode() {
  local mode=$1 winfolder=$2 folder=$3 menu=$4 hive=$5 before after
  echo "--- install for $mode"
  # The per-user programs folder is a known folder that every such program shares: a Windows
  # that has one installed already has it.
  mkdir -p "$(dirname "$folder")"
  before=$(snapshot)
  run "$installer" /S "/$mode" || fail "silent install ($mode) failed"
  for f in Kiruno.exe Uninstall.exe qt.conf translations/qtbase_ru.qm qml/QtQuick/qmldir \
    licenses/stand-in.txt; do
    [ -f "$folder/$f" ] || fail "$mode: $f not installed in $winfolder"
  done
  cmp -s "$payload/Kiruno.exe" "$folder/Kiruno.exe" || fail "$mode: Kiruno.exe differs"
  [ -f "$menu/Кируно.lnk" ] || fail "$mode: no Start-menu entry in $menu"
  reg_has "$hive" 'Windows\\CurrentVersion\\Uninstall\\Kiruno]' ||
    fail "$mode: no uninstall entry in $hive"
  reg_has "$hive" '"DisplayVersion"="1.0.0"' || fail "$mode: uninstall entry has no version"
  # "Кируно", as wine writes text beyond ASCII into its registry files
  reg_has "$hive" '"DisplayName"="\x41a\x438\x440\x443\x43d\x43e"' ||
    fail "$mode: uninstall entry has no name"
  echo "installed in $winfolder, Start-menu entry and uninstall entry present"

  run "$folder/Uninstall.exe" /S "/$mode" || fail "$mode: uninstaller failed"
  after=$(snapshot)
  if [ "$before" != "$after" ]; then
    diff <(echo "$before") <(echo "$after") || true
    fail "$mode: the uninstaller left files behind (or removed others)"
  fi
  [ -z "$(traces)" ] || { traces; fail "$mode: traces of Kiruno left after uninstalling"; }
  echo "uninstalled: nothing left behind"
}

check_mode CurrentUser 'C:\users\'"$user"'\AppData\Local\Programs\Kiruno' \
  "$drive/users/$user/AppData/Local/Programs/Kiruno" \
  "$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" user.reg
check_mode AllUsers 'C:\Program Files\Kiruno' "$drive/Program Files/Kiruno" \
  "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" system.reg

echo "--- a folder that holds other files is refused"
mkdir -p "$drive/Documents-kept"
echo keep >"$drive/Documents-kept/notes.txt"
code=0
run "$installer" /S /CurrentUser '/D=C:\Documents-kept' || code=$?
[ "$code" -eq 2 ] || fail "install into a non-empty folder ended with $code, not 2"
[ "$(ls -A "$drive/Documents-kept")" = notes.txt ] || fail "the non-empty folder was changed"
rm -rf "$drive/Documents-kept"
[ -z "$(traces)" ] || { traces; fail "a refused install left traces"; }
echo "refused, folder untouched"

echo "OK: installer built, installed and uninstalled cleanly in both modes in" \
  "$(($(date +%s) - start)) s"
