#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop needs: the
# program, its desktop entry, its icon in the hicolor theme, its AppStream metadata, its
# manual page, copyright file and changelog, in their standard places, valid, and naming each other consistently.
# usage: check_install.sh CMAKE BUILD_DIR
set -euo pipefail
CMAKE=${1:?usage: check_install.sh CMAKE BUILD_DIR}
BUILD=${2:?usage: check_install.sh CMAKE BUILD_DIR}
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >/dev/null

ID=org.tavolin.Tavolin
want="bin/tavolin
share/applications/$ID.desktop
share/doc/tavolin/changelog.gz
share/doc/tavolin/copyright
share/icons/hicolor/scalable/apps/$ID.svg
share/man/man1/tavolin.1.gz
share/metainfo/$ID.metainfo.xml"
got=$(cd "$PREFIX" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$want" ] || fail "the installed tree holds:
$got
expected:
$want"

[ -x "$PREFIX/bin/tavolin" ] || fail "the program is not executable"
[ "$(DISPLAY= "$PREFIX/bin/tavolin" --version)" = "Tavolin 1.1" ] || fail "the installed program does not run"

DESKTOP="$PREFIX/share/applications/$ID.desktop"
METAINFO="$PREFIX/share/metainfo/$ID.metainfo.xml"
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net "$METAINFO" || fail "appstreamcli refused the metadata"

field() { sed -n "s/^$1=//p" "$DESKTOP"; }
[ "$(field Exec)" = "tavolin %F" ] || fail "Exec is '$(field Exec)'"
[ "$(field Icon)" = "$ID" ] || fail "Icon '$(field Icon)' names no installed icon"
for type in text/plain text/markdown text/x-log text/csv application/json application/xml; do
  field MimeType | tr ';' '\n' | grep -qx "$type" || fail "the desktop entry does not open $type"
done
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$METAINFO" ||
  fail "the metadata does not launch the desktop entry"
grep -q "<id>$ID</id>" "$METAINFO" || fail "the metadata's id differs"
grep -q '<svg' "$PREFIX/share/icons/hicolor/scalable/apps/$ID.svg" || fail "the icon is no SVG"
echo "install: passed"
