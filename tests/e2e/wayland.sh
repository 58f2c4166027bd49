#!/usr/bin/env bash
# Tavolin as a native Wayland client under a headless compositor (weston), with no X
# display at all: it starts, opens the file named on its command line, a ribbon menu
# opens and one of its commands runs, and an edit followed by "Save file" writes the
# file, all through AT-SPI (which works the same on Wayland).
# Runs in a session bus of its own; the accessibility bus starts from it on demand.
set -euo pipefail
if [ -z "${TAVOLIN_OWN_SESSION_BUS:-}" ]; then
  export TAVOLIN_OWN_SESSION_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
TAVOLIN=${1:?usage: wayland.sh PATH_TO_TAVOLIN}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$HOME/.config"
unset DISPLAY
export WAYLAND_DISPLAY=tavolin-wayland QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
ATSPI="/usr/bin/python3 $HERE/atspi.py"
APP_PID="" WESTON_PID=""
cleanup() {
  if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  if [ -n "$WESTON_PID" ]; then kill "$WESTON_PID" 2>/dev/null || true; wait "$WESTON_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/app.log" ] && sed 's/^/  tavolin: /' "$WORK/app.log" >&2
  [ -f "$WORK/weston.log" ] && tail -n 20 "$WORK/weston.log" | sed 's/^/  weston: /' >&2
  exit 1
}
expect_bytes() {
  local file=$1 want=$2 got
  for _ in $(seq 50); do
    got=$(cat "$file" 2>/dev/null || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$file holds '$got', expected '$want'"
}

weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
  >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston did not start"

FILE="$WORK/notes.txt"
printf 'abc\n' >"$FILE"
"$TAVOLIN" "$FILE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# Started natively (there is no X display to fall back to) with the file open.
$ATSPI "text=frame=Tavolin v1.1 - [ $FILE ]" || fail "the window with the file did not show"
kill -0 "$APP_PID" || fail "tavolin ended"

# A ribbon menu opens, and a command from it runs: Text, then UPPERCASE.
$ATSPI "do=Text=ShowMenu" "do=UPPERCASE=Press" || fail "AT-SPI"
# An edit through AT-SPI, then "Save file" through AT-SPI.
$ATSPI "insert=x" || fail "AT-SPI"
$ATSPI "do=Save file=Press" || fail "AT-SPI"
expect_bytes "$FILE" "xABC"

# A later start hands its file over (the activation token rides along with it):
# the second file opens in the running window.
SECOND="$WORK/second.txt"
printf 'two\n' >"$SECOND"
XDG_ACTIVATION_TOKEN=tavolin-test-token timeout 20 "$TAVOLIN" "$SECOND" || fail "the later start failed"
$ATSPI "text=frame=Tavolin v1.1 - [ $SECOND ]" || fail "the handed-over file did not open"
echo "wayland: passed"
