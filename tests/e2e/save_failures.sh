#!/usr/bin/env bash
# The real window when a save cannot finish: a file-size limit below the file's size
# gives an error box and leaves the old bytes; a SIGKILL at a random moment of a large
# save leaves the old bytes or the new ones, never a mix.
source "$(dirname "$0")/lib.sh"

# A limit of 100,000 bytes on a file of 200,000.
head -c 200000 /dev/zero | tr '\0' 'a' > "$WORK/limit.txt"
cp "$WORK/limit.txt" "$WORK/limit.orig"
prlimit --fsize=100000 -- true 2>/dev/null || fail "prlimit is missing (util-linux)"
TAVOLIN_REAL=$TAVOLIN
TAVOLIN="$WORK/limited.sh"
printf '#!/bin/sh\nexec prlimit --fsize=100000 -- "%s" "$@"\n' "$TAVOLIN_REAL" > "$TAVOLIN"
chmod +x "$TAVOLIN"
start_app "$WORK/limit.txt"
keys ctrl+End BackSpace ctrl+s
B=$(wait_window "^Tavolin v1.1$")
xdotool windowfocus "$B" 2>/dev/null || true
keys Return
cmp "$WORK/limit.orig" "$WORK/limit.txt" || fail "a failed save changed the file"
[ -z "$(ls -A "$WORK" | grep tavolin || true)" ] || fail "a failed save left files behind"
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
# The unsaved edit was journaled; this test starts afresh each time.
rm -rf "$HOME/.local/state/tavolin"
TAVOLIN=$TAVOLIN_REAL

# Kills during a 40 MB save.
for run in 1 2 3; do
  awk 'BEGIN { for (i = 0; i < 800000; i++) printf "line %07d of the old text, a bit longer\n", i }' \
    > "$WORK/big.txt"
  cp "$WORK/big.txt" "$WORK/big.old"
  start_app "$WORK/big.txt"
  expect_title "Tavolin v1.1 - [ $WORK/big.txt ]"
  keys ctrl+Home
  type_text "new"
  xdotool key ctrl+s
  sleep "0.$(printf %02d $((RANDOM % 60)))"
  kill -KILL "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
  if ! cmp -s "$WORK/big.old" "$WORK/big.txt"; then
    (printf 'new'; cat "$WORK/big.old") | cmp -s - "$WORK/big.txt" ||
      fail "run $run: the file holds neither the old bytes nor the new ones"
    echo "run $run: new"
  else
    echo "run $run: old"
  fi
  find "$WORK" -maxdepth 1 -name '.big.txt.tavolin-*' -delete
  rm -rf "$HOME/.local/state/tavolin"
done
echo "save_failures: passed"
