#!/usr/bin/env bash
# Start-up time: from the start of the process to the start page on screen, as the program itself reports
# it with VELOMAR_STARTUP_TIME ("startup: N ms"). The program is started RUNS times under Xvfb and RUNS
# times offscreen, in turn (X, offscreen, X, ...), on the sample program folder; the script prints the
# median of each and the ratio Xvfb / offscreen.
#
#   bench/shell/startup.sh [PROGRAM]          # PROGRAM: build/dist/velomar by default; RUNS=7 by default
#
# Xvfb's screen is 800x600x24, the size of the offscreen platform's screen (XVFB_SCREEN=WxHxD to change).
# Every run has a fresh home and settings folder (with the first-run questions already answered, so no
# message box or update waits); the cache folder (the document index) is shared by the runs of one call
# and filled by one uncounted start on each platform first, as at a user's second start.
set -euo pipefail

program=$(realpath "${1:-build/dist/velomar}")
runs=${RUNS:-7}
[ -x "$program" ] || { echo "no program at $program (build it: scripts/build.sh --program-only)" >&2; exit 2; }

# One Xvfb for the whole call; the offscreen runs do not use it.
if [ -z "${VELOMAR_BENCH_IN_XVFB:-}" ]; then
    exec env VELOMAR_BENCH_IN_XVFB=1 xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-800x600x24}" "$0" "$program"
fi

# Chromium refuses its sandbox as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
unset VELOMAR_DIAGNOSTICS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache"

# Starts the program once on platform $1 and prints its start-up milliseconds (nothing when it gave none
# within 60 s). The program is ended with its whole process group (the engine's helper processes).
one_run() {
    local home
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/.config/Velomar" "$home/.local/share" "$home/runtime"
    chmod 700 "$home/runtime"
    printf '[General]\nStart%%20Page=1\nStartUpdate=1\n' >"$home/.config/Velomar/Velomar.conf"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="$1" \
        VELOMAR_STARTUP_TIME=1 setsid "$program" >/dev/null 2>"$home/err" &
    local pid=$! i
    for ((i = 0; i < 1200; ++i)); do
        grep -q '^startup: ' "$home/err" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -TERM -- "-$pid" 2>/dev/null || true
    for ((i = 0; i < 100; ++i)); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sed -n 's/^startup: \([0-9]*\) ms$/\1/p' "$home/err"
    rm -rf "$home"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "none"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run xcb >/dev/null
one_run offscreen >/dev/null
xvfb=() offscreen=()
for ((r = 0; r < runs; ++r)); do
    xvfb+=("$(one_run xcb)")
    offscreen+=("$(one_run offscreen)")
done

mx=$(printf '%s\n' "${xvfb[@]}" | grep . | median)
mo=$(printf '%s\n' "${offscreen[@]}" | grep . | median)
echo "program:   $program ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "Xvfb:      ${xvfb[*]} ms, median $mx ms"
echo "offscreen: ${offscreen[*]} ms, median $mo ms"
if [ "$mx" != none ] && [ "$mo" != none ]; then
    awk -v x="$mx" -v o="$mo" 'BEGIN { printf "ratio Xvfb / offscreen: %.2f\n", x / o }'
fi
