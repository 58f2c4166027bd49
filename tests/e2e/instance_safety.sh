#!/usr/bin/env bash
# The instance socket under bad conditions, with the real binary: a socket left by a
# crash is replaced; malformed, oversized, slow and silent peers are dropped while the
# window keeps working and opens nothing wrong; another user can neither hand paths
# over nor receive ours.
source "$(dirname "$0")/lib.sh"
PEER=$HERE/handoff_peer.py
PY=/usr/bin/python3
# The peer that runs as nobody gets its own copy in a folder nobody can read: the
# checkout may live in a private folder such as root's home.
OTHER=$(mktemp -d)
chmod 755 "$OTHER"
cp "$PEER" "$OTHER/handoff_peer.py"
chmod 644 "$OTHER/handoff_peer.py"
OTHER_PEER=$OTHER/handoff_peer.py
trap 'rm -rf "$OTHER"; cleanup' EXIT

# Runs the peer as nobody. Exit 1 is the peer's verdict; any other failure means the
# peer never got as far as asking, which says nothing about Tavolin.
as_nobody() {
  local rc=0
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$PY" "$OTHER_PEER" "$@" 2>"$WORK/nobody.err" || rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 1 ]; then
    fail "the peer running as nobody did not start: $(cat "$WORK/nobody.err")"
  fi
  return "$rc"
}
SOCK="$XDG_RUNTIME_DIR/tavolin-$(id -u).socket"
for name in a b c d; do printf '%s\n' "$name" > "$WORK/$name.txt"; done


# A socket file whose server is gone (as after a crash).
"$PY" -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$SOCK"
[ -S "$SOCK" ] || fail "no stale socket was made"
start_app "$WORK/a.txt"
expect_title "Tavolin v1.1 - [ $WORK/a.txt ]"
later_start "$WORK/b.txt"
expect_title "Tavolin v1.1 - [ $WORK/b.txt ]"

# Malformed peers are dropped unanswered, one after another and all at once.
for mode in garbage huge badutf8 relative version silent; do
  "$PY" "$PEER" "$mode" "$SOCK" || fail "the $mode peer was not dropped"
done
"$PY" "$PEER" slow "$SOCK" &
SLOW=$!
"$PY" "$PEER" silent "$SOCK" &
SILENT=$!
# While they hang on, the window and the hand-off keep working.
"$PY" "$PEER" open "$SOCK" "$WORK/c.txt" || fail "a well-formed request was not acknowledged"
expect_title "Tavolin v1.1 - [ $WORK/c.txt ]"
wait "$SLOW" || fail "the slow peer was not dropped"
wait "$SILENT" || fail "the silent peer was not dropped"
app_running || fail "the window ended"

# Another user reaches the socket (folder and socket opened up on purpose): the
# running instance refuses it and opens nothing.
chmod 711 "$WORK" "$XDG_RUNTIME_DIR"
chmod 666 "$SOCK"
as_nobody refused "$SOCK" "$WORK/d.txt" ||
  fail "a request of another user was taken: $(cat "$WORK/nobody.err")"
chmod 600 "$SOCK"
chmod 700 "$WORK" "$XDG_RUNTIME_DIR"
sleep 0.5
expect_title "Tavolin v1.1 - [ $WORK/c.txt ]"
expect_tabs "$WORK/c.txt" "$WORK/a.txt" "$WORK/b.txt"

# A socket of another user at our socket's place never receives our paths: the start
# replaces it and serves itself.
PUB=$(mktemp -d)
chmod 777 "$PUB"
OTHER_RUN="$WORK/run2"
mkdir -m 700 "$OTHER_RUN"
touch "$PUB/received"
chmod 666 "$PUB/received"
setpriv --reuid=nobody --regid=nogroup --clear-groups "$PY" "$OTHER_PEER" listen "$PUB/s" "$PUB/received" \
  2>"$WORK/listener.err" &
LISTENER=$!
for _ in $(seq 50); do [ -S "$PUB/s" ] && break; sleep 0.1; done
[ -S "$PUB/s" ] || fail "the peer running as nobody did not start: $(cat "$WORK/listener.err")"
mv "$PUB/s" "$OTHER_RUN/tavolin-$(id -u).socket"
XDG_RUNTIME_DIR="$OTHER_RUN" QT_QPA_PLATFORM=offscreen "$TAVOLIN" "$WORK/d.txt" >"$WORK/second.log" 2>&1 &
SECOND=$!
sleep 3
kill -0 "$SECOND" 2>/dev/null || fail "the start beside a foreign socket did not run on its own"
[ "$(stat -c %u "$OTHER_RUN/tavolin-$(id -u).socket")" = "$(id -u)" ] ||
  fail "the foreign socket was not replaced"
kill "$SECOND" "$LISTENER" 2>/dev/null || true
wait "$SECOND" "$LISTENER" 2>/dev/null || true
rm -rf "$PUB/s"
[ ! -s "$PUB/received" ] || fail "another user's socket received: $(cat "$PUB/received")"
rm -rf "$PUB"

# The first window saw none of it.
expect_title "Tavolin v1.1 - [ $WORK/c.txt ]"
app_running || fail "the window ended"
echo "instance_safety: passed"
