#!/usr/bin/env bash
# Installs every Debian package Tavolin needs to build, run and test.
# Usage: tools/install-deps.sh [--test]
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

want_tests=0
[ "${1:-}" = "--test" ] && want_tests=1

# Enable the source archive (needed for 'apt-get source qscintilla2'):
# copy every binary entry of the machine's own apt sources as a source entry.
enable_deb_src() {
  local changed=0
  if [ -f /etc/apt/sources.list.d/debian.sources ] &&
     ! grep -q '^Types:.*deb-src' /etc/apt/sources.list.d/debian.sources; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    changed=1
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list &&
     ! grep -q '^deb-src ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >> /etc/apt/sources.list
    changed=1
  fi
  echo "$changed"
}

stamp=/var/lib/tavolin-deps.stamp
pkgs=(build-essential cmake make git pkg-config dpkg-dev ca-certificates
      libpcre2-dev qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
      libgl-dev zlib1g-dev fonts-dejavu-core fonts-jetbrains-mono fontconfig ccache
      qt6-wayland qt6-base-private-dev libwayland-dev wayland-protocols)
if [ "$want_tests" = 1 ]; then
  pkgs+=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
         xvfb xdotool x11-utils xauth dbus dbus-x11 python3 util-linux bc
         desktop-file-utils appstream btrfs-progs acl e2fsprogs locales
         at-spi2-core python3-pyatspi
         qt6-gtk-platformtheme gnome-themes-extra weston fonts-cantarell
         poppler-utils lintian sway)
fi

enable_deb_src >/dev/null
need=0
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || { need=1; break; }
done
if [ "$need" = 1 ] || [ ! -f "$stamp" ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${pkgs[@]}"
  touch "$stamp"
fi

# The round-trip tests of the legacy code pages run under Japanese and Chinese locales.
if [ "$want_tests" = 1 ]; then
  missing=0
  for l in ja_JP.UTF-8 zh_CN.UTF-8; do
    grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null || { echo "$l UTF-8" >> /etc/locale.gen; missing=1; }
    locale -a 2>/dev/null | grep -qi "^${l%%.*}.utf8$" || missing=1
  done
  [ "$missing" = 0 ] || locale-gen >/dev/null
fi
