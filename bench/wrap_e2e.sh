#!/usr/bin/env bash
# Word wrap in the real program under Xvfb: opens a big file, turns "Wrap text" on in
# the options, then goes to the end (Ctrl+End), types letters there, pages down, goes
# to a line with "Go to line", scrolls with the mouse wheel and goes to the start. For
# each step it reports the longest time the window left a ping (_NET_WM_PING, as a
# window manager sends) unanswered.
# FILE is "100" (2 million code-like lines of about 51 bytes, 1 % of them 200 to 1000
# characters long) or "20line" (one line of 20 MB of ASCII words).
# Usage: bench/wrap_e2e.sh BUILD_DIR [FILE...]   (default: 100 20line)
set -euo pipefail
build=${1:?usage: wrap_e2e.sh BUILD_DIR [FILE...]}
shift
files=("$@")
[ $# -eq 0 ] && files=(100 20line)
here=$(cd "$(dirname "$0")/.." && pwd)
tavolin=$(readlink -f "$build/app/tavolin")
work=$(mktemp -d)
# A private home and runtime folder: the file must open in this run's own window.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The clicks below go to places in the ribbon laid out in one known font.
. "$here/tests/e2e/fonts.sh"
pin_sans_serif "$work"
xvfb=""
app=""
trap '[ -n "$app" ] && kill $app 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 5 -noreset -screen 0 1600x1200x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

make_file() { # KIND PATH
  /usr/bin/python3 - "$1" "$2" <<'PY'
import random, sys
random.seed(1)
words = ["int ", "value ", "return ", "if ", "(count ", "+ ", "index) ", "{ ", "} ", "size ",
         "buffer ", "= "]
def text(n):
    parts = random.choices(words, k=n // 3 + 1)
    return "".join(parts)[:n]
with open(sys.argv[2], "w") as f:
    if sys.argv[1] == "20line":
        block = text(1 << 20)
        left = 20 * 1000 * 1000
    else:
        block = "".join(text(random.randint(200, 1000) if random.random() < 0.01 else random.randint(44, 57)) + "\n"
                        for _ in range(20000))
        left = int(sys.argv[1]) * 1000 * 1000
    while left > 0:
        f.write(block[:left]); left -= len(block)
PY
}

ping_tool="$here/tests/e2e/xping.py"
win=""

# Runs the given command as one step and prints the longest unanswered ping while it
# ran and until the window answered after it.
step() { # NAME COMMAND...
  local name=$1
  shift
  /usr/bin/python3 "$ping_tool" "$win" 100000 >"$work/ping" &
  local ping=$!
  sleep 0.2
  "$@"
  /usr/bin/python3 "$ping_tool" "$win" 0 >/dev/null
  sleep 0.5
  kill -TERM $ping
  wait $ping 2>/dev/null || true
  printf '  %-28s longest unanswered %5s ms\n' "$name" "$(cat "$work/ping")"
}

wait_name() { # PATTERN → window id
  local id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

wrap_on() {
  xdotool mousemove --window "$win" 92 13 click 1 # the "View" page of the ribbon
  sleep 0.5
  xdotool mousemove --window "$win" 114 55 click 1 # "Options"
  local dialog
  dialog=$(wait_name "^Configuration$")
  sleep 0.3
  xdotool mousemove --window "$dialog" 70 87 click 1 # "Wrap text"
  sleep 0.2
  xdotool mousemove --window "$dialog" 362 462 click 1 # "Save"
}

go_to_line() {
  xdotool key ctrl+g
  local dialog
  dialog=$(wait_name "^Go to line$")
  xdotool windowfocus "$dialog" 2>/dev/null || true
  sleep 0.3
  xdotool key ctrl+a
  xdotool type "$1"
  xdotool key Return
}

wheel() { # CLICKS BUTTON (4 up, 5 down)
  xdotool mousemove --window "$win" 400 350
  for _ in $(seq "$1"); do xdotool click "$2"; sleep 0.05; done
}

for kind in "${files[@]}"; do
  file="$work/wrap-$kind.txt"
  make_file "$kind" "$file"
  "$tavolin" "$file" >/dev/null 2>&1 &
  app=$!
  win=$(wait_name "wrap-$kind.txt \\]")
  xdotool windowfocus "$win" 2>/dev/null || true
  sleep 2
  echo "$kind:"
  step "Wrap text on" wrap_on
  xdotool windowfocus "$win" 2>/dev/null || true
  step "Ctrl+End" xdotool key ctrl+End
  step "5 letters at the end" xdotool type --delay 150 "xxxxx"
  step "Ctrl+Home" xdotool key ctrl+Home
  step "Page Down x5" xdotool key --delay 150 Next Next Next Next Next
  if [ "$kind" = 20line ]; then
    step "Go to line 1" go_to_line 1
  else
    step "Go to line 1234567" go_to_line 1234567
  fi
  xdotool windowfocus "$win" 2>/dev/null || true
  step "Wheel down x10" wheel 10 5
  step "Wheel up x10" wheel 10 4
  step "Ctrl+End again" xdotool key ctrl+End
  /usr/bin/python3 "$here/tests/e2e/xclose.py" "$win"
  q=$(wait_name "^File not saved$")
  xdotool windowfocus "$q" 2>/dev/null || true
  sleep 0.3
  xdotool key alt+y # close anyway
  wait $app || true
  app=""
  rm -f "$file"
done
