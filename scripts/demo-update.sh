#!/usr/bin/env bash
# Shows an update working: publishes the sample publisher folder (build/site) as a signed static edition
# in build/www, serves it with nginx on a free loopback port as a publisher would in production, and starts
# Velomar against it in a fresh copy of the program folder (build/demo), so the sample folder build/dist
# stays as built. Press "Обновить", then "Старт": the organisations, offers, new buildings and articles
# of the newer edition arrive. nginx ends with the program.
# Extra arguments go to the program (for example /log).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

rm -rf build/demo
cp -a build/dist build/demo

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
www="$PWD/build/www"
# Signed with the SAMPLE edition key of the sample publisher folder, beside the SAMPLE key list (never
# for production: data/publisher/keys); the program trusts the SAMPLE root for this run only.
keys="$PWD/build/site/keys"
root_key="$PWD/data/publisher/keys/sample-root.pub"
build/publisher/velomar-site publish --root build/site --out "$www" --listen "127.0.0.1:$port" \
  --key "$keys/sample-edition.key"
cp -f "$keys/keys.txt" "$keys/keys.txt.minisig" "$www/"

# The published nginx.conf as it is, in the foreground; as root the workers stay root, since the
# build folder may be closed to nginx's usual user.
globals="daemon off;"
[ "$(id -u)" -eq 0 ] && globals="$globals user root;"
nginx -p "$www/" -c nginx.conf -e "$www/logs/error.log" -g "$globals" &
nginx_pid=$!
trap 'kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$nginx_pid" 2>/dev/null || { echo "nginx did not start (see $www/logs/error.log)" >&2; exit 1; }
  sleep 0.1
done
address="http://127.0.0.1:$port"
echo "Publisher's edition on nginx: $address (folder $www, from build/site); program folder: build/demo"

# Chromium refuses its sandbox as root; the panes only show local pages.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
VELOMAR_UPDATE_FEEDS="$address" VELOMAR_UPDATE_FILES="$address" VELOMAR_ROOT_KEYS="$root_key" build/demo/velomar "$@"
