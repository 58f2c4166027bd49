#!/usr/bin/env bash
# Types at the end of a 100 MB file in the real program under Xvfb, first with no
# assistive technology, then with Qt's AT-SPI bridge on and a listener that hears the
# text and caret events as a screen reader does (and asks for the caret after each
# move, as Orca does). Reports, for each, the program's CPU time per key and the
# longest time the window left a ping (_NET_WM_PING) unanswered while it typed.
# With "line" it types at the end of a file of one 20 MB line instead.
# Usage: bench/screen_reader_e2e.sh BUILD_DIR [KEYS [line]]   (default 20 keys)
set -euo pipefail
if [ -z "${TAVOLIN_OWN_SESSION_BUS:-}" ]; then
  export TAVOLIN_OWN_SESSION_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
build=${1:?usage: screen_reader_e2e.sh BUILD_DIR [KEYS [line]]}
count=${2:-20}
kind=${3:-lines}
tavolin=$(readlink -f "$build/app/tavolin")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# A private home and runtime folder: the file must open in this run's own window.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
Xvfb :96 -noreset -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:96 QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

if [ "$kind" = line ]; then
  # One line of 20 MB of ASCII words.
  python3 - "$work/big.txt" <<'PY'
import sys
words = [b"alpha ", b"beta ", b"gamma ", b"delta ", b"epsilon "]
block = b"".join(words[(i * 7919) % 5] for i in range(200000))
size = 20 * 1000 * 1000
with open(sys.argv[1], "wb") as f:
    while size > 0:
        f.write(block[:size]); size -= len(block)
PY
else
  # 100 MB in 2 million lines of words, an accented word on every 16th line.
  python3 - "$work/big.txt" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for block in range(2000):
        lines = []
        for i in range(block * 1000, block * 1000 + 1000):
            word = "caf\u00e9" if i % 16 == 0 else "text"
            line = f"line {i} {word} "
            lines.append((line + "abcdefghijklmnopqrstuvwxyz" * 2)[:48] + "\n")
        f.write("".join(lines).encode())
PY
fi

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

run() { # MODE (off or on)
  local mode=$1 pid win before after listener=""
  if [ "$mode" = on ]; then
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  else
    unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
  fi
  # The screen reader runs before the program starts, as in a desktop session.
  if [ "$mode" = on ]; then
    /usr/bin/python3 "$here/screen_reader_listener.py" > "$work/heard" &
    listener=$!
    pids+=("$listener")
    sleep 2
  fi
  "$tavolin" "$work/big.txt" >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  until win=$(xdotool search --name "big.txt ]" 2>/dev/null | head -n1) && [ -n "$win" ]; do sleep 0.05; done
  xdotool windowfocus "$win" 2>/dev/null || true
  sleep 1
  xdotool key --window "$win" ctrl+End
  /usr/bin/python3 "$here/../tests/e2e/xping.py" "$win" 0 >/dev/null
  # The first key apart: it may make what the later keys reuse.
  xdotool key --window "$win" x
  /usr/bin/python3 "$here/../tests/e2e/xping.py" "$win" 0 > "$work/first"
  sleep 0.5
  /usr/bin/python3 "$here/../tests/e2e/xping.py" "$win" 100000 > "$work/ping" &
  local ping=$!
  before=$(cpu_ticks "$pid")
  local start end
  start=$(date +%s.%N)
  for _ in $(seq "$count"); do
    xdotool key --window "$win" x
    /usr/bin/python3 "$here/../tests/e2e/xping.py" "$win" 0 >/dev/null
  done
  end=$(date +%s.%N)
  after=$(cpu_ticks "$pid")
  sleep 0.5
  kill -TERM "$ping"
  wait "$ping" 2>/dev/null || true
  [ -n "$listener" ] && { kill -TERM "$listener"; wait "$listener" 2>/dev/null || true; }
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  printf '%-3s first key answered after %s ms; then %.1f ms CPU per key, %.0f ms per key to an answer, longest unanswered %s ms%s\n' \
    "$mode" "$(cat "$work/first")" \
    "$(echo "($after - $before) * 1000 / $(getconf CLK_TCK) / $count" | bc -l)" \
    "$(echo "($end - $start) * 1000 / $count" | bc -l)" "$(cat "$work/ping")" \
    "$([ "$mode" = on ] && echo ", $(wc -l < "$work/heard") events heard")"
}

command -v bc >/dev/null || apt-get install -y -qq bc >/dev/null
# With the bridge first: the accessibility bus it starts stays, and the run without
# the bridge shows that the bus alone costs nothing.
run on
run off
