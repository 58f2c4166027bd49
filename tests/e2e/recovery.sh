#!/usr/bin/env bash
# The real program ended by SIGTERM and by SIGKILL with an unsaved tab: the next start
# brings it back and says so, and a normal end afterwards leaves no journal.
source "$(dirname "$0")/lib.sh"
STATE="$HOME/.local/state/tavolin"

# Whether a document's journal under the state folder replays to a text holding $1.
journal_holds() {
  python3 - "$STATE" "$1" <<'PY'
import glob, struct, sys, zlib
for name in glob.glob(sys.argv[1] + "/run-*/doc-*.journal"):
    data = open(name, "rb").read()
    at, text = 8, None
    while at + 8 <= len(data):
        size, crc = struct.unpack_from("<II", data, at)
        body = data[at + 8:at + 8 + size]
        if len(body) != size or zlib.crc32(body) != crc:
            break
        kind, payload = body[0], body[1:]
        if kind == 2:
            text = bytearray(payload)
        elif kind == 3 and text is not None:
            pos = struct.unpack_from("<I", payload)[0]
            text[pos:pos] = payload[4:]
        elif kind == 4 and text is not None:
            pos, n = struct.unpack_from("<II", payload)
            del text[pos:pos + n]
        at += 8 + size
    if text is not None and sys.argv[2].encode() in text:
        sys.exit(0)
sys.exit(1)
PY
}

for how in TERM KILL; do
  start_app
  type_text "kept by $how"
  for _ in $(seq 30); do journal_holds "kept by $how" && break; sleep 0.1; done
  journal_holds "kept by $how" || fail "$how: the typed text was not journaled within 3 s"
  [ "$(stat -c %a "$STATE")" = 700 ] || fail "the journal folder is not private"
  kill -"$how" "$APP_PID"
  wait_exit
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  journal_holds "kept by $how" || fail "$how: the journal was not kept"

  start_app
  B=$(wait_window "^Tavolin v1.1$")
  xdotool windowfocus "$B" 2>/dev/null || true
  keys Return
  expect_title "Tavolin v1.1 - [ Untitled 1 ]"
  # The old run's journal goes once the restored tab is journaled again.
  for _ in $(seq 50); do
    [ "$(find "$STATE" -maxdepth 1 -name 'run-*' | wc -l)" = 1 ] && break
    sleep 0.1
  done
  [ "$(find "$STATE" -maxdepth 1 -name 'run-*' | wc -l)" = 1 ] || fail "$how: the old journal stayed"
  journal_holds "kept by $how" || fail "$how: the restored tab is not journaled"

  # A normal end: the window's close question answered Yes.
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  keys ctrl+w
  Q=$(wait_window "^File not saved$")
  xdotool windowfocus "$Q" 2>/dev/null || true
  keys n
  wait_exit
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  [ -z "$(find "$STATE" -name 'doc-*')" ] || fail "$how: a normal end left a journal"
done
echo "recovery: passed"
