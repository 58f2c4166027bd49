#!/usr/bin/env bash
# Opens big files in the real program under Xvfb and reports, per file, the time from
# start until the window's title names the file (the text is loaded, the tab shown
# and the status line filled) and the program's peak memory. A small file gives the
# fixed part (start-up plus the program's own 73 ms and 133 ms waits before a tab joins).
# A size written as NNline is a file of one line of NN MB of ASCII words, NNmixed one
# line of words in Cyrillic, CJK and Latin with tabs: for such a file the
# script also goes to the end of the line and types a letter there, and reports the
# longest time the window left a ping (_NET_WM_PING, as a window manager sends)
# unanswered while the file opened and while it went to the end and typed.
# Usage: bench/open_file_e2e.sh BUILD_DIR [SIZES_MB...]   (default sizes: 100 1000)
#   e.g. bench/open_file_e2e.sh build 100 20line 300line
set -euo pipefail
build=${1:?usage: open_file_e2e.sh BUILD_DIR [SIZES_MB...]}
shift
sizes=("${@:-100 1000}")
[ $# -eq 0 ] && sizes=(100 1000)
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null
tavolin=$(readlink -f "$build/app/tavolin")
work=$(mktemp -d)
# A private home and runtime folder: the files must open in this run's own window,
# never be handed to a Tavolin the user has running.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
Xvfb :97 -noreset -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:97 QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

make_file() { # SIZE_MB PATH: lines of 7 words, about 40 bytes each
  python3 - "$1" "$2" <<'PY'
import random, sys
random.seed(1)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
block = "".join(" ".join(random.choice(words) for _ in range(7)) + "\n" for _ in range(20000)).encode()
size = int(sys.argv[1]) * 1000 * 1000
with open(sys.argv[2], "wb") as f:
    while size > 0:
        f.write(block[:size]); size -= len(block)
PY
}

make_line() { # SIZE_MB PATH [mixed]: one line of ASCII words, or of mixed scripts and tabs
  python3 - "$1" "$2" "${3:-ascii}" <<'PY'
import sys
if sys.argv[3] == "mixed":
    words = ["данные ", "世界 ", "value\t", "привет ", "日本語\t"]
else:
    words = ["alpha ", "beta ", "gamma ", "delta ", "epsilon "]
block = "".join(words[(i * 7919) % 5] for i in range(200000)).encode()
size = int(sys.argv[1]) * 1000 * 1000
with open(sys.argv[2], "wb") as f:
    while size > 0:
        piece = block[:size]
        while piece and size < len(block) and (block[len(piece)] & 0xC0) == 0x80:
            piece = piece[:-1]  # end with a whole character
        f.write(piece); size -= len(block)
PY
}

ping_tool="$(dirname "$0")/../tests/e2e/xping.py"

measure_line() { # PATH → open time, longest unanswered while opening and while editing, peak RSS
  local file=$1 start end win ping q
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$tavolin" "$file" >/dev/null 2>&1 &
  local pid=$!
  until win=$(xdotool search --name "^Tavolin v1.1" 2>/dev/null | head -n1) && [ -n "$win" ]; do sleep 0.01; done
  /usr/bin/python3 "$ping_tool" "$win" 100000 > "$work/ping-open" &
  ping=$!
  until xdotool search --name "$(basename "$file") ]" >/dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s.%N)
  sleep 1
  kill -TERM $ping; wait $ping 2>/dev/null || true
  # To the end of the line and one letter there; the pinger runs until the window
  # has answered after both.
  /usr/bin/python3 "$ping_tool" "$win" 100000 > "$work/ping-edit" &
  ping=$!
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key --window "$win" ctrl+End
  xdotool type --window "$win" "x"
  /usr/bin/python3 "$ping_tool" "$win" 0 >/dev/null
  sleep 1
  kill -TERM $ping; wait $ping 2>/dev/null || true
  python3 "$(dirname "$0")/../tests/e2e/xclose.py" "$win"
  until q=$(xdotool search --name "^File not saved$" 2>/dev/null | head -n1) && [ -n "$q" ]; do sleep 0.1; done
  xdotool windowfocus "$q" 2>/dev/null || true
  sleep 0.3
  xdotool key alt+y
  wait $pid || true
  printf '%s open %.2f s, longest unanswered %s ms while opening and %s ms at the end of the line, peak %d MiB\n' \
    "$(basename "$file")" "$(echo "$end - $start" | bc -l)" "$(cat "$work/ping-open")" "$(cat "$work/ping-edit")" \
    $(( $(cat "$work/rss") / 1024 ))
}

measure() { # PATH → prints seconds-to-title and peak RSS in MiB
  local file=$1 start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$tavolin" "$file" >/dev/null 2>&1 &
  local pid=$!
  until xdotool search --name "$(basename "$file") ]" >/dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s.%N)
  sleep 0.5
  local win
  win=$(xdotool search --name "Tavolin v1.1" | head -n1)
  python3 "$(dirname "$0")/../tests/e2e/xclose.py" "$win"
  wait $pid || true
  printf '%s %.2f s, peak %d MiB\n' "$(basename "$file")" "$(echo "$end - $start" | bc -l)" \
    $(( $(cat "$work/rss") / 1024 ))
}

command -v bc >/dev/null || apt-get install -y -qq bc >/dev/null
printf 'x\n' > "$work/small.txt"
measure "$work/small.txt"
for mb in "${sizes[@]}"; do
  if [[ $mb == *line ]]; then
    make_line "${mb%line}" "$work/line${mb%line}MB.txt"
    measure_line "$work/line${mb%line}MB.txt"
    rm -f "$work/line${mb%line}MB.txt"
    continue
  fi
  if [[ $mb == *mixed ]]; then
    make_line "${mb%mixed}" "$work/mixed${mb%mixed}MB.txt" mixed
    measure_line "$work/mixed${mb%mixed}MB.txt"
    rm -f "$work/mixed${mb%mixed}MB.txt"
    continue
  fi
  make_file "$mb" "$work/f${mb}MB.txt"
  measure "$work/f${mb}MB.txt"
  rm -f "$work/f${mb}MB.txt"
done
