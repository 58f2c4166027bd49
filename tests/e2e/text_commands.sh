#!/usr/bin/env bash
# The real window on a file with mixed line endings: "UPPERCASE" from the "Text"
# menu, a numbered list with its symbol box, "Repeat text" through the insert window,
# then Ctrl+S, and the file's bytes compared.
source "$(dirname "$0")/lib.sh"
printf 'one two\r\nthree\nfour' > "$WORK/t.txt"
start_app "$WORK/t.txt"
expect_title "Tavolin v1.1 - [ $WORK/t.txt ]"
sleep 0.5 # the status line's timer enables the ribbon's "Edit" buttons

# The "Edit" pane's large drop-down buttons "Text" and "Bullets", at their places in
# the ribbon of the 777-pixel-wide window.
click_at() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; sleep 0.6; }
TEXT_X=491 BULLETS_X=530 BUTTON_Y=59

# "Text": Repeat text, a separator, lowercase, UPPERCASE.
click_at $TEXT_X $BUTTON_Y
keys Down Down Down Return
# "Bullets": Bulleted list, Numered list; the symbol box asks, starting with ")".
click_at $BULLETS_X $BUTTON_Y
keys Down Down Return
D=$(wait_window "^Number symbol after the number$")
xdotool windowfocus "$D" 2>/dev/null || true
sleep 0.3
keys ctrl+a
type_text "."
keys Return
# "Text": Repeat text opens the insert window; "ab" three times at the caret (0, 0).
xdotool windowfocus "$WIN" 2>/dev/null || true
click_at $TEXT_X $BUTTON_Y
keys Down Return
I=$(wait_window "^Insert text in position$")
xdotool windowfocus "$I" 2>/dev/null || true
sleep 0.3
type_text "ab"
keys Tab ctrl+a
type_text "3"
keys Return
keys Escape
xdotool windowfocus "$WIN" 2>/dev/null || true
sleep 0.3
keys ctrl+s
expect_bytes "$WORK/t.txt" "$(printf 'ababab1. ONE TWO\r\n2. THREE\n3. FOUR' | od -An -v -tx1 | tr -d ' \n')"
echo "text_commands: passed"
