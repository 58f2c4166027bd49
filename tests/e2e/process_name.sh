#!/usr/bin/env bash
# The running program is called tavolin (pgrep, system monitors and task lists find
# it), and what it starts gets the user's environment as it was.
source "$(dirname "$0")/lib.sh"
# A stand-in for the desktop's opener that records the environment it was given.
mkdir -p "$WORK/bin"
cat > "$WORK/bin/xdg-open" <<SH
#!/bin/sh
env > "$WORK/child.env.tmp" && mv "$WORK/child.env.tmp" "$WORK/child.env"
SH
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"
export GLIBC_TUNABLES="glibc.malloc.tcache_count=5"
start_app
[ "$(cat "/proc/$APP_PID/comm")" = "tavolin" ] || fail "the process is called '$(cat "/proc/$APP_PID/comm")'"
pgrep -x tavolin | grep -qx "$APP_PID" || fail "pgrep -x tavolin does not find the program"
# The about box's icon opens the web site with the desktop's opener.
keys ctrl+i
ABOUT=$(wait_window "^About$")
xdotool mousemove --window "$ABOUT" 40 40 click 1
for _ in $(seq 50); do [ -f "$WORK/child.env" ] && break; sleep 0.1; done
[ -f "$WORK/child.env" ] || fail "the about box started nothing"
got=$(grep '^GLIBC_TUNABLES=' "$WORK/child.env" || true)
[ "$got" = "GLIBC_TUNABLES=glibc.malloc.tcache_count=5" ] || fail "a child sees '$got'"
xdotool windowfocus "$ABOUT" 2>/dev/null || true
keys Escape
echo "process_name: passed"
