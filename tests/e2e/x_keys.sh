#!/usr/bin/env bash
# Keys as the X server sends them (XTEST through xdotool), where Qt matches them with
# the shortcuts its own way: Ctrl with keypad 1, 0 and 2 zoom to 250 %, 100 % and ask
# for a custom zoom, with Num Lock on and off; Ctrl+Alt+N empties the document, in a
# file tab and in an untitled one. The keys of other desktop editors: Ctrl+=, Ctrl++,
# Ctrl+- and Ctrl+0 zoom from the main keyboard, Ctrl+PgDn and Ctrl+PgUp step through
# the tabs, Shift+F3 finds upward, Ctrl+Shift+S saves as, Ctrl+Q closes the window
# asking as closing does. The status line is read over AT-SPI.
source "$(dirname "$0")/atspi_lib.sh"
expect_status() { $ATSPI "has=label=$1" || fail "the status line does not show '$1'"; }

printf 'one\ntwo\n' > "$WORK/a.txt"
start_app "$WORK/a.txt"
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"
expect_status "Length: 8   |   Selected: 0   |   Zoom: 100%"

# The keypad's keys with Num Lock on give the keysyms KP_0, KP_1 and KP_2; with Num Lock
# off the same keys give KP_Insert, KP_End and KP_Down.
zoom_keys() {
  keys "ctrl+$1"
  expect_status "Zoom: 250%"
  keys "ctrl+$2"
  expect_status "Zoom: 100%"
  keys "ctrl+$3"
  Z=$(wait_window "^Zoom$")
  xdotool windowfocus "$Z" 2>/dev/null || true
  keys Escape
  for _ in $(seq 50); do xdotool search --onlyvisible --name "^Zoom$" >/dev/null 2>&1 || break; sleep 0.1; done
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  sleep 0.3
  # Nothing was typed and the caret did not move (Ctrl+End, Ctrl+Down).
  expect_status "Line: 1   |   Col: 1   |   Length: 8"
}
zoom_keys KP_1 KP_0 KP_2
zoom_keys KP_End KP_Insert KP_Down

# Ctrl+Alt+N in the file tab (with text, "New" has its drop-down menu) and in an
# untitled tab.
keys ctrl+alt+n
expect_status "Length: 0"
keys ctrl+n
expect_title "Tavolin v1.1 - [ Untitled 1 ]"
type_text "abc"
expect_status "Length: 3"
keys ctrl+alt+n
expect_status "Length: 0"

# Zoom from the main keyboard: a notch of the wheel each, Ctrl+0 back to 100 %.
for step in "ctrl+equal 110" "ctrl+plus 120" "ctrl+minus 110" "ctrl+0 100" "ctrl+minus 100"; do
  set -- $step
  keys "$1"
  expect_status "Zoom: $2%"
done

# Ctrl+PgDn from the last tab goes to the first, Ctrl+PgUp back.
keys ctrl+Next
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"
keys ctrl+Prior
expect_title "Tavolin v1.1 - [ Untitled 1 ]"

# F3 finds down, Shift+F3 up.
type_text "ab ab ab"
keys ctrl+f
F=$(wait_window "^Find$")
xdotool windowfocus "$F" 2>/dev/null || true
sleep 0.3
type_text "ab"
keys Return
keys Escape
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
sleep 0.3
expect_status "Line: 1   |   Col: 3   |   Length: 8   |   Selected: 2"
keys F3
expect_status "Line: 1   |   Col: 6   |   Length: 8   |   Selected: 2"
keys F3
expect_status "Line: 1   |   Col: 9   |   Length: 8   |   Selected: 2"
# Upward from the selection's start: the match before it, the caret at its end.
keys shift+F3
expect_status "Line: 1   |   Col: 6   |   Length: 8   |   Selected: 2"
keys shift+F3
expect_status "Line: 1   |   Col: 3   |   Length: 8   |   Selected: 2"

# Ctrl+Shift+S in a file's tab opens "Save file as".
keys ctrl+Next
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"
keys ctrl+shift+s
S=$(wait_window "^Save file as$")
xdotool windowfocus "$S" 2>/dev/null || true
keys Escape
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
sleep 0.3

# Ctrl+Q asks about the unsaved documents: No keeps the window, Yes ends it.
keys ctrl+q
Q=$(wait_window "^File not saved$")
xdotool windowfocus "$Q" 2>/dev/null || true
keys Escape
sleep 0.5
app_running || fail "No must keep the window"
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
keys ctrl+q
Q=$(wait_window "^File not saved$")
xdotool windowfocus "$Q" 2>/dev/null || true
keys alt+y
wait_exit
echo "x_keys: passed"
