#!/usr/bin/env bash
# The real window: its title at start, Ctrl+N, typing, and the question on closing
# (Enter there keeps the work).
source "$(dirname "$0")/lib.sh"
start_app
expect_title "Tavolin v1.1 - [ Untitled 1 ]"
keys ctrl+n
expect_title "Tavolin v1.1 - [ Untitled 2 ]"
type_text "hello"
# Closing with an unsaved document asks; No keeps the window.
python3 "$HERE/xclose.py" "$WIN"
Q=$(wait_window "^File not saved$")
xdotool windowfocus "$Q" 2>/dev/null || true
keys Escape
sleep 0.5
app_running || fail "No must keep the window"
# Enter takes the default button, which is No: the unsaved work stays.
python3 "$HERE/xclose.py" "$WIN"
Q=$(wait_window "^File not saved$")
xdotool windowfocus "$Q" 2>/dev/null || true
keys Return
sleep 0.5
app_running || fail "Enter must keep the window and its unsaved work"
expect_title "Tavolin v1.1 - [ Untitled 2 ]"
# Yes ends the program without saving.
python3 "$HERE/xclose.py" "$WIN"
Q=$(wait_window "^File not saved$")
xdotool windowfocus "$Q" 2>/dev/null || true
keys alt+y
wait_exit
echo "start_and_close: passed"
