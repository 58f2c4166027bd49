#!/usr/bin/env bash
# The real window: "Lines" from the ribbon on the whole document and on a selection,
# the status line's line-ending field read over AT-SPI, its menu opened with a click
# and with the keyboard, then Ctrl+S and the file's bytes compared.
source "$(dirname "$0")/atspi_lib.sh"
printf 'c\nb\na\n' > "$WORK/l.txt"
start_app "$WORK/l.txt"
expect_title "Tavolin v1.1 - [ $WORK/l.txt ]"
$ATSPI "text=link=LF" || fail "the line-ending field does not read LF"
sleep 0.5 # the status line's timer enables the ribbon's "Edit" buttons

click_named() {
  local at
  at=$($ATSPI "where=$1") || fail "no '$1' to click"
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
  sleep 0.6
}

# "Lines": Sort lines A to Z, the whole document.
click_named "Lines"
keys Down Return
$ATSPI "caret=0" "selections=none" || fail "AT-SPI after sorting the document"

# Lines 2 and 3 selected from the keyboard, then "Reverse lines" (after the four
# sorts): the same two lines are selected afterwards.
keys ctrl+Home Down shift+Down shift+End
click_named "Lines"
keys Down Down Down Down Down Return
$ATSPI "caret=6" "selections=2-6" || fail "AT-SPI after reversing the selected lines"

# A click on the field opens its menu: the counts (not items to choose), then
# "Convert to CR LF".
click_named "LF"
keys Down Return
$ATSPI "text=link=CR LF" || fail "the field does not read CR LF after the conversion"

# The keyboard: Ctrl+Alt+E opens the menu on "Convert to CR LF"; one down, "Convert to LF".
keys ctrl+alt+e
keys Down Return
$ATSPI "text=link=LF" || fail "the field does not read LF after the second conversion"

keys ctrl+s
expect_bytes "$WORK/l.txt" "$(printf 'a\nc\nb\n' | od -An -v -tx1 | tr -d ' \n')"
echo "line_tools: passed"
