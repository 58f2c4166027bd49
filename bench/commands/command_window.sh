#!/usr/bin/env bash
# "UPPERCASE" on a 100 MiB file (2.5 million CR LF lines) in the real program under
# Xvfb: reports the longest time the window left a ping (_NET_WM_PING, as a window
# manager sends) unanswered from the click on the menu item until the saved file
# shows the new text, and that whole time (the command, 3 s of waiting, then Ctrl+S
# and the save).
# Usage: bench/commands/command_window.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: command_window.sh BUILD_DIR}
tavolin=$(readlink -f "$build/app/tavolin")
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb :95 -noreset -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=:95 QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
command -v bc >/dev/null || apt-get install -y -qq bc >/dev/null

python3 - "$work/f.txt" <<'PY'
import sys
line = b"line text abcdefghijklmnopqrstuvwxyz caf\xc3\xa9 0123456789 words\r\n"
open(sys.argv[1], "wb").write(line * (100 * 1024 * 1024 // len(line)))
PY
"$tavolin" "$work/f.txt" >"$work/log" 2>&1 &
app=$!
until win=$(xdotool search --name "f.txt ]" 2>/dev/null | head -n1) && [ -n "$win" ]; do sleep 0.05; done
sleep 1.5 # the status line's timer enables the ribbon's "Edit" buttons
# The "Text" drop-down button of the ribbon, at its place in a 777-pixel-wide window.
xdotool windowsize "$win" 777 600
sleep 0.5
xdotool windowfocus "$win"
sleep 0.3
xdotool mousemove --window "$win" 491 59 click 1
sleep 0.6
python3 "$here/tests/e2e/xping.py" "$win" 6 > "$work/ping" &
ping=$!
start=$(date +%s.%N)
xdotool key Down Down Down Return # Repeat text, lowercase, UPPERCASE
sleep 3
xdotool key ctrl+s
until head -c 4 "$work/f.txt" | grep -q LINE; do sleep 0.02; done
end=$(date +%s.%N)
wait $ping
printf 'UPPERCASE on 100 MiB: longest unanswered %s ms; command, 3 s wait and save %.2f s\n' \
  "$(cat "$work/ping")" "$(echo "$end - $start" | bc -l)"
