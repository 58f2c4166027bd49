#!/usr/bin/env bash
# A screen reader hears the caret and the selections the program makes, as it hears
# those made with the keys: after Find the document's accessible text (AT-SPI
# caretOffset and its selections) reports the match, after Go to line the caret.
source "$(dirname "$0")/atspi_lib.sh"
printf 'one cat\ntwo cat\n' > "$WORK/a.txt"
start_app "$WORK/a.txt"
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"
$ATSPI "caret=0" "selections=none" || fail "AT-SPI before any search"

# Keys: Ctrl+A, then Ctrl+Home.
keys ctrl+a
$ATSPI "selections=0-16" || fail "AT-SPI after Ctrl+A"
keys ctrl+Home
$ATSPI "caret=0" "selections=none" || fail "AT-SPI after Ctrl+Home"

# Find "cat": the first match is selected.
keys ctrl+f
F=$(wait_window "^Find$")
xdotool windowfocus "$F" 2>/dev/null || true
sleep 0.3
type_text "cat"
keys Return
$ATSPI "caret=7" "selections=4-7" || fail "AT-SPI after Find"
# Again: the second match.
keys Return
$ATSPI "caret=15" "selections=12-15" || fail "AT-SPI after the second Find"
keys Escape

# Go to line 2: the caret at its start, nothing selected.
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
sleep 0.3
keys ctrl+g
G=$(wait_window "^Go to line$")
xdotool windowfocus "$G" 2>/dev/null || true
sleep 0.3
keys Up Return
$ATSPI "caret=8" "selections=none" || fail "AT-SPI after Go to line"
echo "screen_reader_selections: passed"
