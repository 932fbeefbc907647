#!/usr/bin/env bash
# Compiles every Qt-free source under src/platform/windows and the resource script with the
# mingw-w64 cross compiler, then links them into a throw-away program so a missing Win32
# library shows up too. Exit 77 (skipped) only when the cross compiler is not installed.
set -euo pipefail

root=${1:?usage: check_windows_sources.sh <source root>}
dir=$root/src/platform/windows
cxx=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres

for tool in "$cxx" "$windres"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not installed"
    exit 77
  fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# True when the file, or a header of this folder it includes, includes a Qt header.
uses_qt() {
  local file=$1 header
  grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Q' "$file" && return 0
  for header in $(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file"); do
    [ -f "$dir/$header" ] && uses_qt "$dir/$header" && return 0
  done
  return 1
}

objects=()
for src in "$dir"/*.cpp; do
  if uses_qt "$src"; then
    echo "Qt glue, not cross-compiled: ${src#"$root"/}"
    continue
  fi
  obj=$out/$(basename "$src" .cpp).o
  echo "compile ${src#"$root"/}"
  "$cxx" -std=c++20 -c -Wall -Wextra -Werror -I "$dir" "$src" -o "$obj"
  objects+=("$obj")
done
if [ ${#objects[@]} -eq 0 ]; then
  echo "FAIL: no plain Win32 source found in $dir"
  exit 1
fi

echo "compile src/platform/windows/kiruno.rc"
"$windres" -I "$dir" -I "$root/assets" "$dir/kiruno.rc" -O coff -o "$out/kiruno.res.o"

echo 'int main() { return 0; }' >"$out/main.cpp"
echo "link"
"$cxx" -std=c++20 -mwindows "$out/main.cpp" "${objects[@]}" "$out/kiruno.res.o" -o "$out/check.exe" \
  -ldwmapi -lole32 -lshell32 -ladvapi32 -luuid

# The version block must carry the program's identity.
for text in Kiruno.exe 1.0.0+1; do
  if ! strings -el "$out/check.exe" | grep -qxF "$text"; then
    echo "FAIL: version text $text missing from the resources"
    exit 1
  fi
done
echo "OK: ${#objects[@]} sources, resources and link"
