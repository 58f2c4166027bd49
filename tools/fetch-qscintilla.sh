#!/usr/bin/env bash
# Fetches QScintilla's source from Debian's source archive into DEST and applies
# the project's patches. Needs the deb-src entries that tools/install-deps.sh adds.
# Usage: tools/fetch-qscintilla.sh DEST
set -euo pipefail
dest=$1
here=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$dest/.tavolin-patched" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source --download-only qscintilla2 >/dev/null 2>&1) || {
  echo "error: could not fetch the qscintilla2 source package; run tools/install-deps.sh first" >&2
  exit 1
}
(cd "$work" && dpkg-source --no-check -x qscintilla2_*.dsc src >/dev/null)
# Each patch applied here is marked, so the build never tries it a second time (a
# later patch may change the same lines, and then the first no longer reverses).
for p in "$here"/third_party/qscintilla/*.patch; do
  (cd "$work/src" && patch -s -p1 < "$p")
  touch "$work/src/.tavolin-applied-$(basename "$p")"
done
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$work/src" "$dest"
touch "$dest/.tavolin-patched"
