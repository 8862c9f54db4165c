#!/usr/bin/env bash
# Shows an update working: starts the sample publisher's site (velomar-site over build/site) on a free
# loopback port and Velomar against it, in a fresh copy of the program folder (build/demo), so the
# sample folder build/dist stays as built. Press "Обновить", then "Старт": the organisations, offers,
# new buildings and articles of the newer edition arrive. The site ends with the program.
# Extra arguments go to the program (for example /log).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

rm -rf build/demo
cp -a build/dist build/demo

address_file=$(mktemp)
build/publisher/velomar-site --root build/site --host 127.0.0.1 --port 0 >"$address_file" &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; rm -f "$address_file"' EXIT

address=""
for _ in $(seq 100); do
  address=$(head -n 1 "$address_file")
  [ -n "$address" ] && break
  kill -0 "$site_pid" 2>/dev/null || { echo "velomar-site did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "velomar-site printed no address" >&2; exit 1; }
echo "Publisher's site: $address (folder build/site); program folder: build/demo"

# Chromium refuses its sandbox as root; the panes only show local pages.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
VELOMAR_UPDATE_FEEDS="$address" VELOMAR_UPDATE_FILES="$address" build/demo/velomar "$@"
