#!/usr/bin/env bash
# Packs the build as tools/package.sh does (without building again) and checks the
# Debian package: its file list, its control fields (the libraries found by
# dpkg-shlibdeps and the run-time dependencies it cannot see) and lintian, which must
# report no error and no warning.
# usage: check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SRC=${1:?usage: check_package.sh SOURCE_DIR BUILD_DIR}
BUILD=${2:?usage: check_package.sh SOURCE_DIR BUILD_DIR}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DEB=$(bash "$SRC/tools/package.sh" --build-dir "$BUILD" --out "$OUT" | tail -n1)
[ "$(basename "$DEB")" = "tavolin_1.1_amd64.deb" ] || fail "the package is named '$(basename "$DEB")'"

ID=org.tavolin.Tavolin
want="./usr/bin/tavolin
./usr/share/applications/$ID.desktop
./usr/share/doc/tavolin/changelog.gz
./usr/share/doc/tavolin/copyright
./usr/share/icons/hicolor/scalable/apps/$ID.svg
./usr/share/man/man1/tavolin.1.gz
./usr/share/metainfo/$ID.metainfo.xml"
got=$(dpkg-deb --contents "$DEB" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] || fail "the package holds:
$got
expected:
$want"
dpkg-deb --contents "$DEB" | awk '{print $2}' | grep -qvx 'root/root' &&
  fail "a file in the package is not owned by root"

field() { dpkg-deb --field "$DEB" "$1"; }
[ "$(field Package)" = tavolin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.1 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = editors ] || fail "Section is '$(field Section)'"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//')
for dep in 'libqt6core6 ' 'libqt6gui6 ' 'libqt6widgets6 ' 'libqt6printsupport6 ' 'libqt6svg6 ' \
           'libc6 ' 'libstdc++6 ' 'libwayland-client0 ' 'qt6-base-abi (= ' 'qt6-wayland' \
           'fonts-dejavu-core'; do
  printf '%s\n' "$depends" | grep -q "^$dep" || fail "Depends lacks $dep: $(field Depends)"
done
[ "$(field Recommends)" = qt6-gtk-platformtheme ] || fail "Recommends is '$(field Recommends)'"

# The manual page renders without complaint.
man_out=$(mktemp -d)
dpkg-deb -x "$DEB" "$man_out"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$man_out/usr/share/man/man1/tavolin.1.gz" 2>&1 >/dev/null || true)
rm -rf "$man_out"
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"

tags=$(lintian --no-cfg --display-level '>=warning' "$DEB" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$tags" ] || fail "lintian: $tags"
lintian --no-cfg --fail-on error,warning "$DEB" >/dev/null 2>&1 || fail "lintian failed"
echo "package: passed"
