#!/usr/bin/env bash
# The real window with two files: edit one and save it with Ctrl+S; save it under a
# new name through the real "Save file as" dialog.
source "$(dirname "$0")/lib.sh"
printf 'first\n' > "$WORK/a.txt"
printf 'one\r\ntwo\r\n' > "$WORK/b.txt"
start_app "$WORK/a.txt" "$WORK/b.txt"
expect_title "Tavolin v1.1 - [ $WORK/b.txt ]"
keys ctrl+End
type_text "three"
keys ctrl+s
expect_bytes "$WORK/b.txt" "$(printf 'one\r\ntwo\r\nthree' | od -An -v -tx1 | tr -d ' \n')"
expect_bytes "$WORK/a.txt" "$(printf 'first\n' | od -An -v -tx1 | tr -d ' \n')"

keys ctrl+alt+s
D=$(wait_window "^Save file as$")
xdotool windowfocus "$D" 2>/dev/null || true
sleep 0.5
keys ctrl+a
type_text "$WORK/c.txt"
keys Return
expect_bytes "$WORK/c.txt" "$(printf 'one\r\ntwo\r\nthree' | od -An -v -tx1 | tr -d ' \n')"
expect_title "Tavolin v1.1 - [ $WORK/c.txt ]"
echo "save_files: passed"
