#!/usr/bin/env bash
# Other programs' changes on a real X screen: the table of changes of the window test
# under Xvfb, then the real program with synthetic keys: a clean tab takes an appended
# line in place (what is typed after it is saved after it, with no question), and a
# deleted file's tab follows the rules of a path without a file until the file is back.
# Usage: file_watch.sh PATH_TO_TAVOLIN PATH_TO_TST_FILEWATCH_WINDOW
source "$(dirname "$0")/lib.sh"
TEST_BIN=${2:?usage: file_watch.sh PATH_TO_TAVOLIN PATH_TO_TST_FILEWATCH_WINDOW}

"$TEST_BIN" >"$WORK/test.log" 2>&1 || { cat "$WORK/test.log" >&2; fail "tst_filewatch_window"; }
grep -q '^Totals: [0-9]* passed, 0 failed' "$WORK/test.log" || { cat "$WORK/test.log" >&2; fail "tst_filewatch_window"; }

f="$WORK/watched.txt"
printf 'one\n' >"$f"
start_app "$f"
expect_title "Tavolin v1.1 - [ $f ]"
printf 'two\n' >>"$f"
sleep 2 # the window reloads the clean tab meanwhile
keys ctrl+End
type_text "3"
keys ctrl+s
expect_bytes "$f" "$(printf 'one\ntwo\n3' | od -An -v -tx1 | tr -d ' \n')"

rm "$f"
expect_title "Tavolin v1.1 - [ watched.txt ]"
printf 'one\ntwo\n3' >"$f"
expect_title "Tavolin v1.1 - [ $f ]"
echo "file watch: passed"
