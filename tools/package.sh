#!/usr/bin/env bash
# Builds the Debian package tavolin_VERSION_amd64.deb.
# Usage: tools/package.sh [--build-dir DIR] [--out DIR]
#   Without --build-dir it configures and builds a release build in build-package/
#   first; with it, it packs that build as it is (the tests pack their own build so).
#   The package lands in --out (default: the source folder).
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=""
OUT="$SRC"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD=$(cd "$2" && pwd); shift 2 ;;
    --out) mkdir -p "$2"; OUT=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: tools/package.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done

if [ -z "$BUILD" ]; then
  BUILD="$SRC/build-package"
  cmake -S "$SRC" -B "$BUILD" -DTAVOLIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
  cmake --build "$BUILD" -j"$(nproc)" --target tavolin tavolin_docs
fi

# CPack installs the build into a staging tree and packs it; it builds nothing.
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
(cd "$STAGE" && cpack --config "$BUILD/CPackConfig.cmake" -B "$STAGE" >/dev/null) || {
  echo "package: cpack failed" >&2
  cat "$STAGE"/_CPack_Packages/*/DEB/*.log 2>/dev/null >&2 || true
  exit 1
}
deb=$(find "$STAGE" -maxdepth 1 -name 'tavolin_*_amd64.deb' | head -n1)
[ -n "$deb" ] || { echo "package: cpack made no tavolin_*_amd64.deb" >&2; exit 1; }
cp "$deb" "$OUT/"
echo "$OUT/$(basename "$deb")"
