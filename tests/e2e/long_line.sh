#!/usr/bin/env bash
# A file of one long line: the window keeps answering (a window manager's ping)
# while the file opens, while the caret goes to its end and while typing there; an
# unedited save writes the same bytes back, an edited one adds exactly what was typed.
source "$(dirname "$0")/lib.sh"
BOUND_MS=2000
FILE="$WORK/line.txt"
/usr/bin/python3 - "$FILE" <<'PY'
import sys
words = [b"alpha ", b"beta ", b"gamma ", b"delta ", b"epsilon "]
block = b"".join(words[(i * 7919) % 5] for i in range(200000))
size = 20 * 1000 * 1000
with open(sys.argv[1], "wb") as f:
    while size > 0:
        f.write(block[:size])
        size -= len(block)
PY
SUM=$(md5sum < "$FILE")
"$TAVOLIN" "$FILE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
WIN=$(wait_window "^Tavolin v1.1")
/usr/bin/python3 "$HERE/xping.py" "$WIN" 12 > "$WORK/ping" &
PING=$!
expect_title "Tavolin v1.1 - [ $FILE ]"
xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
sleep 0.3
keys ctrl+s
sleep 1
[ "$(md5sum < "$FILE")" = "$SUM" ] || fail "saving the unedited file changed its bytes"
keys ctrl+End
type_text "xyz"
keys ctrl+s
for _ in $(seq 50); do [ "$(tail -c 3 "$FILE")" = "xyz" ] && break; sleep 0.1; done
[ "$(tail -c 3 "$FILE")" = "xyz" ] || fail "the typed text did not reach the end of the line"
[ "$(stat -c %s "$FILE")" = "20000003" ] || fail "the saved file has $(stat -c %s "$FILE") bytes"
wait "$PING"
LONGEST=$(cat "$WORK/ping")
echo "long_line: the window answered within $LONGEST ms at worst"
[ "$LONGEST" -le "$BOUND_MS" ] || fail "the window did not answer for $LONGEST ms"
echo "long_line: passed"
