#!/usr/bin/env bash
# Prepares, once per machine, the headers the Windows compile check needs and prints the folder
# that holds them:
#   qt/        Debian's qtbase source, configured for x86_64-w64-mingw32 with the host's Qt
#              tools (configure alone generates every header and the Windows feature set;
#              nothing is built)
#   include/   the other libraries' headers that are the same on Windows (QCoro, QtKeychain,
#              curl, cpp-httplib, Qt's QML and Quick modules from Debian), and
#              OpenSSL's with its 64-bit Windows word size
# The cache lives outside the source tree (KIRUNO_CACHE_DIR, else ~/.cache/kiruno) and is
# rebuilt when Debian's qtbase changes. Exit 77 only when a tool the recipe needs is absent.
set -euo pipefail

for tool in x86_64-w64-mingw32-g++-posix apt-get dpkg-query cmake ninja flock; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not installed" >&2
    exit 77
  fi
done

version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "SKIP: qt6-base-dev is not installed" >&2
  exit 77
fi
upstream=${version%%+*}
upstream=${upstream%%-*}

cache=${KIRUNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kiruno}
home=$cache/windows-headers-qt$version
mkdir -p "$cache"
exec 9>"$cache/windows-headers.lock"
flock 9

# The other libraries' headers: links and one edited copy, made afresh every run (instant).
stage_includes() {
  inc=$home/include
  rm -rf "$inc"
  mkdir -p "$inc/openssl"
  arch=/usr/include/x86_64-linux-gnu
  ln -s "$arch/curl" "$inc/curl"
  ln -s /usr/include/qcoro6 "$inc/qcoro6"
  ln -s /usr/include/qt6keychain "$inc/qt6keychain"
  ln -s /usr/include/httplib.h "$inc/httplib.h"
  for module in QtQml QtQmlModels QtQmlIntegration QtQuick QtQuickControls2 QtSvg; do
    ln -s "$arch/qt6/$module" "$inc/$module"
  done
  for f in /usr/include/openssl/*.h; do ln -s "$f" "$inc/openssl/"; done
  ln -sf "$arch/openssl/opensslconf.h" "$inc/openssl/opensslconf.h"
  # OpenSSL's only word-size choice: long is 32 bits on 64-bit Windows.
  sed -E -e 's/^(#[[:space:]]*)define SIXTY_FOUR_BIT_LONG$/\1undef SIXTY_FOUR_BIT_LONG/' \
    -e 's/^(#[[:space:]]*)undef SIXTY_FOUR_BIT$/\1define SIXTY_FOUR_BIT/' \
    "$arch/openssl/configuration.h" >"$inc/openssl/configuration.h"
  if ! grep -Eq '^#[[:space:]]*define SIXTY_FOUR_BIT$' "$inc/openssl/configuration.h"; then
    echo "FAIL: cannot give OpenSSL's configuration the Windows word size" >&2
    exit 1
  fi
}

if [ -f "$home/ready" ]; then
  stage_includes
  echo "$home"
  exit 0
fi

rm -rf "$home" "$cache"/windows-headers-qt*
mkdir -p "$home/download"
log=$home/prepare.log
echo "preparing Windows headers from qt6-base $version in $home (once per machine)" >&2

(cd "$home/download" && apt-get source --download-only "qt6-base=$version") >"$log" 2>&1 || {
  cat "$log" >&2
  echo "FAIL: cannot fetch qt6-base's source; scripts/deps adds the deb-src entry it needs" >&2
  exit 1
}
mkdir -p "$home/qt"
tar -xf "$home"/download/qt6-base_*.orig.tar.* -C "$home/qt" --strip-components=1 \
  --exclude='*/tests' --exclude='*/examples'
rm -rf "$home/download"

cat >"$home/mingw.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

# Modules the program does not use, and the ones whose third-party sources Debian strips, are
# left out; D-Bus and OpenSSL are left out as the Windows build has neither.
mkdir -p "$home/qt-build"
(cd "$home/qt-build" && "$home/qt/configure" -xplatform win32-g++ -qt-host-path /usr -release \
  -nomake tests -nomake examples -no-dbus -no-openssl -no-feature-sql -no-widgets \
  -no-feature-tabletevent -no-pch -- \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_TOOLCHAIN_FILE="$home/mingw.cmake") >>"$log" 2>&1 || {
  tail -40 "$log" >&2
  echo "FAIL: configuring qtbase for Windows failed (log: $log)" >&2
  exit 1
}
if [ ! -f "$home/qt-build/include/QtCore/qtcore-config.h" ]; then
  echo "FAIL: qtbase's configure generated no headers (log: $log)" >&2
  exit 1
fi

stage_includes
touch "$home/ready"
echo "$home"
