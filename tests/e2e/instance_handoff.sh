#!/usr/bin/env bash
# Later starts of the real binary hand their paths to the running window: a new file,
# an open file, three files in order, a relative path typed in another folder, a file
# named like an option after "--", and a start without arguments. Each later start ends
# at once, needs no display, and no second window appears.
source "$(dirname "$0")/lib.sh"
for name in a b c d e; do printf '%s\n' "$name" > "$WORK/$name.txt"; done
mkdir -p "$WORK/sub"
printf 'relative\n' > "$WORK/sub/rel.txt"
printf 'dashes\n' > "$WORK/--help"

windows() { xdotool search --onlyvisible --name '^Tavolin v1\.1' 2>/dev/null | wc -l; }

# Two starts at the same moment: one window holds both files, whichever start serves.
printf 'x\n' > "$WORK/x.txt"
printf 'y\n' > "$WORK/y.txt"
"$TAVOLIN" "$WORK/x.txt" >"$WORK/app.log" 2>&1 &
APP_PID=$!
"$TAVOLIN" "$WORK/y.txt" >"$WORK/app2.log" 2>&1 &
OTHER=$!
WIN=$(wait_window "^Tavolin v1.1 - \\[ ")
# The start that hands over ends once its request is taken.
for _ in $(seq 200); do
  kill -0 "$APP_PID" 2>/dev/null && kill -0 "$OTHER" 2>/dev/null || break
  sleep 0.1
done
if app_running; then
  wait "$OTHER" || fail "the start that handed over failed"
else
  wait "$APP_PID" || fail "the start that handed over failed"
  APP_PID=$OTHER
fi
sleep 1
[ "$(windows)" = 1 ] || fail "two starts at once opened two windows"
case "$(title)" in
  "Tavolin v1.1 - [ $WORK/x.txt ]") expect_tabs "$WORK/x.txt" "$WORK/y.txt" ;;
  *) expect_tabs "$WORK/y.txt" "$WORK/x.txt" ;;
esac
# Ended without a chance to clean up, it leaves its socket behind for the next start.
kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

start_app "$WORK/a.txt"
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"

# A new file opens in the running window.
later_start "$WORK/b.txt"
expect_title "Tavolin v1.1 - [ $WORK/b.txt ]"
[ "$(windows)" = 1 ] || fail "a second window appeared"

# An open file activates its tab and opens nothing.
later_start "$WORK/a.txt"
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"
expect_tabs "$WORK/a.txt" "$WORK/b.txt"

# Three files open in the order given; the last is active.
later_start "$WORK/c.txt" "$WORK/d.txt" "$WORK/e.txt"
expect_title "Tavolin v1.1 - [ $WORK/e.txt ]"
expect_tabs "$WORK/e.txt" "$WORK/a.txt" "$WORK/b.txt" "$WORK/c.txt" "$WORK/d.txt"

# A relative path means the file in the folder where it was typed; the later start
# needs no display; an empty argument is ignored.
(cd "$WORK/sub" && DISPLAY= timeout 20 "$TAVOLIN" "" rel.txt) || fail "the start from sub/ failed"
expect_title "Tavolin v1.1 - [ $WORK/sub/rel.txt ]"

# After "--" a file may be named like an option.
(cd "$WORK" && later_start -- --help)
expect_title "Tavolin v1.1 - [ $WORK/--help ]"

# Without arguments a later start only brings the window to the front.
later_start
sleep 0.5
expect_title "Tavolin v1.1 - [ $WORK/--help ]"
expect_tabs "$WORK/--help" "$WORK/a.txt" "$WORK/b.txt" "$WORK/c.txt" "$WORK/d.txt" "$WORK/e.txt" \
  "$WORK/sub/rel.txt"
[ "$(windows)" = 1 ] || fail "a second window appeared"

# A name whose bytes are not UTF-8 opens in the running window: typing and saving
# there changes exactly that file.
printf 'old\n' > "$WORK/caf"$'\xe9'".txt"
later_start "$WORK/caf"$'\xe9'".txt"
for _ in $(seq 50); do
  case "$(title)" in "Tavolin v1.1 - [ $WORK/caf"*) break ;; esac
  sleep 0.1
done
case "$(title)" in "Tavolin v1.1 - [ $WORK/caf"*) ;; *) fail "the name that is not UTF-8 did not open" ;; esac
keys ctrl+Home
type_text "N"
keys ctrl+s
expect_bytes "$WORK/caf"$'\xe9'".txt" "4e6f6c640a"

# ".." after a symbolic link to a folder leads to that folder's parent.
mkdir -p "$WORK/deep/er"
printf 'deep\n' > "$WORK/deep/lx.txt"
ln -s "$WORK/deep/er" "$WORK/link"
(cd "$WORK" && later_start link/../lx.txt)
expect_title "Tavolin v1.1 - [ $WORK/link/../lx.txt ]"
keys ctrl+End
type_text "D"
keys ctrl+s
expect_bytes "$WORK/deep/lx.txt" "646565700a44"
[ ! -e "$WORK/lx.txt" ] || fail "link/../lx.txt opened the wrong file"

# --help and --version print and end without a window or a display.
DISPLAY= "$TAVOLIN" --help | grep -q '^Usage: tavolin' || fail "--help printed no usage"
[ "$(DISPLAY= "$TAVOLIN" --version)" = "Tavolin 1.1" ] || fail "--version printed something else"
app_running || fail "the running window ended"

# A start while the first instance is still loading its big file waits for it and is
# handled afterwards.
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
python3 -c 'import sys; open(sys.argv[1], "w").write("a line of a big file to load\n" * 700000)' \
  "$WORK/big.txt"
"$TAVOLIN" "$WORK/big.txt" >"$WORK/app.log" 2>&1 &
APP_PID=$!
sleep 0.3
later_start "$WORK/c.txt"
WIN=$(wait_window "^Tavolin v1.1 - \\[ ")
expect_title "Tavolin v1.1 - [ $WORK/c.txt ]"
expect_tabs "$WORK/c.txt" "$WORK/big.txt"

# A window that does not answer in time (stopped here): the later start gives up after
# its 10 s wait and opens its file itself; the window, running again, drops the request
# of the start that has gone instead of opening the file a second time.
printf 'z\n' > "$WORK/z.txt"
kill -STOP "$APP_PID"
"$TAVOLIN" "$WORK/z.txt" >"$WORK/alone.log" 2>&1 &
ALONE=$!
sleep 11
kill -CONT "$APP_PID"
xdotool search --sync --onlyvisible --name "^Tavolin v1.1 - \\[ $WORK/z.txt \\]" >/dev/null ||
  fail "the start that gave up did not open its file"
sleep 1
expect_title "Tavolin v1.1 - [ $WORK/c.txt ]"
expect_tabs "$WORK/c.txt" "$WORK/big.txt"
kill "$ALONE"
wait "$ALONE" 2>/dev/null || true
echo "instance_handoff: passed"
