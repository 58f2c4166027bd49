#!/usr/bin/env bash
# Opens 50 small files in the real program under Xvfb, on the command line and by a
# later start's hand-off to the running window, and reports the time until all tabs
# are shown: the window's title names the last file, which opens last and stays active.
# Each round starts a fresh program in a private home and runtime folder. Beside the
# wall time it reports the window's CPU time (user and system) for the same stretch,
# which a busy machine disturbs far less.
# Usage: bench/many_files_e2e.sh BUILD_DIR [ROUNDS]   (default 3 rounds)
set -euo pipefail
build=${1:?usage: many_files_e2e.sh BUILD_DIR [ROUNDS]}
rounds=${2:-3}
tavolin=$(readlink -f "$build/app/tavolin")
work=$(mktemp -d)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/files" && chmod 700 "$XDG_RUNTIME_DIR"
app=""
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 5 -noreset -screen 0 1600x1200x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

files=()
for i in $(seq -w 1 50); do
  printf 'file %s\nsecond line\n' "$i" > "$work/files/f$i.txt"
  files+=("$work/files/f$i.txt")
done
last=${files[-1]}

# Seconds from $1 (date +%s.%N) until a window's title is exactly $2 (60 s at most).
until_title() {
  local start=$1 want=$2 id
  for _ in $(seq 6000); do
    id=$(xdotool search --onlyvisible --name '^Tavolin v1\.1' 2>/dev/null | head -n1 || true)
    if [ -n "$id" ] && [ "$(xdotool getwindowname "$id" 2>/dev/null || true)" = "$want" ]; then
      echo "$(date +%s.%N) - $start" | bc
      return 0
    fi
    sleep 0.01
  done
  echo "no window titled '$want'" >&2
  exit 1
}

cpu_ms() { # the process's user and system time so far, in ms
  awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"
}
stop_app() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; app=""; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

command_line=()
hand_off=()
command_line_cpu=()
hand_off_cpu=()
for _ in $(seq "$rounds"); do
  start=$(date +%s.%N)
  "$tavolin" "${files[@]}" >/dev/null 2>&1 &
  app=$!
  command_line+=("$(until_title "$start" "Tavolin v1.1 - [ $last ]")")
  command_line_cpu+=("$(cpu_ms "$app")")
  stop_app

  "$tavolin" >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Tavolin v1\.1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  before=$(cpu_ms "$app")
  start=$(date +%s.%N)
  "$tavolin" "${files[@]}"
  hand_off+=("$(until_title "$start" "Tavolin v1.1 - [ $last ]")")
  hand_off_cpu+=("$(echo "$(cpu_ms "$app") - $before" | bc)")
  stop_app
done
printf '50 files on the command line, all tabs shown: %s s wall, %s ms CPU (median of %s: %s)\n' \
  "$(printf '%s\n' "${command_line[@]}" | median)" \
  "$(printf '%s\n' "${command_line_cpu[@]}" | median)" "$rounds" "${command_line[*]}"
printf '50 files by hand-off, all tabs shown:         %s s wall, %s ms CPU (median of %s: %s)\n' \
  "$(printf '%s\n' "${hand_off[@]}" | median)" \
  "$(printf '%s\n' "${hand_off_cpu[@]}" | median)" "$rounds" "${hand_off[*]}"
