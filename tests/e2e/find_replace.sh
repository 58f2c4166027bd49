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
# "Replace all" sits in the right-hand column of buttons, 83 x 25 at a top of 44, 8
# pixels from the window's right edge (the window widens for a wider font).
FW=$(xdotool getwindowgeometry --shell "$F" | sed -n 's/^WIDTH=//p')
xdotool mousemove --window "$F" $((FW - 49)) 56 click 1
M=$(wait_window "^Replace text$")
xdotool windowfocus "$M" 2>/dev/null || true
sleep 0.3
keys Return

xdotool windowfocus "$WIN" 2>/dev/null || true
sleep 0.3
keys ctrl+s
expect_bytes "$WORK/a.txt" "$(printf 'one dog\r\ntwo dog\r\n' | od -An -v -tx1 | tr -d ' \n')"
echo "find_replace: passed"
