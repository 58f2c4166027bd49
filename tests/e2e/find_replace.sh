#!/usr/bin/env bash
# The real window: Ctrl+F, type a text, Enter finds it; Ctrl+R, a replacement,
# "Replace all" and its message; Ctrl+S saves the replaced bytes.
source "$(dirname "$0")/lib.sh"
printf 'one cat\r\ntwo cat\r\n' > "$WORK/a.txt"
start_app "$WORK/a.txt"
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"

keys ctrl+f
F=$(wait_window "^Find$")
xdotool windowfocus "$F" 2>/dev/null || true
sleep 0.3
type_text "cat"
keys Return

xdotool windowfocus "$WIN" 2>/dev/null || true
sleep 0.3
keys ctrl+r
F=$(wait_window "^Find and replace$")
xdotool windowfocus "$F" 2>/dev/null || true
sleep 0.3
type_text "dog"
# "Replace all" sits at (364, 44), 83 x 25, in the window's client area.
xdotool mousemove --window "$F" 405 56 click 1
M=$(wait_window "^Replace text$")
xdotool windowfocus "$M" 2>/dev/null || true
sleep 0.3
keys Return

xdotool windowfocus "$WIN" 2>/dev/null || true
sleep 0.3
keys ctrl+s
expect_bytes "$WORK/a.txt" "$(printf 'one dog\r\ntwo dog\r\n' | od -An -v -tx1 | tr -d ' \n')"
echo "find_replace: passed"
