#!/usr/bin/env bash
# The real window under Japanese and Chinese locales: a broken Shift-JIS file and random
# binary open in the system's double-byte code page and save back byte for byte.
source "$(dirname "$0")/lib.sh"
printf '\x82\xa0\x82\x0a\x81\x7f\x41\x85\x40\r\n\xff\x80\xfd \x82\xa2\x82' > "$WORK/broken.txt"
head -c 20000 /dev/urandom > "$WORK/random.bin"
for loc in ja_JP.UTF-8 zh_CN.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc%%.*}.utf8$"; then
    echo "locale_roundtrip: skipped $loc (not generated; tools/install-deps.sh --test does it)"
    continue
  fi
  for f in broken.txt random.bin; do
    cp "$WORK/$f" "$WORK/$loc-$f"
    before=$(stat -c %i "$WORK/$loc-$f")
    LANG=$loc LC_ALL=$loc start_app "$WORK/$loc-$f"
    expect_title "Tavolin v1.1 - [ $WORK/$loc-$f ]"
    keys ctrl+s
    for _ in $(seq 50); do
      [ "$(stat -c %i "$WORK/$loc-$f")" != "$before" ] && break
      sleep 0.1
    done
    [ "$(stat -c %i "$WORK/$loc-$f")" != "$before" ] || fail "$loc: $f was not saved"
    cmp "$WORK/$f" "$WORK/$loc-$f" || fail "$loc: $f did not save back byte for byte"
    kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
  done
done
echo "locale_roundtrip: passed"
