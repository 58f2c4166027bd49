#!/usr/bin/env bash
# Characters that are one to the user and several bytes inside the editor: a lone
# surrogate read from a UTF-16 file and a noncharacter in a UTF-8 one. The arrow keys
# step over each whole, one Backspace deletes it whole, and the file then saves.
source "$(dirname "$0")/lib.sh"

# UTF-16 LE with its mark: "a", U+D800 alone, "b"; and UTF-8 "a", U+FFFE, "b".
printf '\xff\xfea\x00\x00\xd8b\x00' > "$WORK/wide.txt"
printf 'a\xef\xbf\xbeb' > "$WORK/non.txt"
start_app "$WORK/non.txt" "$WORK/wide.txt"
expect_title "Tavolin v1.1 - [ $WORK/wide.txt ]"

# Backspace after the surrogate: it goes whole (only its last byte went), and the save
# writes the two letters left (it failed with "UTF-8 decode error").
keys ctrl+End Left BackSpace ctrl+s
expect_bytes "$WORK/wide.txt" "fffe61006200"

# Two steps right from the start pass "a" and the noncharacter; Backspace deletes it.
keys ctrl+Tab
expect_title "Tavolin v1.1 - [ $WORK/non.txt ]"
keys ctrl+Home Right Right BackSpace ctrl+s
expect_bytes "$WORK/non.txt" "6162"
echo "whole_characters: passed"
