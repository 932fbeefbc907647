#!/usr/bin/env bash
# Starts the demo server on a loopback port and checks with curl that one can sign in, list the
# drive, upload a file in chunks, download it byte-identical and fetch a thumbnail.
set -euo pipefail
server="$1"
work=$(mktemp -d)
log="$work/server.log"
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 --data "$work/data" --demo >"$log" 2>&1 &
pid=$!
base=""
for _ in $(seq 1 600); do
  base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -n1 || true)
  [ -n "$base" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
[ -n "$base" ] || { echo "server printed no address"; cat "$log"; exit 1; }
api="$base/api/v1"

json() { python3 -c "import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1]))" "$1"; }
c() { curl -sS --fail-with-body --noproxy '*' "$@"; }

token=$(c -H 'Content-Type: application/json' \
  -d '{"username":"demo","password":"demo","device":"curl","client":"app"}' "$api/auth/login" | json 'd["token"]')
auth=(-H "Authorization: Bearer $token")

count=$(c "${auth[@]}" "$api/files/list?path=%2F" | json 'len(d["entries"])')
[ "$count" -gt 0 ] || { echo "empty drive"; exit 1; }

head -c $((5 * 1024 * 1024 + 123)) /dev/urandom >"$work/upload.bin"
size=$(stat -c %s "$work/upload.bin")
created=$(c "${auth[@]}" -H 'Content-Type: application/json' \
  -d "{\"path\":\"/curl-upload.bin\",\"size\":$size,\"conflict\":\"rename\"}" "$api/uploads")
id=$(echo "$created" | json 'd["id"]')
chunk=$((2 * 1024 * 1024))
offset=0
while [ "$offset" -lt "$size" ]; do
  dd if="$work/upload.bin" of="$work/chunk" bs=$chunk skip=$((offset / chunk)) count=1 status=none
  offset=$(c "${auth[@]}" -X PUT -H 'Expect:' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/chunk" "$api/uploads/$id?offset=$offset" | json 'd["offset"]')
done

c "${auth[@]}" -o "$work/download.bin" "$api/files/download?path=%2Fcurl-upload.bin"
cmp "$work/upload.bin" "$work/download.bin"

photo=$(c "${auth[@]}" "$api/files/photos?offset=0&limit=1" | json 'd["entries"][0]["path"]')
enc=$(python3 -c 'import sys,urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$photo")
c "${auth[@]}" -o "$work/thumb" "$api/files/thumb?path=$enc&size=200"
python3 - "$work/thumb" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
assert data[:3] == b'\xff\xd8\xff' or data[:8] == b'\x89PNG\r\n\x1a\n', "thumbnail is not an image"
PY
echo "demo ok: $count entries in /, ${size} bytes round-tripped, thumbnail of $photo"
