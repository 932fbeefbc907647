#!/usr/bin/env bash
# Compiles every C++ source of src/core, src/platform (the Windows side), tools/devserver and
# src/app for Windows with the mingw-w64 cross compiler (-fsyntax-only), against Qt's headers
# configured for Windows (windows_qt_headers.sh). Qt's QML and Quick headers are Debian's: their
# source is not to be had here, and they hold nothing that differs on Windows. Results are kept
# in a ccache of their own, so unchanged files cost nothing on the next run.
# Exit 77 (skipped) only when a tool the check needs is absent.
set -euo pipefail

root=$(cd "${1:?usage: check_windows_compile.sh <source root>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cxx=x86_64-w64-mingw32-g++-posix
moc=/usr/lib/qt6/libexec/moc
for tool in "$cxx" "$moc" ninja; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not installed"
    exit 77
  fi
done

start=$(date +%s)
set +e
headers=$("$here/windows_qt_headers.sh")
status=$?
set -e
[ $status -eq 0 ] || exit $status
echo "Windows headers ready in $(($(date +%s) - start)) s: $headers"

qt=$headers/qt-build/include
inc=$headers/include
# A fixed place for the moc output, so the compiler cache recognises unchanged compiles; one
# check at a time uses it.
moc_out=$headers/moc
exec 8>"$headers/compile.lock"
flock 8
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

launcher=()
if command -v ccache >/dev/null; then
  cache=${KIRUNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kiruno}
  export CCACHE_DIR=$cache/ccache-windows CCACHE_BASEDIR=$root CCACHE_MAXSIZE=500M
  export CCACHE_NOHASHDIR=1
  launcher=(ccache)
fi

# What Qt's CMake targets give a Windows build, and this project's own warning flags.
common=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror
  -DUNICODE -D_UNICODE -DWIN32 -DWIN64 -DMINGW_HAS_SECURE_API=1
  -DQT_CORE_LIB -DQT_GUI_LIB -DQT_NETWORK_LIB -DQT_CONCURRENT_LIB
  -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtNetwork"
  -isystem "$qt/QtConcurrent" -isystem "$inc" -isystem "$inc/qcoro6"
  -isystem "$inc/qcoro6/qcoro" -isystem "$inc/qt6keychain"
  -I src/core -I "$moc_out")
platform=(-I src/platform -I src/platform/windows)
# As the Windows build has it: cpp-httplib with OpenSSL only.
devserver=(-I tools/devserver -DCPPHTTPLIB_OPENSSL_SUPPORT)
app=(-DQT_QML_LIB -DQT_QUICK_LIB -DQT_QUICKCONTROLS2_LIB -DQT_SVG_LIB
  -isystem "$inc/QtQml" -isystem "$inc/QtQmlModels" -isystem "$inc/QtQmlIntegration"
  -isystem "$inc/QtQuick" -isystem "$inc/QtQuickControls2" -isystem "$inc/QtSvg"
  "${platform[@]}" -I src/app)
for dir in "$root"/src/app/*/; do dir=${dir%/}; app+=(-I "${dir#"$root"/}"); done

# Sources that include their own moc output get it from the host's moc.
rm -rf "$moc_out"
mkdir -p "$moc_out"
while IFS= read -r src; do
  for name in $(sed -nE 's/^#include "([^"]+\.moc)"/\1/p' "$src"); do
    (cd "$root" && "$moc" -I"$qt" -I"$qt/QtCore" "${src#"$root"/}" -o "$moc_out/$name")
  done
done < <(grep -rlE '^#include "[^"]+\.moc"' "$root/src" "$root/tools/devserver")

# One line per file: group and path. The Linux side of src/platform is not Windows code.
{
  for f in "$root"/src/core/*.cpp; do echo "core ${f#"$root"/}"; done
  for f in "$root"/src/platform/*.cpp "$root"/src/platform/windows/*.cpp; do
    echo "platform ${f#"$root"/}"
  done
  for f in "$root"/tools/devserver/*.cpp; do echo "devserver ${f#"$root"/}"; done
  find "$root/src/app" -name '*.cpp' | sort | while read -r f; do echo "app ${f#"$root"/}"; done
} >"$out/files"

# Ninja runs the compiles in parallel, from the source root with paths relative to it (so a
# clone elsewhere hits the same cache entries), and shows the errors of every file that fails.
q() { printf '%q ' "$@"; }
{
  echo "builddir = $out"
  echo "cxx = $(q "${launcher[@]}" "$cxx" "${common[@]}")"
  echo "core ="
  echo "platform = $(q "${platform[@]}")"
  echo "devserver = $(q "${devserver[@]}")"
  echo "app = $(q "${app[@]}")"
  echo "rule check"
  echo "  command = \$cxx \$flags \$in && touch \$out"
  echo "  description = \$in"
  n=0
  while read -r group file; do
    n=$((n + 1))
    echo "build $out/stamp/$n: check $file"
    echo "  flags = \$$group"
  done <"$out/files"
} >"$out/build.ninja"

count=$(wc -l <"$out/files")
echo "compiling $count files for Windows:"
sed 's/^/  /' "$out/files"
compile_start=$(date +%s)
if ! (cd "$root" && ninja -f "$out/build.ninja" -k 0 -j "$(nproc)" --quiet); then
  echo "FAIL: some sources do not compile for Windows (see above)"
  exit 1
fi
echo "OK: $count sources compile for Windows in $(($(date +%s) - compile_start)) s" \
  "($(($(date +%s) - start)) s with the headers)"
