#!/usr/bin/env bash
# Idle cost: how often an editor wakes up and how much CPU it takes while it does
# nothing, with one small file and with 50 files open, Tavolin beside Geany (when
# installed). Each run starts the editor under Xvfb in a fresh home, waits for it to
# settle, then counts over 20 s the voluntary context switches of all its threads
# (each one is a wakeup after a sleep; /proc/PID/task/*/status) and its CPU time
# (/proc/PID/stat). With xdotool the window is given the focus first, so a caret
# blinks; without it the window is unfocused.
#
# Usage: bench/idle.sh [--build DIR] [--seconds N]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
checkout=$(dirname "$here")
build="$checkout/build-test"
seconds=20
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
tavolin="$build/app/tavolin"
[ -x "$tavolin" ] || { echo "no program at $tavolin (build the tavolin target)" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/files"
head -c 1024 /dev/urandom | base64 > "$work/files/one.txt"
for i in $(seq 1 50); do head -c 1024 /dev/urandom | base64 > "$work/files/f$i.txt"; done

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY=$display

switches() { # voluntary context switches of every thread of the process
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}
cputicks() { awk '{print $14 + $15}' /proc/"$1"/stat; }

measure() { # name, then the command
    local name=$1; shift
    HOME="$work/home-$name-$RANDOM" XDG_RUNTIME_DIR="$work/run-$RANDOM" \
        bash -c 'mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"; exec "$@"' _ "$@" \
        >/dev/null 2>&1 &
    local pid=$!
    sleep 5
    if command -v xdotool >/dev/null; then
        xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1 | xargs -r xdotool windowfocus 2>/dev/null || true
        sleep 1
    fi
    local s0 c0 s1 c1 hz
    s0=$(switches "$pid"); c0=$(cputicks "$pid")
    sleep "$seconds"
    s1=$(switches "$pid"); c1=$(cputicks "$pid")
    hz=$(getconf CLK_TCK)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v n="$name" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v t="$seconds" -v hz="$hz" \
        'BEGIN {printf "%-22s %8.1f wakeups/s %8.2f%% CPU\n", n, s / t, 100 * c / hz / t}'
}

many=("$work"/files/f*.txt)
measure "tavolin 1 file" "$tavolin" "$work/files/one.txt"
measure "tavolin 50 files" "$tavolin" "${many[@]}"
if command -v geany >/dev/null; then
    measure "geany 1 file" geany --new-instance "$work/files/one.txt"
    measure "geany 50 files" geany --new-instance "${many[@]}"
fi
