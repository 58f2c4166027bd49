#!/usr/bin/env bash
# Window activation on a compositor that honours it: sway (wlroots) headless, set to
# move the focus on an activation request. A first Tavolin window opens a file; another
# program's window takes the focus; a launcher's token is fetched from sway itself
# (xdg_activation_token) and handed to a later start, which passes a second file to
# the running window. The Tavolin window must become the focused one again, as sway's
# tree says. (Without a token, or with one sway did not issue, the focus stays.)
# usage: sway_activation.sh PATH_TO_TAVOLIN PATH_TO_XDG_ACTIVATION_TOKEN
set -euo pipefail
TAVOLIN=${1:?usage: sway_activation.sh PATH_TO_TAVOLIN PATH_TO_XDG_ACTIVATION_TOKEN}
TOKEN_CLIENT=${2:?usage: sway_activation.sh PATH_TO_TAVOLIN PATH_TO_XDG_ACTIVATION_TOKEN}
# sway refuses to run as root; the test runs as an unprivileged user then, from copies
# of the script and the two programs in a folder that user can read (the build tree
# may sit in a private folder).
if [ "$(id -u)" = 0 ]; then
  STAGE=$(mktemp -d)
  trap 'rm -rf "$STAGE"' EXIT
  chmod 755 "$STAGE"
  install -m 755 "$0" "$STAGE/sway_activation.sh"
  install -m 755 "$TAVOLIN" "$STAGE/tavolin"
  install -m 755 "$TOKEN_CLIENT" "$STAGE/xdg_activation_token"
  setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
    bash "$STAGE/sway_activation.sh" "$STAGE/tavolin" "$STAGE/xdg_activation_token"
  exit $?
fi
WORK=$(mktemp -d)
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export QT_QPA_PLATFORM=wayland
APP_PID="" SWAY_PID="" OTHER_PID=""
cleanup() {
  for pid in "$APP_PID" "$OTHER_PID" "$SWAY_PID"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/app.log" ] && sed 's/^/  tavolin: /' "$WORK/app.log" >&2
  [ -f "$WORK/other.log" ] && sed "s/^/  other: /" "$WORK/other.log" >&2
  [ -f "$WORK/sway.log" ] && grep -v '^\s*$' "$WORK/sway.log" | tail -n 20 | sed 's/^/  sway: /' >&2
  exit 1
}

cat >"$WORK/sway.conf" <<'CONF'
xwayland disable
focus_on_window_activation focus
CONF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
SWAY_PID=$!
for _ in $(seq 100); do
  sock=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s | head -n1)
  ipc=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' -type s | head -n1)
  [ -n "$sock" ] && [ -n "$ipc" ] && break
  sleep 0.1
done
[ -n "${sock:-}" ] && [ -n "${ipc:-}" ] || fail "sway did not start headless"
export WAYLAND_DISPLAY=$(basename "$sock") SWAYSOCK=$ipc

# The focused window's app id and title, as sway's tree has them.
focused() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("focused") and n.get("type") in ("con", "floating_con"):
        print("%s|%s" % (n.get("app_id"), n.get("name")))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}
expect_focused() {
  local want=$1 got=""
  for _ in $(seq 100); do
    got=$(focused)
    case "$got" in $want) return 0 ;; esac
    sleep 0.1
  done
  fail "the focused window is '$got', expected '$want'"
}

printf 'one\n' >"$WORK/a.txt"
"$TAVOLIN" "$WORK/a.txt" >"$WORK/app.log" 2>&1 &
APP_PID=$!
expect_focused "org.tavolin.Tavolin|Tavolin v1.1 - \[ $WORK/a.txt \]"

# Another program's window (weston's small demo client) opens and takes the focus.
weston-clickdot >"$WORK/other.log" 2>&1 &
OTHER_PID=$!
for _ in $(seq 100); do
  case "$(focused)" in org.tavolin.Tavolin*|"") sleep 0.1 ;; *) break ;; esac
done
case "$(focused)" in org.tavolin.Tavolin*|"") fail "the other window did not take the focus" ;; esac

# A launcher's token from sway, handed to a later start with a second file.
TOKEN=$("$TOKEN_CLIENT") || fail "sway gave no activation token"
[ -n "$TOKEN" ] || fail "the activation token is empty"
printf 'two\n' >"$WORK/b.txt"
XDG_ACTIVATION_TOKEN=$TOKEN timeout 20 "$TAVOLIN" "$WORK/b.txt" || fail "the later start failed"
expect_focused "org.tavolin.Tavolin|Tavolin v1.1 - \[ $WORK/b.txt \]"
echo "sway_activation: passed"
