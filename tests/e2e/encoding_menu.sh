#!/usr/bin/env bash
# The real window: choose "UTF-16 BE with BOM" for an untitled document through the
# status line's encoding menu, save it, and check the bytes.
source "$(dirname "$0")/lib.sh"
start_app
type_text "A"
# The encoding link sits at the right end of the status line.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
xdotool mousemove --window "$WIN" $((WIDTH - 30)) $((HEIGHT - 14)) click 1
sleep 0.5
# Top-level items: UTF-8, UTF-8 with BOM, UTF-16 LE, UTF-16 LE with BOM, UTF-16 BE,
# UTF-16 BE with BOM.
keys Down Down Down Down Down Down Return
keys ctrl+s
D=$(wait_window "^Save file$")
xdotool windowfocus "$D" 2>/dev/null || true
sleep 0.5
type_text "$WORK/be.txt"
keys Return
expect_bytes "$WORK/be.txt" "feff0041"
echo "encoding_menu: passed"
