# Shared steps of the end-to-end tests: a private Xvfb display, the real tavolin
# binary, and synthetic keys through xdotool.
set -euo pipefail
TAVOLIN=${1:?usage: test.sh PATH_TO_TAVOLIN}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
export HOME="$WORK/home"
mkdir -p "$HOME/Documents"
export XDG_CONFIG_HOME="$HOME/.config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
# Tests that click at places in the ribbon need the layout of one known font.
. "$HERE/fonts.sh"
pin_sans_serif "$WORK"
APP_PID=""
XVFB_PID=""

cleanup() {
  if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/app.log" ] && sed 's/^/  tavolin: /' "$WORK/app.log" >&2
  exit 1
}

start_display() {
  # Xvfb picks a free display itself and writes its number to the given descriptor.
  Xvfb -displayfd 5 -noreset -screen 0 1600x1200x24 -nolisten tcp 5>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    if [ -s "$WORK/display" ]; then
      export DISPLAY=":$(tr -d '[:space:]' < "$WORK/display")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  fail "no Xvfb display could be started"
}

# Starts tavolin with the given arguments and waits for its main window.
start_app() {
  "$TAVOLIN" "$@" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  WIN=$(wait_window "^Tavolin v1.1 - \\[ ")
  xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
  sleep 0.3
}

# Prints the id of the first visible window whose name matches the pattern.
wait_window() {
  local pattern=$1 id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window named like '$pattern' appeared"
}

title() { xdotool getwindowname "$WIN"; }

expect_title() {
  local want=$1 got
  for _ in $(seq 50); do
    got=$(title)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "title is '$got', expected '$want'"
}

keys() { xdotool key --delay 40 "$@"; sleep 0.3; }
type_text() { xdotool type --delay 40 "$1"; sleep 0.3; }

expect_bytes() {
  local file=$1 want_hex=$2 got
  for _ in $(seq 50); do
    got=$(od -An -v -tx1 "$file" 2>/dev/null | tr -d ' \n' || true)
    [ "$got" = "$want_hex" ] && return 0
    sleep 0.1
  done
  fail "$file holds '$got', expected '$want_hex'"
}

# Sends paths from a later start; it must end by itself and successfully.
later_start() {
  timeout 20 "$TAVOLIN" "$@" || fail "the later start '$*' failed"
}

# Steps through the tabs with Ctrl+Tab from the active one and checks the titles,
# ending back at the first: the window holds exactly these documents in this order.
expect_tabs() {
  local first=$1 name
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  for name in "${@:2}" "$first"; do
    keys ctrl+Tab
    expect_title "Tavolin v1.1 - [ $name ]"
  done
}

app_running() { kill -0 "$APP_PID" 2>/dev/null; }

wait_exit() {
  for _ in $(seq 50); do app_running || return 0; sleep 0.1; done
  fail "tavolin did not end"
}

start_display
